/*
 * Checks the pacing of deliveries with made-up points in time, and the watcher itself against real
 * temporary folders and the kernel's own count of watches. A watcher test hands the handler of a
 * Deliveries object to the watcher, changes files, then waits until a certain folder has been
 * named. The gathered list grows until it is cleared, so waiting for a second delivery of the same
 * folder needs a clear first. That a folder is not told is shown by order: its change is made
 * before another that must be told, and the list is looked at once the later one has arrived.
 */
#include "Platform/Files/DirectoryWatcher.h"
#include "Platform/Files/FileNameBytes.h"
#include "Platform/Files/TreeRemoval.h"
#include "Platform/tests/ByteNames.h"
#include "Platform/tests/InotifyWatches.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using Platform::DeliveryPacer;
using Platform::DirectoryWatcher;
using Testing::makeFolder;
using Testing::writeBytes;
using namespace std::chrono_literals;

namespace {

// The deliveries of a watcher, gathered from its thread.
class Deliveries {
public:
    // The handler keeps a pointer to this object, so the object must outlive the watcher. Each
    // test therefore declares its Deliveries before the watcher, which is then destroyed first.
    DirectoryWatcher::Handler handler() {
        return [this](const QStringList& folders) {
            const std::lock_guard lock(mutex_);
            all_ << folders;
            changed_.notify_all();
        };
    }
    // Waits (bounded) until a delivery has named the folder; all delivered folders so far.
    QStringList waitFor(const QString& folder) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so a delivery that came before the call is not
        // missed. When the time runs out the list is returned as it stands, so callers still have
        // to check that it holds the folder.
        changed_.wait_for(lock, Testing::patience, [&] { return all_.contains(folder); });
        return all_;
    }
    void clear() {
        const std::lock_guard lock(mutex_);
        all_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    QStringList all_;
};

// Makes the parent folders first, so a test can name a path whose folders do not exist yet. A
// failed assertion leaves only this helper; the calling test goes on.
void write(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Returns only once the first walk is over or the wait has run out, so that changes a test makes
// afterwards meet watches already in place. A null watcher fails the expectation without being
// dereferenced and is returned, so callers assert on it before going on.
std::unique_ptr<DirectoryWatcher> watchTree(const QString& root, Deliveries& deliveries) {
    auto watcher = DirectoryWatcher::start(root, 0ms, deliveries.handler(), DirectoryWatcher::Reach::tree);
    EXPECT_TRUE(watcher && Testing::until([&] { return watcher->hasWalked(); }));
    return watcher;
}

}  // namespace

TEST(DeliveryPacer, TheFirstChangeGoesAtOnceLaterOnesWaitForTheLatency) {
    const DeliveryPacer::TimePoint t0{10s};
    DeliveryPacer pacer(300ms);
    // The first add is delivered at t0 itself, which opens a latency of 300 ms. What is added at
    // 10 ms and 20 ms is held and falls due together at t0 + 300 ms, with "/p/a" given once
    // although it was added twice.
    EXPECT_EQ(pacer.add({"/p", "/p"}, t0), QStringList{"/p"}) << "leading edge, each folder once";
    EXPECT_EQ(pacer.add({"/p/a"}, t0 + 10ms), std::nullopt);
    EXPECT_EQ(pacer.add({"/p/b", "/p/a"}, t0 + 20ms), std::nullopt);
    EXPECT_EQ(pacer.due(), t0 + 300ms);
    EXPECT_EQ(pacer.take(t0 + 299ms), std::nullopt);
    EXPECT_EQ(pacer.take(t0 + 300ms), (QStringList{"/p/a", "/p/b"}));
    EXPECT_EQ(pacer.due(), std::nullopt);
    // The delivery at t0 + 300 ms started a new latency, so a folder added at 400 ms is held until
    // 600 ms. By 2 s that latency is long over and nothing is held, so the add delivers directly.
    EXPECT_EQ(pacer.add({"/p/c"}, t0 + 400ms), std::nullopt) << "still within the latency of the last delivery";
    EXPECT_EQ(pacer.take(t0 + 600ms), QStringList{"/p/c"});
    EXPECT_EQ(pacer.add({"/p/d"}, t0 + 2s), QStringList{"/p/d"}) << "after a quiet spell, at once again";
}

TEST(DirectoryWatcher, LeavesOutBuildFoldersAtTheTopOnly) {
    EXPECT_EQ(DirectoryWatcher::excludedNames(),
              (QStringList{"node_modules", ".build", "build", "dist", "target", ".next", ".venv", "__pycache__"}));
    QTemporaryDir dir;
    const QString root = dir.path();
    // The folders exist before the watcher starts, so it is the first walk that has to pass them
    // by, together with what lies inside them.
    for (const QString& name : DirectoryWatcher::excludedNames()) QDir(root).mkpath(name + "/inner");
    // An excluded name one level down must still be watched, and so must a hidden folder that is
    // not on the list.
    QDir(root).mkpath("sub/node_modules");
    QDir(root).mkpath(".git");
    Deliveries deliveries;
    // Given with a trailing separator, the top folder is still the one left-out names hang below.
    const auto watcher = watchTree(root + "/", deliveries);
    ASSERT_TRUE(watcher);
    // Written before the folders that are watched: inotify keeps the order, so a left-out
    // folder that were watched would be told first.
    for (const QString& name : DirectoryWatcher::excludedNames()) {
        write(root + "/" + name + "/f");
        write(root + "/" + name + "/inner/f");
    }
    write(root + "/.git/index");
    write(root + "/sub/node_modules/f");
    const QStringList told = deliveries.waitFor(root + "/sub/node_modules");
    EXPECT_TRUE(told.contains(root + "/.git"));
    // The prefix test covers both the left-out folder and its inner one. It would also match a
    // longer name at the top, such as "builder" for "build", so the test must not create one.
    for (const QString& folder : told) {
        for (const QString& name : DirectoryWatcher::excludedNames())
            EXPECT_FALSE(folder.startsWith(root + "/" + name)) << folder.toStdString();
    }
}

TEST(DirectoryWatcher, FoldersThatAppearAreWatchedToo) {
    QTemporaryDir dir;
    const QString root = dir.path();
    Deliveries deliveries;
    const auto watcher = watchTree(root, deliveries);
    ASSERT_TRUE(watcher);
    // Two levels are made in one go, so "deeper" may already exist by the time "new" gets its
    // watch. The watcher then has to find it by looking inside "new", not by an event.
    ASSERT_TRUE(QDir(root).mkpath("new/deeper"));
    EXPECT_TRUE(deliveries.waitFor(root).contains(root));
    write(root + "/new/deeper/file.txt");
    EXPECT_TRUE(deliveries.waitFor(root + "/new/deeper").contains(root + "/new/deeper"));
}

TEST(DirectoryWatcher, StoppingEndsDeliveriesAndAMissingFolderGivesNoWatcher) {
    QTemporaryDir dir;
    EXPECT_FALSE(DirectoryWatcher::start(dir.filePath("missing"), 0ms, [](const QStringList&) {}));
    Deliveries deliveries;
    auto watcher = DirectoryWatcher::start(dir.path(), 0ms, deliveries.handler());
    ASSERT_TRUE(watcher);
    watcher->stop();
    // A second stop must be harmless.
    watcher->stop();
    watcher.reset();  // a stopped watcher ends without a second stop of its thread
}

// A folder watcher of a/b/c's top, and the watches this process held before it.
struct FolderWatch : ::testing::Test {
    // The members are initialised in the order they are declared, and the tests rely on it: the
    // subfolders exist and the watches are counted before the watcher starts, and the deliveries
    // outlive the watcher.
    QTemporaryDir dir;
    const QString root = dir.path();
    // A member initialiser cannot assert, so the outcome is kept for the tests to check.
    const bool made = QDir(root).mkpath("a/b/c");
    const int before = Testing::inotifyWatches();
    Deliveries deliveries;
    const std::unique_ptr<DirectoryWatcher> watcher = DirectoryWatcher::start(root, 0ms, deliveries.handler());

