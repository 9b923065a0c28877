#include "TestSupport/ShapeCorpus.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace ShapeCorpus;

// Every shape of every family, at every size it is made at, fills its size to within the slack,
// the same bytes each time; and no two shapes of a family open as the same file.
TEST(ShapeCorpus, EachShapeFillsItsSizeTheSameWayEachTime) {
    for (const auto* family : {&documents(), &terminalOutputs(), &transcripts()}) {
        std::set<QString> names;
        for (const Shape& shape : *family) {
            EXPECT_TRUE(names.insert(shape.fileName()).second) << shape.fileName().toStdString();
            for (const qsizetype size : sizes(shape)) {
                SCOPED_TRACE((shape.fileName() + u' ' + sizeName(size)).toStdString());
                const QByteArray text = shape.make(size);
                EXPECT_LE(text.size(), size);
                EXPECT_GT(text.size(), size - slack);
                if (size <= 64 * KiB) {
                    EXPECT_EQ(text, shape.make(size));
                }
            }
        }
    }
}

// Each folder, made small, holds as many files as asked beside a few sources, the folder the tab
// opens among them, and a file the filter finds at its full count.
TEST(ShapeCorpus, EachFolderHoldsAsManyFilesAsAskedAndWhatItNames) {
    for (const Folder& folder : folders()) {
        SCOPED_TRACE(folder.name.toStdString());
        QTemporaryDir root;
        folder.make(root.path(), 30);
        QStringList files;
        for (QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        EXPECT_GE(files.size(), 30);
        EXPECT_LE(files.size(), 30 + 4);
        EXPECT_TRUE(QFileInfo(root.filePath(folder.opened)).isDir());
        EXPECT_FALSE(folder.query.isEmpty());
    }
}

// A change has its lines all changed, line for line, and its whole diff, each line of both
// sides with its mark, stays under the 64 MiB a host holds of git's output.
TEST(ShapeCorpus, EachChangeChangesEveryLineWithinTheOutputAHostHolds) {
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.fileName().toStdString());
        const QByteArray before = change.before(change.size), after = change.after(change.size);
        EXPECT_GT(before.size(), change.size - slack);
        EXPECT_GT(after.size(), change.size - slack);
        const QList<QByteArray> old = before.split('\n'), now = after.split('\n');
        ASSERT_EQ(old.size(), now.size());
        // Empty lines pad each side to its size.
        for (qsizetype line = 0; line < old.size(); ++line)
            if (!old[line].isEmpty()) {
                ASSERT_NE(old[line], now[line]) << line;
            }
        EXPECT_LT(before.size() + after.size() + 2 * old.size(), 64 * MiB);
    }
}

// Every bundle makes the file it opens beside files of distinct names, the same bytes each time.
TEST(ShapeCorpus, EachBundleMakesTheFileItOpens) {
    std::set<QString> names;
    for (const Bundle& bundle : bundles()) {
        SCOPED_TRACE(bundle.name.toStdString());
        EXPECT_TRUE(names.insert(bundle.name).second);
        const auto files = bundle.make(3);
        std::set<QString> made;
        for (const auto& [name, bytes] : files) {
            EXPECT_TRUE(made.insert(name).second) << name.toStdString();
            EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
        }
        EXPECT_TRUE(made.contains(bundle.opened));
        EXPECT_EQ(files, bundle.make(3));
    }
}

TEST(ShapeCorpus, SizesRunFromAKibibyteToTheLargest) {
    const Shape& rows = transcripts().front();
    EXPECT_EQ(sizes(documents().front()).front(), KiB);
    EXPECT_EQ(sizes(documents().front()).back(), 8 * MiB);
    EXPECT_EQ(sizes(rows).back(), 64 * MiB);
    // A size of its own: the longest row the daemon hands a chat.
    EXPECT_EQ(sizes(transcripts()[1]).back(), 256 * KiB);
    EXPECT_EQ(rows.make(64 * MiB).count('\n'), 1 << 20);
    EXPECT_EQ(sizeName(2 * MiB), "2M");
    EXPECT_EQ(sizeName(64 * KiB), "64K");
}

}  // namespace
