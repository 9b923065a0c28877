/*
 * Checks what a quit does to the terminals, depending on whether a daemon holds them or the
 * program itself does. QuitFixture routes Platform::Termination into QuitFlow::shouldTerminate,
 * while ScriptedAlerts answers and records what the flow asks. A test starts LiveApp, may run a
 * program in the terminal, calls quit() for the reply, ends the program with live.stop() and looks
 * at the alerts and the daemon left behind. With a daemon a running program survives without a
 * question; with terminals inside the program the quit asks first. LongDataFolder brings about the
 * second case with a data path too long for the sockets.
 */
#include "Tolva/QuitAlertBox.h"
#include "Tolva/QuitFlow.h"

#include "FakeUserManager.h"
#include "LiveApp.h"
#include "QtPrinting.h"
#include "Terminal/Daemon/DaemonLink.h"
#include "TolvaUI/tests/ScriptedAlerts.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using terminal_test::waitUntil;
using Kind = QuitAlert::Kind;
using Reply = Platform::Termination::Reply;

namespace {

// Quits go to the quit flow as in the program; its alerts are answered from a script.
struct QuitFixture : ::testing::Test {
    // Outlives the program, whose quit may still ask; an alert without a prepared answer is closed.
    ScriptedAlerts alerts;
    LiveApp live;

    // Termination::shared() is one object for the whole process, so this handler would outlast the
    // test if TearDown() did not empty it. TearDown() runs before the members are destroyed, so
    // live goes away with no handler set.
    void SetUp() override {
        Platform::Termination::shared().setHandler(QuitFlow::shouldTerminate);
        alerts.otherwise = AlertAnswer{};
    }
    void TearDown() override { Platform::Termination::shared().setHandler({}); }
    // Call it before quit(): the alert is answered while quit() runs, and quit() returns the
    // resulting reply.
    void answer(qsizetype button) { alerts.prepared << AlertAnswer{button, false, {}}; }
    // The quit alerts shown so far.
    QList<Kind> shown() const {
        // An alert carries no kind, so it is compared with the two known ones and anything else
        // counts as unsavedChanges. An empty list therefore means that no alert of whatever sort
        // was shown.
        QList<Kind> kinds;
        for (const Alert& alert : alerts.shown)
            kinds << (alert == presentable(QuitFlow::confirmStopAlert())  ? Kind::confirmStop
                      : alert == presentable(QuitFlow::keepOrStopAlert()) ? Kind::keepOrStop
                                                                          : Kind::unsavedChanges);
        return kinds;
    }
    Reply quit() { return Platform::Termination::shared().request(Platform::Termination::Source::user); }
    bool daemonRuns() const { return daemonServing(live.daemonDirectory()).has_value(); }
    // Starts a program in the terminal and waits until the registry sees it run.
    TerminalSession* runSleep() {
        // Expects nothing else to be running, as the count must be exactly 1. No terminal or a
        // timeout gives null, which callers have to assert on.
        TerminalSession* session = live.terminal();
        if (!session) return nullptr;
        LiveApp::type(*session, "sleep 1000");
        if (!waitUntil([&] { return live.app->terminals().runningPrograms().size() == 1; })) return nullptr;
        return session;
    }
    // Quits with a program running: no question, and the next start shows the terminal still running it.
    void expectTheTerminalKeptAcrossAQuit() {
        live.start();
        TerminalSession* session = runSleep();
        ASSERT_TRUE(session);
        const QUuid id = session->id();
        ASSERT_TRUE(live.app->terminals().canKeepRunningInBackground());
        EXPECT_EQ(quit(), Reply::now);
        live.stop();
        EXPECT_TRUE(shown().isEmpty());
        // Identifies the daemon process, so the comparison at the end shows that the same daemon
        // served both runs, not a new one started by the second.
        const auto daemon = daemonServing(live.daemonDirectory());
        ASSERT_TRUE(daemon) << "the daemon goes on";

        live.start();
        TerminalSession* again = live.terminal();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->id(), id);
        EXPECT_TRUE(waitUntil([&] { return LiveApp::screen(*again).contains("sleep 1000"); }))
            << LiveApp::screen(*again).toStdString();
        // The screen alone could be old text shown again; the count shows that the program itself
        // is still alive.
        EXPECT_TRUE(waitUntil([&] { return live.app->terminals().runningPrograms().size() == 1; })) << "sleep goes on";
        EXPECT_EQ(daemonServing(live.daemonDirectory()), daemon);
    }
};

// Terminals run under a user manager's unit.
struct FakeManagerQuit : QuitFixture {
    // Built after the base's members, so live.root already exists here, and destroyed before them.
    FakeUserManager manager{live.root.path()};
};

}  // namespace

