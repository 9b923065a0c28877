/*
 * Checks that removing a tree takes away the item whatever its kind, and leaves alone what links
 * inside it, or the item itself, point to. Each case builds its item in a fresh folder beside an
 * outside folder with one kept file; afterwards the item must be gone and that file unchanged.
 */
#include "Platform/Files/TreeRemoval.h"

#include "Platform/tests/ByteNames.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Testing;

namespace {

// Does not follow links, so a link whose target is gone still counts as existing.
bool exists(const QByteArray& path) {
    struct stat info{};
    return ::lstat(path.constData(), &info) == 0;
}

// Links to what lies outside the removed item lead to what must stay.
TEST(TreeRemoval, RemovesTheItemAndNothingALinkNames) {
    struct Case {
        const char* what;
        void (*make)(const QByteArray& item, const QByteArray& outside);
    };
    const Case cases[] = {
        {"a folder of names that are not UTF-8, links out and round a loop",
         [](const QByteArray& item, const QByteArray& outside) {
             makeFolder(item);
             // The byte 0xFF occurs in no valid UTF-8, so a removal that turned names into text
             // and back carelessly would miss this folder.
             makeFolder(item + "/sub\xff");
             makeFolder(item + "/sub\xff/deep");
             writeBytes(item + "/sub\xff/deep/file\xfe", "x");
             writeBytes(item + "/top", "x");
             ASSERT_EQ(::symlink(outside.constData(), (item + "/out").constData()), 0);
             ASSERT_EQ(::symlink((outside + "/kept").constData(), (item + "/sub\xff/file-out").constData()), 0);
             // From "deep", ".." leads back to the folder above it, so a removal that followed
             // links would go round.
             ASSERT_EQ(::symlink("..", (item + "/sub\xff/deep/loop").constData()), 0);
         }},
        {"a link to a folder",
         [](const QByteArray& item, const QByteArray& outside) {
             // Here the item is itself the link: the link goes, the folder it names stays.
             ASSERT_EQ(::symlink(outside.constData(), item.constData()), 0);
         }},
        {"a file", [](const QByteArray& item, const QByteArray&) { writeBytes(item, "x"); }},
        {"an empty folder", [](const QByteArray& item, const QByteArray&) { makeFolder(item); }},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        const QByteArray base = folder.path().toUtf8();
        const QByteArray outside = base + "/outside";
        makeFolder(outside);
        writeBytes(outside + "/kept", "kept");
        const QByteArray item = base + "/item";
        c.make(item, outside);

        Platform::removeTree(item);
        EXPECT_FALSE(exists(item)) << c.what;
        // Comparing the content shows that the file was neither removed nor emptied.
        EXPECT_EQ(readBytes(outside + "/kept"), "kept") << c.what;
    }
}

}  // namespace
