/*
 * Checks that pruning source control to a window's open documents drops the log controllers of the
 * others, and that log models are optional.
 */
#include "Tolva/Window/SourceControlNeighbours.h"

#include "Files/LocalWorkspaceHost.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SourceControlGit, PruningTheWindowsDocumentsDropsTheLogsOfClosedOnes) {
    Platform::FakeMainExecutor executor;
    const WorkspaceHosts hosts(LocalWorkspaceHost::withLoginShell);
    ChangesMonitor monitor(hosts, executor);
    SourceControlModel sourceControl(monitor, executor);
    GitHistoryModel history;
    QTemporaryDir settings;
    Platform::UserDefaults defaults(settings.filePath("defaults.ini"));
    const auto logOf = [] {
        return OpenDocument{QUuid::createUuid(), QUuid::createUuid(), DocumentTarget::log("/r", "", false), false};
    };
    const OpenDocument kept = logOf(), closed = logOf();
    // Asking for a controller creates it, so the history holds two before the pruning.
    const auto keptController = history.controller(kept);
    history.controller(closed);
    SourceControlGit git(sourceControl, GitLogModels{history, sourceControl, monitor, defaults});
    ASSERT_TRUE(git.logModels());
    git.prune({kept.id});
    EXPECT_EQ(history.count(), 1);
    // The count comes first, since asking again would create a missing controller; the same
    // pointer shows that the kept one was not rebuilt.
    EXPECT_EQ(history.controller(kept), keptController);
    EXPECT_FALSE(SourceControlGit(sourceControl).logModels()) << "a window without logs";
}
