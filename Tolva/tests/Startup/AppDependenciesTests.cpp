/*
 * Checks two start-up decisions against throwaway install trees: whether sample data is used, and
 * whether local terminals get a tolvad daemon or run inside Tolva. Both tests walk a table of
 * cases, and each case builds a fresh FakeInstall whose bundle is handed to the code under test.
 * The daemon test also chooses the length of the support folder, so that the socket path lands
 * exactly on the limit or one byte past it.
 */
#include "Tolva/Startup/AppDependencies.h"

#include "Tolva/tests/LogCapture.h"
#include "Tolva/tests/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An install tree with its Info.json and, when asked, an executable daemon.
struct FakeInstall {
    // Deleted together with the struct, so an install has to outlive the use of its bundle.
    QTemporaryDir root;

    FakeInstall(const char* environment, bool withDaemon) {
        QDir(root.path()).mkpath("share/tolva");
        QFile info(root.filePath("share/tolva/Info.json"));
        info.open(QIODevice::WriteOnly);
        info.write(QByteArray(R"({"CFBundleIdentifier": "org.example.Tolva", "TolvaEnvironment": ")") + environment +
                   "\"}");
        info.close();
        if (!withDaemon) return;
        QDir(root.path()).mkpath("libexec/tolva");
        QFile daemon(root.filePath("libexec/tolva/tolvad"));
        daemon.open(QIODevice::WriteOnly);
        daemon.write("#!/bin/sh\n");
        daemon.close();
        // A newly created file has no execute permission, so it is added to the permissions the
        // file already has.
        daemon.setPermissions(daemon.permissions() | QFileDevice::ExeOwner);
    }
    Platform::Bundle bundle() const { return Platform::Bundle(root.path()); }
};

// A support folder whose daemon socket path is exactly `length` bytes long.
AppPaths pathsWithSocketOf(const QTemporaryDir& base, int length) {
    // The part of the path that doesn't vary; a folder name made of the letter d fills up the
    // rest. With a base path of 20 bytes this is 20 + 1 + 19 = 40, so a length of 103 takes 63
    // letters. UTF-8 bytes are counted because a socket address holds bytes, not characters. The
    // length has to exceed the fixed part, or there is no padding left to adjust.
    const QString fixed = base.path() + QStringLiteral("/") + QStringLiteral("/tolvad/daemon.sock");
    return AppPaths(
        QUrl::fromLocalFile(base.path() + u'/' + QString(length - int(fixed.toUtf8().size()), u'd') + u'/'));
}

}  // namespace

TEST(AppDependencies, SampleDataOnlyInDevelopmentBuilds) {
    struct Case {
        const char* environment;
        std::optional<QVariant> stored;
        bool usesSampleData;
    };
    // Only a stored boolean true in a dev build counts: the text "yes" is not taken as true, and
    // prod ignores even a real true.
    const Case cases[] = {
        {"dev", true, true},   {"dev", false, false}, {"dev", std::nullopt, false},
        {"dev", "yes", false}, {"prod", true, false}, {"prod", std::nullopt, false},
    };
    for (const Case& c : cases) {
        FakeInstall install(c.environment, false);
        // The settings file lies in the case's own install tree, so nothing stored by one case
        // reaches the next.
        Platform::UserDefaults defaults(install.root.filePath("defaults.ini"));
        if (c.stored) defaults.setValue(AppDependencies::sampleDataKey, *c.stored);
        const AppDependencies::Live live(install.bundle(), defaults);
        EXPECT_EQ(live.usesSampleData, c.usesSampleData) << c.environment;
        EXPECT_EQ(live.info.bundleID, "org.example.Tolva");
        EXPECT_TRUE(live.paths.supportDirectory.toLocalFile().endsWith("/org.example.Tolva/"));
    }
}

TEST(AppDependencies, WhereLocalTerminalsRun) {
    struct Case {
        const char* name;
        bool testRun;
        bool sampleData;
        bool withDaemon;
        int socketLength;
        std::optional<QByteArray> runtimeFolder;
        bool makesDaemon;
        const char* logLine;
        const char* notice;  // the start of what the window says
    };
    const QByteArray runtime = "/run/user/1000";
    // A socket path of 103 bytes needs no help, while one of 104 gets a daemon only with
    // XDG_RUNTIME_DIR set. Test runs and sample data go without a daemon on purpose, so they
    // expect neither a log line nor a notice.
    const Case cases[] = {
        {"a socket path of 103 bytes", false, false, true, 103, std::nullopt, true, nullptr, nullptr},
        {"a socket path of 104 bytes, with a runtime folder", false, false, true, 104, runtime, true, nullptr, nullptr},
        {"a socket path of 104 bytes, without a runtime folder", false, false, true, 104, std::nullopt, false,
         "tolvad 的 socket 路径太长，终端直接在 Tolva 里跑", "The path of Tolva's session folder ("},
        {"no daemon in the bundle", false, false, false, 80, runtime, false,
         "App 包里没有 tolvad，终端直接在 Tolva 里跑", "Tolva's session service, tolvad, is missing"},
        {"a test run", true, false, true, 80, runtime, false, nullptr, nullptr},
        {"sample data", false, true, true, 80, runtime, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInstall install("dev", c.withDaemon);
        QTemporaryDir base;
        ScopedEnvironment environment(
            {{AppDependencies::testRunVariable, c.testRun ? std::optional<QByteArray>("1") : std::nullopt},
             {"XDG_RUNTIME_DIR", c.runtimeFolder}});
        LogCapture log;
        const auto [daemon, whyInside] = AppDependencies::makeTerminalDaemon(pathsWithSocketOf(base, c.socketLength),
                                                                             c.sampleData, install.bundle());
        EXPECT_EQ(daemon != nullptr, c.makesDaemon);
        int errors = 0;
        // Both expected log lines end in this phrase, so the count also catches a second message,
        // or one in a case that should stay silent.
        for (const QString& line : log.lines()) errors += line.contains("终端直接在 Tolva 里跑");
        EXPECT_EQ(errors, c.logLine ? 1 : 0);
        EXPECT_TRUE(!c.logLine || log.contains(QString::fromUtf8(c.logLine)));
        EXPECT_EQ(whyInside.has_value(), c.notice != nullptr);
        if (c.notice) {
            EXPECT_TRUE(whyInside->startsWith(QString::fromUtf8(c.notice))) << whyInside->toStdString();
        }
        if (!daemon) continue;
        EXPECT_EQ(daemon->executable(), install.root.path() + "/libexec/tolva/tolvad");
        // Holds for the case of 104 bytes with a runtime folder too: the daemon's directory stays
        // in the support folder.
        EXPECT_EQ(QDir(daemon->directory()).filePath("daemon.sock").toUtf8().size(), c.socketLength);
        EXPECT_FALSE(daemon->isRemote());
        EXPECT_EQ(daemon->link(), nullptr) << "not started";
    }
}
