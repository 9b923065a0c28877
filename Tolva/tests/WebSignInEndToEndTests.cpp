// A web sign-in end to end: the sheet's provider button opens the start page with the
// desktop's xdg-open, here is a script that follows the back end's redirect to the
// callback address and runs the built program with it, as the desktop does; that second run
// hands the address to this process, which signs in.

#include "Platform/Bundle.h"
#include "Platform/Async/MainExecutor.h"
#include "Platform/Desktop/AppInstance.h"
#include "Platform/Desktop/WebSignIn.h"
#include "TestSupport/Patience.h"
#include "Tolva/Account/SignInSheet.h"
#include "TolvaCore/AppInfo.h"

#include "AccountTesting.h"
#include "ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(WebSignInEndToEnd, TheCallbackFromASecondRunSignsIn) {
    if (QStandardPaths::findExecutable("curl").isEmpty()) GTEST_SKIP() << "curl is missing (scripts/setup installs it)";
    AccountTesting::Surroundings around;
    const QString bundleID = Platform::Bundle(TOLVA_BUILD_DIR).identifier().value_or(QString());
    const AppInfo info(bundleID, "Tolva Dev", "1.0", "1", AppEnvironment::dev, std::nullopt);
    around.backEnd.on("GET v1/sign-in-methods", {200, R"({"methods":["github"]})"});
    around.backEnd.on("GET v1/app-sign-in/start", [](const AccountBackEnd::Request& request) {
        const bool ours = request.target.contains("provider=github&scheme=tolva-dev");
        return AccountBackEnd::Reply{
            302, "", {{"location", ours ? "tolva-dev://auth?code=abc" : "tolva-dev://auth?error=x"}}};
    });
    around.backEnd.on("POST v1/auth/one-time-token/verify", [](const AccountBackEnd::Request& request) {
        const bool abc = nlohmann::json::parse(request.body.toStdString())["token"] == "abc";
        return AccountBackEnd::Reply{abc ? 200 : 400, "{}", {{"set-auth-token", "web-token"}}};
    });
    around.backEnd.on("GET v1/me", {200, R"({"id":"u","email":"ada@example.test","name":"Ada"})"});
    around.backEnd.on("GET v1/account", {200, R"({"user":{"id":"u","email":"ada@example.test","name":"Ada"}})"});
    around.backEnd.on("GET v1/devices", {200, "[]"});

    // The desktop's opener: the browser's part is following the redirect.
    QTemporaryDir bin;
    QFile opener(bin.filePath("xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\ncallback=$(curl -s -o /dev/null -w '%{redirect_url}' --cacert '" +
                 AccountBackEnd::tlsData("ca.pem").toUtf8() +
                 "' \"$1\")\nexec '" TOLVA_BUILD_DIR "/bin/Tolva' \"$callback\"\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ScopedEnvironment path(
        {{"PATH", (bin.path() + ':' + qEnvironmentVariable("PATH")).toUtf8()}, {"TOLVA_TEST_RUN", std::nullopt}});

    const auto socket = Platform::AppInstance::socketPath(bundleID);
    ASSERT_TRUE(socket);
    // What the desktop's services do on Linux; the off-screen platform has none.
    Platform::WebSignIn webSignIn(Platform::MainExecutor::main(), [](const QUrl& url) {
        return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    });
    // This process is the running instance the second run hands the address to.
    Platform::AppInstance instance;
    ASSERT_TRUE(instance.listen(*socket));
    instance.setReceiver([&](const Platform::AppInstance::Request& request) {
        for (const QUrl& url : request.items) webSignIn.takeCallback(url);
    });
    TerminalSessions terminals{nullptr};
    AccountModel account(info, {around.defaults, around.keychain, around.network, terminals});
    account.setServer(around.backEnd.address());
    SignInSheet sheet(info, account, webSignIn);
    sheet.show();
    ASSERT_TRUE(Testing::eventually([&] { return sheet.providerButtons().size() == 1; }));
    QTest::mouseClick(sheet.providerButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return account.state().signedIn; }, 60000))
        << account.error().value_or("").toStdString();
    EXPECT_EQ(account.state().email, "ada@example.test");
    // The same address again, from any program, finds nothing waiting.
    EXPECT_FALSE(webSignIn.takeCallback(QUrl("tolva-dev://auth?code=abc")));
    EXPECT_TRUE(Testing::eventually([&] { return sheet.isHidden(); }));
}

TEST(WebSignInEndToEnd, ACallbackWithNoApplicationRunningEndsTheRunWell) {
    const AppInfo info(Platform::Bundle(TOLVA_BUILD_DIR));
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("run"));
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("TOLVA_TEST_RUN");
    environment.insert("HOME", home.path());
    environment.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(TOLVA_BUILD_DIR "/bin/Tolva"), {info.urlScheme() + QStringLiteral("://auth?code=abc")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
}
