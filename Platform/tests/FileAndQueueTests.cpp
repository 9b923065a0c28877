/*
 * Exercises the replacing of files on a real file system and the running of work on a serial
 * queue. The file tests pass their own rename function to see the temporary file just before it
 * takes the target's place, to make that step fail, or to count it. The queue tests follow a
 * result from the worker to a context's thread and through mapped, including producers that end
 * without one.
 */
#include "Platform/Files/AtomicFile.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Async/SerialQueue.h"
#include "Platform/tests/HalfFinished.h"
#include "TestSupport/Patience.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <numeric>
#include <vector>

namespace {

// The marker text keeps a file that can't be opened apart from an empty one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace

TEST(AtomicFile, ReplacesTheFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data.json");
    ASSERT_TRUE(Platform::AtomicFile::write(path, "old"));
    ASSERT_TRUE(Platform::AtomicFile::write(path, "new"));
    EXPECT_EQ(contents(path), "new");
    // Hidden files are listed as well, so a leftover temporary with a dot name would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.json"});
}

TEST(AtomicFile, AFailedRenameLeavesTheOldFileAndNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data.json");
    ASSERT_TRUE(Platform::AtomicFile::write(path, "old"));
    QByteArray seenBeforeRename;
    // Takes the place of the rename: by then the temporary must already hold the new text. errno
    // is set last, since reading the file could change it, and write builds its error from it.
    const auto result = Platform::AtomicFile::write(path, "new", [&](const char* from, const char*, unsigned) {
        seenBeforeRename = contents(QFile::decodeName(from));
        errno = EIO;
        return -1;
    });
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().contains("os error")) << result.error().toStdString();
    EXPECT_EQ(seenBeforeRename, "new");
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.json"});
}

TEST(AtomicFile, AGivenModeIsTheTemporaryFilesModeBeforeTheRename) {
    QTemporaryDir dir;
    const QString path = dir.filePath("secret.json");
    // The text is the same in each round, so a changed mode alone must lead to a new rename. Each
    // mode also differs from that of the file being replaced, so it can't have been copied from
    // there.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0444)}) {
        mode_t seenBeforeRename = 0;
        ASSERT_TRUE(Platform::AtomicFile::write(
            path, "x",
            [&](const char* from, const char* to, unsigned flags) {
                struct stat info{};
                ::stat(from, &info);
                // Drops the file type and keeps the permission bits with setuid, setgid and
                // sticky.
                seenBeforeRename = info.st_mode & 07777;
                // Does the real rename, so that the write completes and the mode can be checked on
                // the final path too.
                return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
            },
            mode));
        EXPECT_EQ(seenBeforeRename, mode);
        struct stat info{};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
}

TEST(AtomicFile, WritesThroughALinkAndNotAtAllWhenNothingChanges) {
    QTemporaryDir dir;
    const QString target = dir.filePath("dotfiles/list"), link = dir.filePath("list");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("dotfiles")));
    ASSERT_TRUE(QFile::link(target, link));  // dangling until the first write
    int renames = 0;
    const auto counted = [&](const char* from, const char* to, unsigned flags) {
        ++renames;
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
    };
    // The first "one" creates the target and the first "two" replaces it. Each repeat finds its
    // text already there and must not rename, which makes 2 in all.
    for (const QByteArray& text : {QByteArray("one"), QByteArray("one"), QByteArray("two"), QByteArray("two")})
        ASSERT_TRUE(Platform::AtomicFile::write(link, text, counted));
    EXPECT_EQ(renames, 2);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(target), "two");
    // Neither the link's folder nor the target's may keep a temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"list"});
    EXPECT_EQ(QDir(dir.filePath("dotfiles")).entryList(QDir::Files | QDir::Hidden), QStringList{"list"});
}

// A FIFO where the file goes, itself or at the end of a link, is no file to replace: the
// write fails and leaves it, and the link, as they are.
TEST(AtomicFile, AFIFOInTheFilesPlaceIsLeftAsItIs) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo"), link = dir.filePath("link");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, link));
    for (const QString& path : {fifo, link}) {
        // Opening a FIFO can block until its other end is opened, so an attempt to read the old
        // text in the plain way would hang here rather than fail.
        EXPECT_FALSE(Platform::AtomicFile::write(path, "x")) << path.toStdString();
        EXPECT_FALSE(Platform::AtomicFile::replace(path, "x", std::nullopt)) << path.toStdString();
        EXPECT_FALSE(Platform::AtomicFile::replace(path, "x", QByteArray("old"))) << path.toStdString();
    }
    struct stat info{};
    // lstat looks at the path itself, without following a link that might have taken the FIFO's
    // place.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"fifo", "link"}));
}

