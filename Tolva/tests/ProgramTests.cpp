#include "ProgramRun.h"
#include "QtPrinting.h"

#include "Platform/Bundle.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QString builtBundleID() {
    return Platform::Bundle(TOLVA_BUILD_DIR).identifier().value_or(QString());
}

}  // namespace

TEST(Program, StartsInOrderWithItsDaemonAndQuitsAtOnceOnSigterm) {
    ProgramRun run;
    run.setBundleID(builtBundleID());
    ASSERT_TRUE(run.waitForOutput("连上了 tolvad")) << run.output().toStdString();

    QStringList steps;
    const QRegularExpression step(QStringLiteral("start-up: (.+)$"), QRegularExpression::MultilineOption);
    for (auto match = step.globalMatch(run.output()); match.hasNext();) steps << match.next().captured(1).trimmed();
    EXPECT_EQ(steps, (QStringList{"delegate", "environment", "defaults", "dependencies", "updater",
                                  "exception recorder", "resources", "projects", "daemon", "terminals", "project artwork",
                                  "machine hooks", "agents", "launches", "remote hooks", "changes", "terminal hooks",
                                  "quit flow", "daemon link", "agent setup", "review delivery", "worktree tasks",
                                  "project launches", "notifications", "appearance", "source control", "chats", "awake keeper"}));
    EXPECT_TRUE(run.output().contains(QStringLiteral("启动 %1 ").arg(builtBundleID())));
    const auto daemon = run.daemonPid();
    ASSERT_TRUE(daemon) << "the daemon listens in <XDG_DATA_HOME>/<bundle id>/tolvad";

    // A system quit: no question, and the daemon is left alone.
    run.process().terminate();
    ASSERT_TRUE(run.process().waitForFinished(60000));
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0);
    EXPECT_EQ(run.daemonPid(), daemon);
}
