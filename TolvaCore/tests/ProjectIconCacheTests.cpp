/*
 * Tests an icon cache that answers from memory, then from its folder, and only then by calling the
 * fetch it is handed. Loads finish later, so the tests run the event loop until a result shows
 * before they judge the number of fetches. Fetched bytes must match the requested digest, whereas
 * a file is taken by its name alone. Failed writes and a missing folder must still leave the icon
 * in memory.
 */
#include "TolvaCore/ProjectIconCache.h"
#include "TestSupport/FilesInThePlace.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/Project.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The hex escape ends before P, which is no hexadecimal digit. The bytes form no complete picture,
// but the cache is expected to go by digest and never decode them.
const QByteArray kPng = "\x89PNG icon bytes";
// Computed from the bytes above, so it must be defined after them: globals in a file are
// initialized in order.
const QString kHash = ProjectIconImage::digest(kPng);

// A fetch that counts its calls and answers with the given bytes.
struct CountingFetch {
    std::optional<QByteArray> answer;
    int calls = 0;
    // The returned function points to this object, which must therefore stay in place as long as
    // the cache may call it.
    ProjectIconCache::Fetch fetch() {
        return [this] {
            ++calls;
            return QtFuture::makeReadyFuture(answer);
        };
    }
};

// Lets queued continuations run, then waits until the icon settles.
bool settle(ProjectIconCache& cache, const QString& hash) {
    // A round of events that leaves the number of icons unchanged also counts as settled. True
    // therefore doesn't mean that the icon arrived, which suits the tests that expect it to be
    // dropped.
    return Testing::eventually([&] {
        const int before = cache.images().size();
        QCoreApplication::processEvents();
        return cache.images().contains(hash) || cache.images().size() == before;
    });
}

QByteArray contents(const QString& path) {
    // An unreadable file gives empty bytes, the same as an empty one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(ProjectIconCache, IgnoresInvalidDigests) {
    ProjectIconCache cache(std::nullopt);
    CountingFetch fetch{kPng};
    // A digest is 64 lower-case hex digits. These have 63 or 65 characters, capitals, a letter
    // past f, or nothing at all.
    for (const QString& bad : {kHash.left(63), kHash + "0", kHash.toUpper(), QString(64, u'g'), QString()})
        cache.load(bad, fetch.fetch());
    // Gives queued work a chance to run, so that a fetch started by mistake would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(fetch.calls, 0);
    EXPECT_TRUE(cache.images().isEmpty());
}

TEST(ProjectIconCache, FetchesOnceChecksAndKeepsTheIconOnDisk) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("icons");
    ProjectIconCache cache(folder);
    CountingFetch fetch{kPng};
    cache.load(kHash, fetch.fetch());
    cache.load(kHash, fetch.fetch());  // already loading
    // Waits for the file and then expects the icon in memory without further waiting, so the image
    // must be there by the time the file is.
    EXPECT_TRUE(Testing::eventually([&] { return QFile::exists(folder + "/" + kHash + ".png"); }));
    EXPECT_EQ(cache.images().value(kHash), kPng);
    EXPECT_EQ(contents(folder + "/" + kHash + ".png"), kPng);
    EXPECT_EQ(fetch.calls, 1);

    // Known in memory: neither the disk nor the fetch is asked again.
    QFile::remove(folder + "/" + kHash + ".png");
    cache.load(kHash, fetch.fetch());
    QCoreApplication::processEvents();
    EXPECT_EQ(fetch.calls, 1);
    // Still gone: a hit in memory doesn't write the file again.
    EXPECT_FALSE(QFile::exists(folder + "/" + kHash + ".png"));
}

TEST(ProjectIconCache, TakesFilesAsTheyAreWithoutFetching) {
    QTemporaryDir dir;
    QFile file(dir.filePath(kHash + ".png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes of another picture");
    file.close();

    ProjectIconCache cache(dir.path());
    CountingFetch fetch{kPng};
    cache.load(kHash, fetch.fetch());
    ASSERT_TRUE(Testing::eventually([&] { return cache.images().contains(kHash); }));
    EXPECT_EQ(cache.images().value(kHash), "bytes of another picture");
    EXPECT_EQ(fetch.calls, 0);
}

TEST(ProjectIconCache, DropsFetchedBytesOfAnotherDigestAndTriesAgainLater) {
    QTemporaryDir dir;
    ProjectIconCache cache(dir.path());
    CountingFetch wrong{QByteArray("something else")};
    cache.load(kHash, wrong.fetch());
    ASSERT_TRUE(Testing::eventually([&] { return wrong.calls == 1; }));
    ASSERT_TRUE(settle(cache, kHash));
    EXPECT_TRUE(cache.images().isEmpty());
    // Rejected bytes must not reach the disk either, where a later load would take them unchecked.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    CountingFetch nothing{std::nullopt};
    // Loading is repeated inside the wait because a call is ignored while the previous load of
    // this digest is still under way. The first accepted one raises the count to 1 and ends the
    // wait.
    ASSERT_TRUE(Testing::eventually([&] {
        cache.load(kHash, nothing.fetch());
        return nothing.calls == 1;
    }));
    ASSERT_TRUE(settle(cache, kHash));
    EXPECT_TRUE(cache.images().isEmpty());
}

TEST(ProjectIconCache, WithoutAFolderIconsStayInMemory) {
    CountingFetch fetch{kPng};
    // The fetch is shared but the cache is new in each round, so the count follows the round:
    // nothing outlives a cache without a folder.
    for (int round = 1; round <= 2; ++round) {
        ProjectIconCache cache(std::nullopt);
        cache.load(kHash, fetch.fetch());
        ASSERT_TRUE(Testing::eventually([&] { return cache.images().contains(kHash); }));
        EXPECT_EQ(fetch.calls, round);
    }
}

TEST(ProjectIconCache, AFailedWriteKeepsTheIconInMemory) {
    QTemporaryDir dir;
    // A plain file where a parent folder is needed makes creating "blocker/icons" fail, even for a
    // user whom permissions wouldn't stop.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ProjectIconCache cache(dir.filePath("blocker/icons"));
    CountingFetch fetch{kPng};
    int added = 0;
    // Counts the signals for this digest by adding the comparison as 0 or 1.
    QObject::connect(&cache, &ProjectIconCache::imageAdded, [&](const QString& hash) { added += hash == kHash; });
    cache.load(kHash, fetch.fetch());
    ASSERT_TRUE(Testing::eventually([&] { return cache.images().contains(kHash); }));
    EXPECT_EQ(added, 1);
    EXPECT_FALSE(QFileInfo(dir.filePath("blocker")).isDir());
}

// A FIFO, a link to one or a file past the largest icon in an icon's place reads as no
// file: the icon is fetched instead, and neither waits nor fills memory.
TEST(ProjectIconCache, AFileThatIsNoIconOfOursIsFetchedInstead) {
    // The limit is 512 times 1024, or 524288 bytes.
    for (const Testing::FileInThePlace& c : Testing::filesThatAreNoneOfOurs(512 << 10)) {
        QTemporaryDir dir;
        c.make(dir.filePath(kHash + ".png"));
        ProjectIconCache cache(dir.path());
        CountingFetch fetch{kPng};
        cache.load(kHash, fetch.fetch());
        ASSERT_TRUE(Testing::eventually([&] { return cache.images().contains(kHash); })) << c.what;
        EXPECT_EQ(cache.images().value(kHash), kPng) << c.what;
        EXPECT_EQ(fetch.calls, 1) << c.what;
    }
}
