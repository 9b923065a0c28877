#include "TestSupport/ShapeCorpus.h"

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

// Every folder makes the file it opens beside files of distinct names, the same bytes each time.
TEST(ShapeCorpus, EachFolderMakesTheFileItOpens) {
    std::set<QString> names;
    for (const Folder& folder : folders()) {
        SCOPED_TRACE(folder.name.toStdString());
        EXPECT_TRUE(names.insert(folder.name).second);
        const auto files = folder.make(3);
        std::set<QString> made;
        for (const auto& [name, bytes] : files) {
            EXPECT_TRUE(made.insert(name).second) << name.toStdString();
            EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
        }
        EXPECT_TRUE(made.contains(folder.opened));
        EXPECT_EQ(files, folder.make(3));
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
