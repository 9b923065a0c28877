// The service job through stand-ins for systemctl and systemd-run first on PATH, and
// through the real user manager where one answers.

#include "Platform/Process/LaunchdJob.h"
#include "Terminal/Daemon/DaemonLauncher.h"
#include "FakeManager.h"
#include "TolvaCore/TolvaLog.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

using namespace terminal_test;
using Platform::LaunchdJob;

namespace {

// Three states and an exit code fold into four results. Combinations such as activating, active
// but exited, or masked read as unknown, and so does empty output. A failing exit code outweighs
// the text: not-found with exit 1 is unknown, not notLoaded.
TEST_F(FakeManager, StatusReadsTheUnitsStates) {
    struct Case {
        QByteArray show;
        QByteArray status;
        LaunchdJob::Status expected;
    };
    const std::vector<Case> cases = {
        {"LoadState=loaded\nActiveState=active\nSubState=running\n", "0", LaunchdJob::Status::running},
        {"SubState=running\nActiveState=active\nLoadState=loaded\n", "0", LaunchdJob::Status::running},
        {"LoadState=loaded\nActiveState=inactive\nSubState=dead\n", "0", LaunchdJob::Status::notRunning},
        {"LoadState=loaded\nActiveState=failed\nSubState=failed\n", "0", LaunchdJob::Status::notRunning},
        {"LoadState=not-found\nActiveState=inactive\nSubState=dead\n", "0", LaunchdJob::Status::notLoaded},
        {"LoadState=loaded\nActiveState=activating\nSubState=start\n", "0", LaunchdJob::Status::unknown},
        {"LoadState=loaded\nActiveState=active\nSubState=exited\n", "0", LaunchdJob::Status::unknown},
        {"LoadState=masked\nActiveState=inactive\n", "0", LaunchdJob::Status::unknown},
        {"", "0", LaunchdJob::Status::unknown},
        {"LoadState=not-found\n", "1", LaunchdJob::Status::unknown},
    };
    for (const auto& [show, status, expected] : cases) {
        // put() truncates the file, so nothing of the previous case remains.
        put(QStringLiteral("show"), show);
        put(QStringLiteral("show-status"), status);
        EXPECT_EQ(job.status(), expected) << show.constData() << " exit " << status.constData();
    }
    // The cases all ask with the same command line, so checking the first record is enough.
    EXPECT_EQ(calls().first(),
              QStringLiteral("systemctl --user show -p LoadState,ActiveState,SubState org.tolva.Tolva.daemon.service"));
}

// With KillMode=process systemd kills just the unit's main process on a stop, so processes the
// daemon has started are not taken down with it.
TEST_F(FakeManager, InstallRunsTheDaemonAsATransientUnit) {
    EXPECT_TRUE(job.install({QStringLiteral("/opt/tolva/tolvad"), QStringLiteral("server"), QStringLiteral("--dir"),
                             QStringLiteral("/home/u/it's here")}));
    EXPECT_EQ(calls(),
              QStringList{QStringLiteral("systemd-run --user --unit org.tolva.Tolva.daemon -p KillMode=process -p "
                                         "StandardOutput=null -p StandardError=null -- /opt/tolva/tolvad server --dir "
                                         "/home/u/it's here")});

    // A failed run must return false and leave one log line that carries both the exit code, 5,
    // and what systemd-run wrote to its error output.
    put(QStringLiteral("run-status"), "5");
    put(QStringLiteral("run-errors"), "Unit org.tolva.Tolva.daemon.service already exists.\n");
    LogRecorder log;
    EXPECT_FALSE(job.install({QStringLiteral("/opt/tolva/tolvad")}));
    EXPECT_EQ(log.count(QStringLiteral("systemd-run 失败（5）：Unit org.tolva.Tolva.daemon.service already exists.")),
              1);
}

TEST_F(FakeManager, RemoveStopsResetsAndWaitsForTheUnitToGo) {
    // The unit reads as failed until one second after the stop, then as not-found. remove() may
    // not return true before that change.
    put(QStringLiteral("show"), "LoadState=loaded\nActiveState=failed\nSubState=failed\n");
    put(QStringLiteral("goes-after"), "1000000000");  // one second after the stop
    LogRecorder log;
    EXPECT_TRUE(job.remove());
    EXPECT_EQ(log.count(QStringLiteral("拿不掉")), 0);
    const QStringList made = calls();
    // Stops the test here if calls are missing, since the next lines index into the list.
    ASSERT_GE(made.size(), 3);
    EXPECT_EQ(made[0], QStringLiteral("systemctl --user stop org.tolva.Tolva.daemon.service"));
    EXPECT_EQ(made[1], QStringLiteral("systemctl --user reset-failed org.tolva.Tolva.daemon.service"));
    EXPECT_GT(made.size(), 4);  // it polled while the unit was still there

    // Both files have to go. With `gone-at` left behind, its time has already passed and `show`
    // would answer not-found at once. Without them the unit reads as failed for good, so remove()
    // has to give up, return false and log it once.
    QFile::remove(QDir(root.path()).filePath(QStringLiteral("goes-after")));
    QFile::remove(QDir(root.path()).filePath(QStringLiteral("gone-at")));
    EXPECT_FALSE(job.remove());
    EXPECT_EQ(log.count(QStringLiteral("systemd 里停了的 tolvad 任务拿不掉")), 1);
}

TEST_F(FakeManager, WithoutAUserManagerTheLocalDaemonIsStartedDirectly) {
    // No `show` file is written in this test, so the output is empty in both halves and the exit
    // code of `show` alone decides which launcher is chosen.
    put(QStringLiteral("show-status"), "1");
    EXPECT_FALSE(LaunchdJob::userManagerAnswers());
    EXPECT_TRUE(
        std::holds_alternative<DaemonLauncher::Spawn>(DaemonLauncher::local(QStringLiteral("org.tolva.Tolva")).value));
    put(QStringLiteral("show-status"), "0");
    const auto launcher = DaemonLauncher::local(QStringLiteral("org.tolva.Tolva"));
    // std::get throws on the wrong alternative, hence the assertion before it. The label is the
    // given name with ".daemon" added.
    ASSERT_TRUE(std::holds_alternative<DaemonLauncher::Launchd>(launcher.value));
    EXPECT_EQ(std::get<DaemonLauncher::Launchd>(launcher.value).label, QStringLiteral("org.tolva.Tolva.daemon"));
}

TEST_F(FakeManager, AManagerThatCannotBeRunReadsAsUnknown) {
    qputenv("PATH", QByteArray("/nonexistent"));
    LogRecorder log;
    EXPECT_EQ(job.status(), LaunchdJob::Status::unknown);
    EXPECT_FALSE(job.install({QStringLiteral("/bin/true")}));
    EXPECT_EQ(log.count(QStringLiteral("跑不了 systemctl")), 1);
    EXPECT_EQ(log.count(QStringLiteral("跑不了 systemd-run")), 1);
}

// The link's start through the job: the stand-in systemd-run really runs the daemon.
TEST_F(FakeManager, TheLinkStartsTheDaemonThroughTheJobOrDirectly) {
    // Drops its arguments up to and including `--` and runs the rest: `--user --unit x -- tolvad
    // server --dir d` becomes `tolvad server --dir d`. The daemon runs in the background, so the
    // script returns at once while the daemon lives on.
    install(QStringLiteral("systemd-run"), R"sh(#!/bin/sh
echo "systemd-run $*" >> "$FAKE/calls"
while [ "$1" != "--" ]; do shift; done; shift
"$@" > /dev/null 2>&1 &
exit 0
)sh");
    struct Case {
        QByteArray show;
        bool installs;
    };
    // A unit that is not there is installed, and a failed one is cleared away and installed anew.
    // Empty output reads as unknown, and then the daemon has to come up without systemd-run.
    for (const auto& [show, installs] :
         {Case{"LoadState=not-found\nActiveState=inactive\n", true},
          Case{"LoadState=loaded\nActiveState=failed\nSubState=failed\n", true}, Case{"", false}}) {
        put(QStringLiteral("show"), show);
        // A stopped unit goes as soon as it is stopped.
        put(QStringLiteral("goes-after"), "0");
        // A `gone-at` from the previous round would make `show` answer not-found and hide this
        // round's states. `calls` is removed so that just this round's commands are counted.
        for (const char* name : {"calls", "gone-at"})
            QFile::remove(QDir(root.path()).filePath(QLatin1StringView(name)));
        const QString directory = QDir(root.path()).filePath(QStringLiteral("daemon"));
        // Set in the link's callback and polled by the test; atomic, so the two may run on
        // different threads.
        std::atomic<bool> welcomed = false;
        auto link = DaemonLink::start({tolvad,
                                       directory,
                                       {DaemonLauncher::Launchd{"org.tolva.Tolva.daemon", "org.tolva.Tolva"}},
                                       {},
                                       [](const QByteArray&, bool) {},
                                       [&](DaemonEvent event) {
                                           if (std::holds_alternative<DaemonEvents::Welcome>(event.value))
                                               welcomed = true;
                                       }});
        EXPECT_TRUE(waitUntil([&] { return welcomed.load(); })) << show.constData();
        const QString started = calls().filter(u"systemd-run").join(u'\n');
        // The welcome is required in each round; what differs is whether systemd-run was called on
        // the way to it.
        EXPECT_EQ(!started.isEmpty(), installs) << show.constData();
        if (installs) {
            EXPECT_TRUE(started.endsWith(tolvad + QStringLiteral(" server --dir ") + directory));
        }
        // The callback holds a reference to `welcomed`, which dies with this round, so the link
        // has to be finished first. Stopping the link before the daemon also keeps it from
        // answering the kill below with a new start.
        link->stop();
        EXPECT_TRUE(link->waitUntilFinished(patience));
        // The daemon outlives its link. It must be gone before the next round, which uses the same
        // directory and would otherwise find it still serving.
        if (const auto pid = daemonPid(directory)) ::kill(*pid, SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return !daemonPid(directory); }));
    }
}

TEST(LaunchdJob, KeepsAJobWithTheRealUserManager) {
    if (!LaunchdJob::userManagerAnswers()) GTEST_SKIP() << "no systemd user manager answers `systemctl --user` here";
    // The process id in the label keeps test runs at the same time from meeting each other's unit.
    const LaunchdJob job(QStringLiteral("org.tolva.test-") + QString::number(::getpid()), TolvaLog::terminal());
    // A unit of this name that already existed would make the following steps meaningless, so the
    // test ends here in that case.
    ASSERT_EQ(job.status(), LaunchdJob::Status::notLoaded);
    ASSERT_TRUE(job.install({QStringLiteral("/bin/sleep"), QStringLiteral("60")}));
    EXPECT_TRUE(waitUntil([&] { return job.status() == LaunchdJob::Status::running; }));
    EXPECT_TRUE(job.remove());
    // Asked once, without polling: when remove() returns true the unit has to be gone already.
    EXPECT_EQ(job.status(), LaunchdJob::Status::notLoaded);
}

}  // namespace
