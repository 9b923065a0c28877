#include "Tolva/QuitAlertBox.h"
#include "Tolva/QuitFlow.h"

#include "FakeUserManager.h"
#include "LiveApp.h"
#include "QtPrinting.h"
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

    void SetUp() override {
        Platform::Termination::shared().setHandler(QuitFlow::shouldTerminate);
        alerts.otherwise = AlertAnswer{};
    }
    void TearDown() override { Platform::Termination::shared().setHandler({}); }
    void answer(qsizetype button) { alerts.prepared << AlertAnswer{button, false, {}}; }
    // The quit alerts shown so far.
    QList<Kind> shown() const {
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
        const auto daemon = daemonServing(live.daemonDirectory());
        ASSERT_TRUE(daemon) << "the daemon goes on";

        live.start();
        TerminalSession* again = live.terminal();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->id(), id);
        EXPECT_TRUE(waitUntil([&] { return LiveApp::screen(*again).contains("sleep 1000"); }))
            << LiveApp::screen(*again).toStdString();
        EXPECT_TRUE(waitUntil([&] { return live.app->terminals().runningPrograms().size() == 1; })) << "sleep goes on";
        EXPECT_EQ(daemonServing(live.daemonDirectory()), daemon);
    }
};

// Terminals run under a user manager's unit.
struct FakeManagerQuit : QuitFixture {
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
    EXPECT_TRUE(waitUntil([&] { return !daemonRuns(); }));
}

TEST_F(FakeManagerQuit, WithTheUnitRunningTheTerminalsKeepRunningAndTheNextStartShowsThem) {
    expectTheTerminalKeptAcrossAQuit();
}

// Without a user manager the daemon runs detached, in a session of its own, and keeps them as well.
TEST_F(QuitFixture, WithoutAUserManagerTheDetachedDaemonKeepsTheTerminalsAndTheNextStartShowsThem) {
    expectTheTerminalKeptAcrossAQuit();
}
