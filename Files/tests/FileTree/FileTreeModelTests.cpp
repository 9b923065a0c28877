/*
 * Checks how the tree learns what is on disk: listing folders as they open, retrying an unreadable
 * root, reloading after reported changes and following folders with inotify. Work waits in a fake
 * executor until settle or advance runs it, and the host records each listing with its path and
 * fake time. Many checks therefore count listings as well as rows, to catch a reload too many or
 * too few. The watcher tests mix the fake clock with real file events, so they first wait for an
 * event to arrive.
 */
#include "FileTreeTesting.h"

#include "Platform/tests/InotifyWatches.h"

#include <QSignalSpy>

using namespace FileTreeTesting;

namespace {

class Listing : public TreeTest {};

INSTANTIATE_TEST_SUITE_P(Places, Listing, ::testing::Values(Place::local, Place::daemon), placeName);

TEST_P(Listing, FoldersComeFirstInTheFileManagersOrderAndHiddenNamesNeverShow) {
    for (const char* folder : {"src/node_modules", "Docs", ".git", "node_modules", "build/out"})
        QDir().mkpath(root + "/" + folder);
    for (const char* file : {"file10.txt", "file9.txt", "README", ".DS_Store", "src/main.c", "src/.DS_Store"})
        writeFile(root + "/" + file);
    auto tree = makeTree();
    ASSERT_TRUE(tree->hasLoadedRoot());
    // Order ignores letter case, which puts Docs between build and src, and compares numbers by
    // value, which puts file9 before file10. The names .git, .DS_Store and node_modules are left
    // out.
    EXPECT_EQ(names(tree->rows()), QStringList({"build", "Docs", "src", "file9.txt", "file10.txt", "README"}));

    tree->toggle("src");
    tree->toggle("build");
    // src is still the third row, because build has no children to show until its listing arrives.
    EXPECT_EQ(tree->rows()[2].contents, FileTreeRow::Contents::loading);
    settle();
    EXPECT_EQ(names(tree->rows()),
              QStringList({"build", "  out", "Docs", "src", "  main.c", "file9.txt", "file10.txt", "README"}));

    // Closing keeps the listing: opening again lists nothing.
    const size_t listed = host->listings.size();
    tree->toggle("src");
    tree->toggle("src");
    settle();
    EXPECT_EQ(host->listings.size(), listed);
    EXPECT_EQ(tree->node("src/main.c"), (FileNode{"src/main.c", "main.c", false}));
    EXPECT_EQ(tree->node("src/none"), std::nullopt);
}

TEST_P(Listing, RevealOpensEachFolderAboveThePathOutermostFirst) {
    writeFile(root + "/a/b/c/file");
    auto tree = makeTree();
    finish(executor, tree.get(), tree->reveal("a/b/c/file"));
    // The root comes from makeTree, the rest from reveal. A parent must be listed before its child
    // can have a row.
    EXPECT_EQ(host->listedPaths(), QStringList({root, root + "/a", root + "/a/b", root + "/a/b/c"}));
    EXPECT_EQ(names(tree->rows()), QStringList({"a", "  b", "    c", "      file"}));

    // Folders that are not there open as unreadable, and reveal still returns.
    finish(executor, tree.get(), tree->reveal("a/x/y/file"));
    EXPECT_TRUE(tree->unreadable().contains("a/x"));
    EXPECT_TRUE(tree->unreadable().contains("a/x/y"));
    EXPECT_TRUE(tree->expanded().contains("a/x/y"));
}

TEST_P(Listing, AnUnreadableRootIsRetriedAfterEachDelayThenGivenUp) {
    const QString missing = dir.filePath("later");
    auto tree = makeTree(missing);
    // A failed listing counts as loaded too; the empty path among the unreadable ones tells the
    // two apart.
    EXPECT_TRUE(tree->hasLoadedRoot());
    EXPECT_TRUE(tree->rows().isEmpty());
    EXPECT_TRUE(tree->unreadable().contains(""));

    const auto start = executor.now().time_since_epoch();
    tree->startPolling(FileTreeModel::pollInterval, FileTreeModel::rootRetryDelays());
    // Gives the whole seconds from the start to each listing of the root. Fractions are cut off,
    // so a reload 150 ms after a poll falls in the poll's own second.
    const auto secondsOfListings = [&] {
        std::vector<qint64> seconds;
        for (const auto& listing : host->listings)
            if (listing.path == missing)
                seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(listing.at - start).count());
        return seconds;
    };
    // Up before the third retry: back to ten-second polls (each reload 150 ms after its poll),
    // and a failure seen by a later poll starts again at one second.
    for (int second = 0; second < 4; ++second) executor.advance(1s);
    QDir().mkpath(missing);
    for (int second = 0; second < 22; ++second) executor.advance(1s);
    EXPECT_FALSE(tree->unreadable().contains(""));
    QDir(missing).removeRecursively();
    for (int second = 0; second < 60; ++second) executor.advance(1s);
    // The first gaps of 1, 2 and 4 seconds are retries, and the one at 7 finds the folder made at
    // 4. Ten-second steps follow. The folder goes at 26, so the listing at 27 fails, but short
    // delays begin only after the next one at 37: 1, 2, 4, 8 and 16 seconds lead to 38, 40, 44, 52
    // and 68, and then the delays are used up.
    EXPECT_EQ(secondsOfListings(), (std::vector<qint64>{0, 1, 3, 7, 17, 27, 37, 38, 40, 44, 52, 68}));
    EXPECT_TRUE(tree->retriesExhausted());

