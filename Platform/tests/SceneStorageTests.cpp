/*
 * Checks how a window's stored values reach its JSON file and come back. The tests set values on a
 * storage, move the fake executor's clock by hand, and then look at the file or open a second
 * storage on the same folder and window to see what was really written. A write comes from the
 * delayed flush, from close() or from destruction, and each of these paths is covered. The last
 * tests cover a write that fails and files that hold something else.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/SceneStorage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;
using Platform::SceneStorage;

namespace {

// Written in lowercase here, while the file name expected below is the same id in uppercase
// without braces.
const QUuid window = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));

// Each atomic write renames a new file into place, so a new inode means a new write.
ino_t inode(const QString& path) {
    // Gives 0 for a missing file. The new file exists beside the old one before the rename, so
    // their inode numbers differ.
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

TEST(SceneStorage, ANewInstanceReadsWhatTheLastOneWrote) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Scenes"));
    Platform::FakeMainExecutor executor;
    {
        // The inner scope matters: no time passes on the executor, so it is the destructor that
        // writes these values.
        SceneStorage storage(folder, window, executor);
        EXPECT_EQ(storage.value(QStringLiteral("paneLayouts")), std::nullopt);
        storage.setValue(QStringLiteral("paneLayouts"), QStringLiteral("{}"));
        storage.setValue(QStringLiteral("selectedWorkspaceID"), QStringLiteral("A"));
        // Setting no value removes the key, which the relaunched storage must then report as
        // absent.
        storage.setValue(QStringLiteral("selectedWorkspaceID"), std::nullopt);
        storage.setValue(QStringLiteral("inspectorShown"), QStringLiteral("false"));
    }
    SceneStorage relaunched(folder, window, executor);
    EXPECT_EQ(relaunched.path(), folder + QStringLiteral("/6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B.json"));
    EXPECT_EQ(relaunched.value(QStringLiteral("paneLayouts")), QStringLiteral("{}"));
    EXPECT_EQ(relaunched.value(QStringLiteral("inspectorShown")), QStringLiteral("false"));
    EXPECT_EQ(relaunched.value(QStringLiteral("selectedWorkspaceID")), std::nullopt);
    // Another window keeps its own values.
    EXPECT_EQ(SceneStorage(folder, QUuid::createUuid(), executor).value(QStringLiteral("paneLayouts")), std::nullopt);
}

TEST(SceneStorage, ChangesWithinASecondMakeOneWrite) {
    QTemporaryDir dir;
    Platform::FakeMainExecutor executor;
    SceneStorage storage(dir.path(), window, executor);
    // Ten changes 90 ms apart take 900 ms, and the 100 ms below complete one second since the
    // first change. The delay therefore counts from the first change: if each change restarted it,
    // the last one, made at 810 ms, would put the write off to 1810 ms.
    for (int step = 0; step < 10; ++step) {
        storage.setValue(QStringLiteral("paneLayouts"), QString::number(step));
        executor.advance(90ms);
        ASSERT_FALSE(QFile::exists(storage.path())) << "written at step " << step;
    }
    executor.advance(100ms);
    ASSERT_TRUE(QFile::exists(storage.path()));
    EXPECT_EQ(SceneStorage(dir.path(), window, executor).value(QStringLiteral("paneLayouts")), QStringLiteral("9"));

    const ino_t first = inode(storage.path());
    executor.advance(5s);
    EXPECT_EQ(inode(storage.path()), first) << "rewritten with nothing changed";
    // Setting an equal value must not schedule a write.
    storage.setValue(QStringLiteral("paneLayouts"), QStringLiteral("9"));
    executor.advance(5s);
    EXPECT_EQ(inode(storage.path()), first) << "rewritten for a value it already had";

    storage.setValue(QStringLiteral("paneLayouts"), QStringLiteral("10"));
    // The delay is exact: nothing at 999 ms, a new file at 1000 ms.
    executor.advance(999ms);
    EXPECT_EQ(inode(storage.path()), first);
    executor.advance(1ms);
    EXPECT_NE(inode(storage.path()), first);
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST(SceneStorage, ClosingWritesWhatIsPending) {
    QTemporaryDir dir;
    Platform::FakeMainExecutor executor;
    auto storage = std::make_unique<SceneStorage>(dir.path(), window, executor);
    storage->setValue(QStringLiteral("selectedWorkspaceID"), QStringLiteral("B"));
    // The clock is not advanced, so the value can reach the file through close() alone.
    ASSERT_TRUE(storage->close());
    EXPECT_EQ(SceneStorage(dir.path(), window, executor).value(QStringLiteral("selectedWorkspaceID")),
              QStringLiteral("B"));
    EXPECT_EQ(executor.pendingCount(), 0u) << "the close leaves a flush behind";

    // A closed storage still accepts changes; this one is written when the object is destroyed.
    storage->setValue(QStringLiteral("selectedWorkspaceID"), QStringLiteral("C"));
    storage.reset();
    EXPECT_EQ(SceneStorage(dir.path(), window, executor).value(QStringLiteral("selectedWorkspaceID")),
              QStringLiteral("C"));
    // A flush left in the executor would outlive the storage it belongs to.
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST(SceneStorage, AFailedWriteStaysPending) {
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    writeFile(blocker, "x");
    Platform::FakeMainExecutor executor;
    // The folder's path is taken by a regular file, so the storage cannot create its file below
    // it.
    SceneStorage storage(blocker, window, executor);
    storage.setValue(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_FALSE(storage.close());
    ASSERT_TRUE(QFile::remove(blocker));
    // No value is set again, so this succeeds with the right content only if the failed close kept
    // the change.
    EXPECT_TRUE(storage.close());
    EXPECT_EQ(SceneStorage(blocker, window, executor).value(QStringLiteral("k")), QStringLiteral("v"));
}

TEST(SceneStorage, AFileOfAnyOtherBytesReadsAsEmpty) {
    // Valid JSON is not enough: the root must be an object and its values strings. One value of
    // another type spoils the whole file, so the row with "inspectorShown":true yields no
    // paneLayouts either, though that entry is well formed. The last row is a deeply nested,
    // unclosed array.
    const QByteArray files[] = {
        "",
        "not json",
        "\xff\xfe\x00\x01",
        "[\"paneLayouts\",\"{}\"]",
        "\"text\"",
        "null",
        "{\"paneLayouts\":{}}",
        "{\"paneLayouts\":\"{}\",\"inspectorShown\":true}",
        "{\"paneLayouts\":\"{}\"",
        QByteArray(100000, '['),
    };
    QTemporaryDir dir;
    Platform::FakeMainExecutor executor;
    for (const QByteArray& bytes : files) {
        // The name has to match the path the storage derives from the window's id, or the bytes
        // would not be read.
        writeFile(dir.filePath(QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B.json")), bytes);
        SceneStorage storage(dir.path(), window, executor);
        EXPECT_EQ(storage.value(QStringLiteral("paneLayouts")), std::nullopt) << bytes.left(40).constData();
        // A garbage file is replaced whole at the next write.
        storage.setValue(QStringLiteral("selectedWorkspaceID"), QStringLiteral("D"));
    }
    // The storage of the last round was destroyed at the end of the loop body, which wrote its
    // value over the brackets.
    SceneStorage last(dir.path(), window, executor);
    EXPECT_EQ(last.value(QStringLiteral("selectedWorkspaceID")), QStringLiteral("D"));
}
