// The window's upkeep on the real tolvad in a temporary directory: the daemon's sessions
// the application does not know are closed only once the project list has loaded cleanly.

#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/tests/TerminalTestSupport.h"
#include "Tolva/tests/Window/RootViewTesting.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

using namespace root_test;
using terminal_test::waitUntil;

namespace {

// Holds one real daemon for the test's windows and clients, with HOME moved to a temporary folder
// before the daemon starts, so the shells it runs do not use the user's home.
class RootUpkeepReal : public ::testing::Test {
protected:
    void SetUp() override {
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        daemon = connectDaemon();
        ASSERT_TRUE(daemon);
    }
    // The client goes first, then the daemon is told to end. Waiting for it matters: the temporary
    // folders are removed after this and must not be in use by then.
    void TearDown() override {
        daemon.reset();
        if (const auto pid = terminal_test::daemonPid(daemonDirectory())) ::kill(*pid, SIGTERM);
        waitUntil([&] { return !terminal_test::daemonPid(daemonDirectory()); });
        qputenv("HOME", savedHome);
    }

    QString daemonDirectory() const { return QDir(root.path()).filePath(QStringLiteral("daemon")); }
    // Every call makes a separate client on the same directory, and so on the same daemon. Output
    // is ignored. Null means the connection did not come up in time.
    std::shared_ptr<TerminalDaemon> connectDaemon() {
        TerminalDaemon::Options options;
        auto made = std::make_shared<TerminalDaemon>(terminal_test::tolvad, daemonDirectory(),
                                                     DaemonLauncher{DaemonLauncher::Spawn{}}, std::move(options));
        made->start([](const QByteArray&, bool) {});
        if (!waitUntil([&] { return made->isConnected(); })) return nullptr;
        return made;
    }
    // A session another client started: the window's terminals do not hold it.
    QUuid straySession() {
        const QUuid id = QUuid::createUuid();
        // This client is gone when the function returns, but the session stays in the daemon. The
        // id is returned even if the wait fails, so the failure is noted without ending the test.
        TerminalSessions other(connectDaemon());
        other.openSession(id, QUrl::fromLocalFile(home.path()));
        EXPECT_TRUE(waitUntil([&] { return daemon->hasSession(id); }));
        return id;
    }
    // Every request sent before this one has been handled once the daemon lists the new session.
    void roundTrip(TerminalSessions& terminals) {
        // This makes the check that nothing was closed worth something: a close request sent
        // earlier would have taken effect by the time the marker shows up.
        const QUuid marker = QUuid::createUuid();
        terminals.openSession(marker, QUrl::fromLocalFile(home.path()));
        ASSERT_TRUE(waitUntil([&] { return daemon->hasSession(marker); }));
    }

    QTemporaryDir root = terminal_test::shortTemporaryDirectory();
    QTemporaryDir home;
    QByteArray savedHome;
    std::shared_ptr<TerminalDaemon> daemon;
};

TEST_F(RootUpkeepReal, UnknownDaemonSessionsAreClosedOnlyWhenTheLibraryCanBeSaved) {
    struct Case {
        const char* name;
        QByteArray file;
        bool closesUnknown;
    };
    // Two files cannot be used, one because it does not parse and one because its version 99 is
    // beyond the version 4 that loads. The sessions missing from them may still be the user's, so
    // none may be closed.
    const Case cases[] = {
        {"corrupt", "{ not json", false},
        {"newer", R"({"version": 99, "projects": [], "sessions": [], "tasks": []})", false},
        {"readable", R"({"version": 4, "projects": [], "sessions": [], "tasks": []})", true},
    };
    for (const Case& c : cases) {
        // Made before the window opens, so the upkeep finds it from its first pass on.
        const QUuid stray = straySession();
        QTemporaryDir support;
        const QString file = support.filePath(QStringLiteral("projects.json"));
        {
            // The inner block closes the file, so its bytes are on disk before the store reads it.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.file);
        }
        RootFixture fixture(std::make_shared<FileProjectStore>(file), daemon);
        RootView& window = fixture.open();
        window.update();
        fixture.load();
        EXPECT_EQ(fixture.projects->canSave(), c.closesUnknown) << c.name;
        // A terminal of the user's changes the set of open terminals.
        waitFor(fixture.projects->newTerminal());
        QCoreApplication::processEvents();
        window.update();
        roundTrip(*fixture.terminals);
        if (c.closesUnknown) {
            // Closing takes a moment in the daemon, so this side waits; the other side can look at
            // once, since roundTrip() has already let earlier requests through.
            EXPECT_TRUE(waitUntil([&] { return !daemon->hasSession(stray); })) << c.name;
        } else {
            EXPECT_TRUE(daemon->hasSession(stray)) << c.name;
        }
        if (!c.closesUnknown) {
            // newTerminal() has changed the projects by now, yet a file that could not be read
            // must keep exactly the bytes it had.
            QFile in(file);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            EXPECT_EQ(in.readAll(), c.file) << c.name << ": never overwritten";
        }
    }
}

}  // namespace