TEST_F(QuitFixture, WithNothingRunningTheDaemonIsShutDownWithoutAQuestion) {
    live.start();
    ASSERT_TRUE(live.terminal());
    ASSERT_TRUE(daemonRuns());
    QSignalSpy terminating(&Platform::Termination::shared(), &Platform::Termination::willTerminate);
    EXPECT_EQ(quit(), Reply::now);
    live.stop();
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_TRUE(shown().isEmpty());
    // The daemon ends in its own time after the program has stopped, so its absence is waited for.
    EXPECT_TRUE(waitUntil([&] { return !daemonRuns(); }));
}

TEST_F(FakeManagerQuit, WithTheUnitRunningTheTerminalsKeepRunningAndTheNextStartShowsThem) {
    expectTheTerminalKeptAcrossAQuit();
}

// Without a user manager the daemon runs detached, in a session of its own, and keeps them as well.
TEST_F(QuitFixture, WithoutAUserManagerTheDetachedDaemonKeepsTheTerminalsAndTheNextStartShowsThem) {
    expectTheTerminalKeptAcrossAQuit();
}

namespace {

const QString insideTitle = QStringLiteral("Terminals End When Tolva Quits");

// A data folder of 115 characters: the daemon's sockets fit only in the runtime folder.
struct LongDataFolder : QuitFixture {
    // filePath() adds one slash, so a root path of 20 characters gets 94 times "d": 20 + 1 + 94 =
    // 115.
    QString data = live.root.filePath(QString(114 - int(live.root.path().size()), u'd'));
    // Ends in a slash, which the notice leaves out; the test chops it off before looking for the
    // path.
    QString daemonDirectory() const {
        return data + u'/' + live.bundle.identifier().value_or(QString()) + QStringLiteral("/tolvad/");
    }
    int shownTitled(const QString& title) const {
        return int(std::ranges::count_if(alerts.shown, [&](const Alert& alert) { return alert.title == title; }));
    }
    // The program is stopped while the quit handler is still set; a daemon that still serves the
    // folder is then killed, so that none outlives the test.
    void TearDown() override {
        live.stop();
        if (const auto pid = daemonServing(daemonDirectory())) ::kill(*pid, SIGKILL);
        QuitFixture::TearDown();
    }
};

}  // namespace

TEST_F(LongDataFolder, WithoutARuntimeFolderTheWindowSaysTheTerminalsEndWithItAndAQuitAsksFirst) {
    // Has to be in place before live.start(), and is undone when the test body ends, before
    // TearDown().
    ScopedEnvironment environment{{"XDG_DATA_HOME", data.toUtf8()}, {"XDG_RUNTIME_DIR", std::nullopt}};
    ASSERT_EQ(data.size(), 115);
    live.start();
    EXPECT_EQ(live.app->terminals().daemon(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return shownTitled(insideTitle) == 1; }));
    // The iterator points into alerts.shown, so it is used up before the quits below add further
    // alerts.
    const auto notice = std::ranges::find(alerts.shown, insideTitle, &Alert::title);
    EXPECT_TRUE(notice->message.contains(daemonDirectory().chopped(1))) << notice->message.toStdString();
    EXPECT_TRUE(notice->message.endsWith("Terminals run inside Tolva this time, so the programs in them stop when "
                                         "you quit it."));
    EXPECT_EQ(live.app->terminals().insideNotice(), std::nullopt) << "once read, it is not asked again";

    ASSERT_TRUE(runSleep());
    // Button 1 cancels and leaves the program running, so the second quit asks the same question
    // again and button 0 lets it through. That makes two equal confirm alerts.
    answer(1);
    EXPECT_EQ(quit(), Reply::cancel);
    answer(0);
    EXPECT_EQ(quit(), Reply::now);
    const Alert confirm = presentable(QuitFlow::confirmStopAlert());
    EXPECT_EQ(std::ranges::count(alerts.shown, confirm), 2);
    EXPECT_EQ(shownTitled(insideTitle), 1);
}

TEST_F(LongDataFolder, WithARuntimeFolderTheDaemonServesTheTerminalsThroughIt) {
    // XDG_RUNTIME_DIR is left as it is, and the socket is expected below "run" in the live root
    // although the data folder is just as long as before.
    ScopedEnvironment environment{{"XDG_DATA_HOME", data.toUtf8()}};
    live.start();
    ASSERT_NE(live.app->terminals().daemon(), nullptr);
    ASSERT_TRUE(runSleep());
    const auto socket = DaemonLink::socketPathOf(daemonDirectory());
    ASSERT_TRUE(socket);
    EXPECT_TRUE(socket->startsWith(live.root.filePath("run") + u'/')) << socket->toStdString();
    EXPECT_TRUE(QFileInfo::exists(*socket));
    EXPECT_TRUE(daemonServing(daemonDirectory()));
    EXPECT_EQ(shownTitled(insideTitle), 0);
}