    // Taking the difference keeps watches held elsewhere in the process out of the count.
    int watches() const { return Testing::inotifyWatches() - before; }
};

TEST_F(FolderWatch, FollowsItsFolderAndTheFoldersNamedOnly) {
    ASSERT_TRUE(made && watcher);
    EXPECT_EQ(watches(), 1) << "the folders below are not walked";
    // Tells whether a change inside a/b is delivered. The list is cleared on each call, so an
    // answer never rests on an earlier round.
    const auto toldAB = [&] {
        deliveries.clear();
        // Written first: a watched folder's change would be told no later than the root's.
        write(root + "/a/b/f");
        write(root + "/f");
        return deliveries.waitFor(root).contains(root + "/a/b");
    };
    EXPECT_FALSE(toldAB());
    EXPECT_TRUE(watcher->watchFolders({root + "/a/b", root}));
    // One watch for the root and one for a/b: naming the root, which is watched anyway, adds none.
    EXPECT_EQ(watches(), 2);
    EXPECT_TRUE(toldAB());
    // Each call replaces the folders named before. An empty list drops a/b, while the root keeps
    // its watch.
    EXPECT_TRUE(watcher->watchFolders({}));
    EXPECT_EQ(watches(), 1) << "a folder no longer named is no longer watched";
    EXPECT_FALSE(toldAB());
}

TEST_F(FolderWatch, TheWatchLimitLeavesFoldersOutAndSaysSoUntilThereIsRoom) {
    ASSERT_TRUE(made && watcher);
    watcher->setWatchLimit(2);
    const QStringList folders{root + "/a", root + "/a/b", root + "/a/b/c"};
    // The root's watch counts towards the limit of 2, which leaves room for one of the three
    // folders. The call returns false because the other two are left out.
    EXPECT_FALSE(watcher->watchFolders(folders));
    EXPECT_EQ(watches(), 2);
    EXPECT_FALSE(watcher->watchFolders(folders)) << "still no room";
    watcher->setWatchLimit(10);
    EXPECT_TRUE(watcher->watchFolders(folders)) << "the folders left out are tried again";
    // The root and all three folders: 1 + 3.
    EXPECT_EQ(watches(), 4);
}

TEST(DirectoryWatcher, FoldersWhoseNamesAreNotUtf8AreWatchedByTheirBytes) {
    for (const DirectoryWatcher::Reach reach : {DirectoryWatcher::Reach::folder, DirectoryWatcher::Reach::tree}) {
        SCOPED_TRACE(reach == DirectoryWatcher::Reach::tree ? "tree" : "folder");
        QTemporaryDir dir;
        // The paths are put together as bytes, since a lone 0xE9 or 0xFF is not valid UTF-8.
        // Deliveries carry text, so the expected names go through decodedFileName.
        const QByteArray root = Platform::encodedFileName(dir.path());
        makeFolder(root + "/caf\xe9");
        Deliveries deliveries;
        const auto watcher = reach == DirectoryWatcher::Reach::tree
                                 ? watchTree(dir.path(), deliveries)
                                 : DirectoryWatcher::start(dir.path(), 0ms, deliveries.handler());
        ASSERT_TRUE(watcher);
        const QString existing = Platform::decodedFileName(root + "/caf\xe9");
        // With this reach only the root is watched from the start, so the folder has to be named;
        // with the tree reach the walk finds it.
        if (reach == DirectoryWatcher::Reach::folder) {
            ASSERT_TRUE(watcher->watchFolders({existing}));
        }
        writeBytes(root + "/caf\xe9/f");
        EXPECT_TRUE(deliveries.waitFor(existing).contains(existing));
        if (reach == DirectoryWatcher::Reach::tree) {
            // One that appears is reached by its bytes too.
            makeFolder(root + "/new\xff");
            const QString appeared = Platform::decodedFileName(root + "/new\xff");
            EXPECT_TRUE(deliveries.waitFor(appeared).contains(appeared));
            // The new folder has been told already, so without clearing, the next wait would
            // return at once and prove nothing about the file written inside it.
            deliveries.clear();
            writeBytes(root + "/new\xff/f");
            EXPECT_TRUE(deliveries.waitFor(appeared).contains(appeared));
        }
        // Removed by its bytes while the names are at hand, as QTemporaryDir works with text
        // names.
        Platform::removeTree(root);
    }
}
