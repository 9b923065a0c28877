/*
 * Checks how FilesModel shares trees: one for each pair of machine and root, kept under a text
 * key. Asking again returns the same tree, while another machine or another spelling of the root
 * makes a new one.
 */
#include "Files/FileTree/FilesModel.h"
#include "Files/LocalWorkspaceHost.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TolvaCore/tests/DaemonTesting.h"

#include <gtest/gtest.h>

TEST(FilesModel, OneTreePerMachineAndRootAsGiven) {
    Platform::FakeMainExecutor executor;
    FilesModel files(executor);
    const auto first = std::make_shared<LocalWorkspaceHost>();
    const auto second = std::make_shared<LocalWorkspaceHost>();
    const QUuid machine("{6f1c2a3b-0d4e-4f50-9a61-7b8c9d0e1f23}");

    FileTreeModel& local = files.tree(std::nullopt, "/p/app", first);
    // The second host is passed over: the tree keeps the one it was made with.
    EXPECT_EQ(&files.tree(std::nullopt, "/p/app", second), &local);
    EXPECT_EQ(local.host(), first);
    EXPECT_FALSE(local.pollsForChanges());

    FileTreeModel& remote = files.tree(machine, "/p/app", second);
    EXPECT_NE(&remote, &local);
    EXPECT_TRUE(remote.pollsForChanges());
    FileTreeModel& slashed = files.tree(std::nullopt, "/p/app/", first);
    // A trailing slash is enough for a separate tree, as roots aren't normalized.
    EXPECT_NE(&slashed, &local);

    // Every tree's first listing ends before the clock goes.
    for (FileTreeModel* tree : {&local, &remote, &slashed})
        EXPECT_TRUE(DaemonTesting::eventually(executor, [&] { return tree->hasLoadedRoot(); }));

    EXPECT_EQ(FilesModel::cacheKey(std::nullopt, "/p/app"), "local:/p/app");
    // The machine's id loses its braces and turns to capitals; the root's slash stays.
    EXPECT_EQ(FilesModel::cacheKey(machine, "/p/app/"), "6F1C2A3B-0D4E-4F50-9A61-7B8C9D0E1F23:/p/app/");
}
