/*
 * Checks revealing a file in the file manager, with a stub of the D-Bus service and a fake
 * `xdg-open` in place of the desktop's own. The outer test runs this same program again under
 * dbus-run-session, narrowed by a filter to the inner test and marked by an environment variable;
 * without that variable the inner test skips itself. The inner test goes through its cases in
 * order on one stub and one opener, whose records add up from case to case.
 */
#include "Platform/Files/FileManager.h"
#include "Platform/tests/PrivateBus.h"
#include "TestSupport/Patience.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's file manager on a private bus.
class StubFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // The slot's name and arguments are what callers see as the D-Bus method once the object is
    // exported with its slots. Calls are appended, so the list shows everything asked for during
    // the test.
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

// An `xdg-open` first on the path: it notes what it was asked to open and ends with the
// status the test gives it, as an opener that finds nothing to open with ends with 3.
class FakeOpener {
public:
    // The script finds its files beside itself through $0 and reads the status on each run, so
    // endWith has to be called before the opener is first used. PATH stays changed for the rest of
    // the process, which here is the child made for this one test.
    FakeOpener() {
        QFile script(folder_.filePath("xdg-open"));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\nexit \"$(cat \"$(dirname "
                     "\"$0\")/status\")\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", folder_.path().toUtf8() + ":" + qgetenv("PATH"));
    }
    void endWith(int status) {
        QFile file(folder_.filePath("status"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray::number(status));
    }
    // No file means that the opener has not run yet. Each run adds one line, so the size of the
    // list is the number of runs.
    QStringList opened() const {
        QFile file(folder_.filePath("opened"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir folder_;
};

}  // namespace

// Runs inside dbus-run-session, started by the test below.
TEST(FileManagerOnPrivateBus, RevealsThroughTheServiceElseOpensTheFolderAndSaysWhetherEitherWorked) {
    if (qEnvironmentVariableIsEmpty("TOLVA_PRIVATE_BUS")) GTEST_SKIP() << "run by RevealUsesThePrivateBus";
    QTemporaryDir dir;
    // The spaces, semicolon and $(stuff) would be split or expanded if the path ever passed
    // through a shell unquoted. The file itself is never created.
    const QString odd = dir.filePath("a name; with $(stuff) & spaces.txt");
    FakeOpener opener;
    StubFileManager stub;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A second connection to the same bus, so that the silent service is another client than the
    // caller and its calls really travel over the bus.
    QDBusConnection other = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "other");
    std::unique_ptr<SilentService> silent;

    enum class Manager { none, answering, silent };
    const struct {
        const char* name;
        Manager manager;
        int openerStatus;
        bool shown;
        int opened;  // times the opener ran, in all
    } cases[] = {
        {"no file manager: the folder opens", Manager::none, 0, true, 1},
        {"no file manager and nothing opens the folder", Manager::none, 3, false, 2},
        {"the file manager shows the item", Manager::answering, 3, true, 2},
        {"a file manager that never answers and nothing opens the folder", Manager::silent, 3, false, 3},
        {"a file manager that never answers: the folder opens", Manager::silent, 0, true, 4},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        // Each case starts with the name free on both connections, otherwise registering it for
        // the next manager could fail.
        bus.unregisterObject("/org/freedesktop/FileManager1");
        bus.unregisterService("org.freedesktop.FileManager1");
        silent.reset();
        if (step.manager == Manager::answering) {
            ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
            ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &stub, QDBusConnection::ExportAllSlots));
        }
        if (step.manager == Manager::silent) {
            silent = std::make_unique<SilentService>(other, "org.freedesktop.FileManager1");
            ASSERT_TRUE(silent->isRegistered());
        }
        opener.endWith(step.openerStatus);
        const QFuture<bool> revealed = Platform::FileManager::reveal(odd);
        // A file manager of another connection answers through the caller's event loop, so never
        // before the call returns; this connection's own one is called at once.
        if (step.manager != Manager::answering) {
            EXPECT_FALSE(revealed.isFinished());
        }
        EXPECT_EQ(Testing::resultOf(revealed), step.shown);
        EXPECT_EQ(opener.opened().size(), step.opened);
    }
    // Just one case has an answering manager, so exactly one item was shown, given as an encoded
    // file address.
    EXPECT_EQ(stub.shown, QStringList{QUrl::fromLocalFile(odd).toString(QUrl::FullyEncoded)});
    // The opener gets the folder that holds the item, not the item.
    for (const QString& folder : opener.opened()) EXPECT_EQ(folder, dir.path());
    // The silent service uses the other connection, so it has to go before that connection is
    // closed.
    silent.reset();
    QDBusConnection::disconnectFromBus("other");
}

TEST(FileManager, RevealUsesThePrivateBus) {
    const QString runner = QStandardPaths::findExecutable("dbus-run-session");
    if (runner.isEmpty()) GTEST_SKIP() << "dbus-run-session is missing";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TOLVA_PRIVATE_BUS", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(runner, {"--", QCoreApplication::applicationFilePath(), "--gtest_filter=FileManagerOnPrivateBus.*"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test also ends with status 0, so the exit code alone would not show that the inner
    // test ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

#include "FileManagerTests.moc"