TEST(AtomicFile, AMissingFolderIsAnError) {
    QTemporaryDir dir;
    EXPECT_FALSE(Platform::AtomicFile::write(dir.filePath("none/data.json"), "x"));
}

TEST(SerialQueue, RunsWorkInOrderAwayFromTheCaller) {
    Platform::SerialQueue queue;
    // Needs no lock: the queue runs one piece of work at a time, and the vector is read here only
    // after every result has been waited for.
    std::vector<int> order;
    QList<QFuture<int>> futures;
    for (int i = 0; i < 20; ++i)
        futures.append(queue.run([&order, i] {
            order.push_back(i);
            return i * i;
        }));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(futures[i].result(), i * i);
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    auto done = queue.run([] {});
    done.waitForFinished();
    EXPECT_TRUE(done.isFinished());
}

TEST(WhenFinished, DeliversResultsOnTheContextsThreadAndNotAfterItIsGone) {
    Platform::SerialQueue queue;
    QObject context;
    std::vector<int> results;
    for (int i = 0; i < 50; ++i)
        Platform::whenFinished(queue.run([i] { return i; }), &context, [&](int value) {
            EXPECT_EQ(QThread::currentThread(), context.thread());
            results.push_back(value);
        });
    // The callbacks run on this thread, the context's own, so the wait has to let it handle
    // events.
    ASSERT_TRUE(Testing::eventually([&] { return results.size() == 50; }));

    bool ran = false;
    auto gone = std::make_unique<QObject>();
    auto blocked = queue.run([] { return 1; });
    Platform::whenFinished(blocked, gone.get(), [&](int) { ran = true; });
    // The context goes before this thread has handled any events, so the callback must be dropped
    // even if the work is already done.
    gone.reset();
    blocked.waitForFinished();
    // Gives a delivery that was queued in spite of that the chance to run and be caught.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);

    // A producer that goes away without a result delivers nothing, rather than a result it never made.
    QFuture<int> abandoned;
    {
        // A started QPromise that is destroyed unfinished cancels and finishes its future, which
        // then holds no result.
        QPromise<int> dropped;
        dropped.start();
        abandoned = dropped.future();
    }
    Platform::whenFinished(abandoned, &context, [&](int) { ran = true; });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(Mapped, MapsAResultOnceWhetherItCameBeforeOrAfterOrWhileTheFutureFinished) {
    enum class When { before, whileFinishing, after };
    for (const When when : {When::before, When::whileFinishing, When::after}) {
        SCOPED_TRACE(int(when));
        int calls = 0;
        const auto twice = [&](int value) {
            ++calls;
            return value * 2;
        };
        QFuture<int> result;
        // The result is there but the future isn't finished yet when mapped is called. Handling
        // both the result and the finish would call twice a second time.
        if (when == When::whileFinishing) {
            Testing::HalfFinished producer(21);
            result = Platform::mapped(producer.future(), twice);
            producer.finishTheRest();
        } else {
            auto [future, fulfil] = Platform::promised<int>();
            if (when == When::before) fulfil(21);
            result = Platform::mapped(future, twice);
            if (when == When::after) fulfil(21);
        }
        // No events are handled in between: the mapped future has to be finished as soon as its
        // source is.
        ASSERT_TRUE(result.isFinished());
        EXPECT_EQ(result.result(), 42);
        EXPECT_EQ(calls, 1);
    }
}

TEST(Mapped, AFutureEndedWithoutAResultGivesACanceledOne) {
    for (const bool endedFirst : {true, false}) {
        SCOPED_TRACE(endedFirst);
        bool called = false;
        auto promise = std::make_unique<QPromise<int>>();
        promise->start();
        const QFuture<int> future = promise->future();
        // Destroying the promise ends the future before mapped sees it; in the other round that
        // happens only after mapped is attached.
        if (endedFirst) promise.reset();
        const QFuture<bool> result = Platform::mapped(future, [&](int) { return called = true; });
        // Does nothing if the promise is already gone.
        promise.reset();
        ASSERT_TRUE(result.isFinished());
        EXPECT_TRUE(result.isCanceled());
        EXPECT_FALSE(called);
    }
}