    // Given up: nothing more until a retry by hand.
    for (int second = 0; second < 60; ++second) executor.advance(1s);
    EXPECT_EQ(secondsOfListings().size(), 12u);
    QDir().mkpath(missing);
    tree->retryAfterFailure();
    settle();
    EXPECT_FALSE(tree->retriesExhausted());
    EXPECT_FALSE(tree->unreadable().contains(""));
}

TEST_P(Listing, ChangesReportedTogetherReloadEachFolderOnceParentsFirst) {
    writeFile(root + "/src/app/main.c");
    auto tree = makeTree();
    finish(executor, tree.get(), tree->reveal("src/app/main.c"));
    host->listings.clear();
    writeFile(root + "/src/new.c");
    writeFile(root + "/src/app/new.c");

    // The child is named before its parent to show that the reload sorts them. Paths outside the
    // root are dropped, and folders that were never loaded cause no listing.
    tree->noteChanges(FileTreeModel::treePaths(
        root, {root + "/src/app/", root + "/src", root + "/elsewhere-src", "/other/src", root + "/never"}));
    // Names src a second time within the same wait, which must not list it twice.
    tree->noteChanges(FileTreeModel::treePaths(root, {root + "/src/"}));
    executor.advance(100ms);
    EXPECT_TRUE(host->listings.empty());  // gathered for 150 ms
    settle();
    EXPECT_EQ(host->listedPaths(), QStringList({root + "/src", root + "/src/app"}));
    EXPECT_TRUE(names(tree->rows()).contains("  new.c"));
    EXPECT_TRUE(names(tree->rows()).contains("    new.c"));

    // The root's own path, with or without its slash, is the root.
    host->listings.clear();
    tree->noteChanges(FileTreeModel::treePaths(root, {root + "/"}));
    // With "/" as root there is no further slash to strip after the prefix, so "/a/" becomes "a".
    EXPECT_EQ(FileTreeModel::treePaths("/", {"/", "/a/", "/a/b"}), QStringList({"", "a", "a/b"}));
    settle();
    EXPECT_EQ(host->listedPaths(), QStringList({root}));
}

TEST_P(Listing, AListingLikeTheStoredOneChangesNothing) {
    writeFile(root + "/a.txt");
    auto tree = makeTree();
    // Attached after makeTree, so the signals of the first listing aren't counted.
    QSignalSpy changes(tree.get(), &FileTreeModel::changed);
    tree->reloadLoadedFolders();
    settle();
    // One listing from makeTree and one from the reload: this proves that the folder really was
    // read again, and that the silence below comes from equal contents.
    EXPECT_EQ(host->listings.size(), 2u);
    EXPECT_EQ(changes.count(), 0);
}

TEST_P(Listing, AFolderThatDisappearsWhileOpenStaysOpenAndUnreadable) {
    writeFile(root + "/gone/a.txt");
    auto tree = makeTree();
    tree->toggle("gone");
    settle();
    QDir(root + "/gone").removeRecursively();
    tree->noteChanges({"", "gone"});
    settle();
    EXPECT_TRUE(tree->rows().isEmpty());
    EXPECT_TRUE(tree->unreadable().contains("gone"));
    QDir().mkpath(root + "/gone");
    // Only the root is reported, so the row comes back while the folder keeps its failed listing.
    // It turns readable once gone itself is listed.
    tree->noteChanges({""});
    settle();
    ASSERT_EQ(tree->rows().size(), 1);
    EXPECT_EQ(tree->rows()[0].contents, FileTreeRow::Contents::unreadable);
    tree->noteChanges({"gone"});
    settle();
    EXPECT_EQ(tree->rows()[0].contents, FileTreeRow::Contents::shown);
}

TEST_P(Listing, TwoLoadsOfOneFolderBothReachTheHostOneAfterTheOther) {
    auto tree = makeTree();
    host->listings.clear();
    const QFuture<void> first = Platform::launch(tree.get(), tree->load(""));
    const QFuture<void> second = Platform::launch(tree.get(), tree->load(""));
    // The first load has reached the host and the second waits behind it. They aren't merged into
    // one, as the later request may see a change that the earlier listing missed.
    EXPECT_EQ(host->listings.size(), 1u);
    settle();
    EXPECT_TRUE(first.isFinished() && second.isFinished());
    EXPECT_EQ(host->listings.size(), 2u);
}

}  // namespace

// A tree on this machine follows its real directory watcher.
TEST(WatchedTree, AFileAddedFromOutsideListsItsFolderOnce) {
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    QTemporaryDir outside;
    writeFile(dir.filePath("src/main.c"));
    QDir().mkpath(dir.filePath("build"));
    auto host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
    // The fourth argument turns the directory watcher on, which takes the place of polling.
    FileTreeModel tree(dir.path(), std::nullopt, host, true, executor);
    ASSERT_TRUE(tree.isWatched());
    EXPECT_FALSE(tree.pollsForChanges());
    executor.runPosted();
    tree.toggle("src");
    tree.toggle("build");
    executor.advance(1s);
    host->listings.clear();

    // One event: the file is made elsewhere and moved in.
    writeFile(outside.filePath("new.c"));
    ASSERT_TRUE(QFile::rename(outside.filePath("new.c"), dir.filePath("src/new.c")));
    // The event comes from the system in real time. Advancing the fake clock before it has queued
    // any work would run nothing, and the listing would be missed.
    ASSERT_TRUE(DaemonTesting::eventually(executor, [&] { return executor.pendingCount() > 0; }));
    executor.advance(1s);
    EXPECT_EQ(host->listedPaths(), QStringList({dir.filePath("src")}));
    EXPECT_EQ(names(tree.rows()), QStringList({"build", "src", "  main.c", "  new.c"}));

    // The watcher leaves the root's build folder out: its listing stays until a refresh.
    writeFile(outside.filePath("out.o"));
    ASSERT_TRUE(QFile::rename(outside.filePath("out.o"), dir.filePath("build/out.o")));
    // top.c serves as a marker: it is moved in after out.o and does cause a reload, so waiting for
    // it shows that out.o was passed over and isn't merely late.
    writeFile(outside.filePath("top.c"));
    ASSERT_TRUE(QFile::rename(outside.filePath("top.c"), dir.filePath("top.c")));
    ASSERT_TRUE(DaemonTesting::eventually(executor, [&] { return executor.pendingCount() > 0; }));
    executor.advance(1s);
    EXPECT_TRUE(names(tree.rows()).contains("top.c"));
    EXPECT_FALSE(names(tree.rows()).contains("  out.o"));
    // Goes through all loaded folders whether watched or not, so it reaches build.
    tree.reloadLoadedFolders();
    executor.advance(1s);
    EXPECT_TRUE(names(tree.rows()).contains("  out.o"));
}

// A deep tree costs one watch until folders are opened; then each opened one is followed.
TEST(WatchedTree, OnlyTheRootAndTheFoldersOpenedAreFollowed) {
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    QTemporaryDir outside;
    for (int i = 0; i < 20; ++i) QDir().mkpath(dir.filePath(QStringLiteral("deep%1/a/b/c").arg(i)));
    writeFile(dir.filePath("build/out/x.o"));
    // Taken before the tree exists, so that watches held by others don't count; the checks below
    // use only the difference.
    const int before = Testing::inotifyWatches();
    auto host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
    FileTreeModel tree(dir.path(), std::nullopt, host, true, executor);
    executor.advance(1s);
    EXPECT_EQ(Testing::inotifyWatches() - before, 1) << "unopened folders are not watched";

    tree.toggle("deep3");
    tree.toggle("build");
    executor.advance(1s);
    // The root and deep3; opening build adds none.
    EXPECT_EQ(Testing::inotifyWatches() - before, 2) << "the root's build folder stays left out";
    writeFile(outside.filePath("new.c"));
    ASSERT_TRUE(QFile::rename(outside.filePath("new.c"), dir.filePath("deep3/new.c")));
    // The condition is the finished row, so the clock is advanced inside the loop, letting a
    // reload run as soon as its event is in.
    ASSERT_TRUE(DaemonTesting::eventually(executor, [&] {
        executor.advance(200ms);
        return names(tree.rows()).contains("  new.c");
    }));

    // Closed, its listing is kept and still followed; a folder opened inside it is followed too.
    tree.toggle("deep3/a");
    tree.toggle("deep3");
    executor.advance(1s);
    // The root, deep3 and deep3/a. Closing deep3 gives up neither its own watch nor the one inside
    // it.
    EXPECT_EQ(Testing::inotifyWatches() - before, 3);
    EXPECT_FALSE(tree.watchLimitReached());
}

TEST(WatchedTree, TheWatchLimitIsToldUntilThereIsRoom) {
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("a/b"));
    auto host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
    FileTreeModel tree(dir.path(), std::nullopt, host, true, executor);
    executor.advance(1s);
    // The root takes one of the two watches and a the other, so the limit is met but not exceeded
    // until a/b is opened.
    tree.setWatchLimit(2);
    tree.toggle("a");
    EXPECT_FALSE(tree.watchLimitReached());
    QSignalSpy changed(&tree, &FileTreeModel::changed);
    tree.toggle("a/b");
    executor.advance(1s);
    EXPECT_TRUE(tree.watchLimitReached());
    // The change signal matters because reaching the limit has to be announced, not only stored
    // for whoever asks.
    EXPECT_GT(changed.count(), 0);
    // Room for a third watch clears the state at once, with no time advanced in between.
    tree.setWatchLimit(3);
    EXPECT_FALSE(tree.watchLimitReached());
}
