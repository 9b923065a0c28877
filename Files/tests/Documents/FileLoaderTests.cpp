/*
 * Checks what FileLoader decides to show for a file, how much it reads to decide, and when it
 * looks again. Local cases use real files in temporary folders; the others use ServedHost, which
 * records reads and can hold them back, so tests can count them and act in the middle of one.
 * Loading finishes later than construction, so the tests wait on content() or passes(). Copies of
 * remote files are kept by document id, which is how DocumentsModel can remove them when a
 * document closes or changes its target.
 */
#include "Files/Documents/DocumentsModel.h"
#include "Files/Documents/FileLoader.h"
#include "Files/Documents/PreviewCopies.h"
#include "Files/LocalWorkspaceHost.h"
#include "Files/tests/Documents/ServedHost.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/tests/InotifyWatches.h"
#include "TestSupport/Patience.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Waits for the first result of any kind, failures included. If the wait gives up, the content
// still says loading and the caller's comparison of kind or text reports it.
FileContent loaded(FileLoader& loader) {
    Testing::eventually([&] { return loader.content().kind != FileContent::Kind::loading; });
    return loader.content();
}

// A target that carries a machine id counts as remote, which is what makes the loader copy files
// for previews and compare stamps.
const QUuid machine = QUuid::createUuid();

}  // namespace

TEST(FileLoader, WhatAFileOnThisComputerShows) {
    QTemporaryDir folder;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The limit is inclusive: a file of exactly largestText bytes is still text, and one byte more
    // is too large.
    write("limit.txt", QByteArray(FileLoader::largestText, 'a'));
    write("over.txt", QByteArray(FileLoader::largestText + 1, 'a'));
    // The bytes are plain text, so only the name can make this a picture, and the upper-case
    // extension must count too.
    write("photo.PNG", "not even a picture");
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 4 + 1 + 4 = 9 bytes.
    write("blob.dat", QByteArray("head\0tail", 9));
    // A lone E9 byte is not valid UTF-8 but is "é" in Latin-1. The next file holds the same word
    // with C3 A9, the UTF-8 form, so the pair shows which encoding is tried first.
    write("latin.txt", "caf\xe9");
    write("utf8.txt", "caf\xc3\xa9");
    const struct {
        const char* name;
        FileContent::Kind kind;
        // Expected to be filled in for tooLarge alone; the other kinds here leave it at 0.
        qint64 size;
    } cases[] = {
        {"limit.txt", FileContent::Kind::text, 0},
        {"over.txt", FileContent::Kind::tooLarge, FileLoader::largestText + 1},
        {"photo.PNG", FileContent::Kind::quickLook, 0},
        {"blob.dat", FileContent::Kind::quickLook, 0},
        {"latin.txt", FileContent::Kind::text, 0},
        {"missing.txt", FileContent::Kind::unreadable, 0},
    };
    for (const auto& c : cases) {
        FileLoader loader(QUuid::createUuid(), DocumentTarget::file(folder.path(), c.name),
                          std::make_shared<LocalWorkspaceHost>());
        const FileContent content = loaded(loader);
        EXPECT_EQ(content.kind, c.kind) << c.name;
        EXPECT_EQ(content.size, c.size) << c.name;
        // A local file is shown from where it lies, so the path is the file itself and not a copy.
        if (c.kind == FileContent::Kind::quickLook) {
            EXPECT_EQ(content.path, folder.filePath(c.name)) << c.name;
        }
    }
    FileLoader latin(QUuid(), DocumentTarget::file(folder.path(), "latin.txt"), std::make_shared<LocalWorkspaceHost>());
    EXPECT_EQ(loaded(latin).text, (DecodedText{QString::fromUtf8("café"), TextEncoding::latin1}));
    FileLoader utf8(QUuid(), DocumentTarget::file(folder.path(), "utf8.txt"), std::make_shared<LocalWorkspaceHost>());
    EXPECT_EQ(loaded(utf8).text, (DecodedText{QString::fromUtf8("café"), TextEncoding::utf8}));
    // The file exists and was readable just above. Without a host the loader must still settle on
    // a result and not stay at loading.
    FileLoader hostless(QUuid(), DocumentTarget::file(folder.path(), "utf8.txt"), nullptr);
    EXPECT_EQ(loaded(hostless).kind, FileContent::Kind::unreadable);
}

TEST(FileLoader, ReadsNoMoreThanItNeeds) {
    ServedHost host;
    // The host lives on the stack while the loader wants a shared pointer, so the deleter does
    // nothing. The host is declared before the loaders and thus outlives them.
    const auto shared = std::shared_ptr<ServedHost>(&host, [](ServedHost*) {});
    // Serves just the first 64 KiB but reports 50,000,000 bytes, so the verdict has to come from
    // the reported size.
    host.files["/p/huge.log"] = {QByteArray(FileLoader::firstRead, 'x'), 50'000'000, std::nullopt};
    host.files["/p/photo.png"] = {"png", -1, std::nullopt};
    FileLoader log(QUuid(), DocumentTarget::file("/p", "huge.log"), shared);
    EXPECT_EQ(loaded(log).kind, FileContent::Kind::tooLarge);
    EXPECT_EQ(log.content().size, 50'000'000);
    EXPECT_EQ(host.reads, (QList<std::pair<QString, qint64>>{{"/p/huge.log", FileLoader::firstRead}}))
        << "a 50 MB log costs one read of 64 KiB";
    // Forgets the log's read, so that the empty list below speaks for the picture alone.
    host.reads.clear();
    FileLoader picture(QUuid(), DocumentTarget::file("/p", "photo.png"), shared);
    EXPECT_EQ(loaded(picture).kind, FileContent::Kind::quickLook);
    EXPECT_TRUE(host.reads.isEmpty()) << "pictures are shown without being read";
}

TEST(FileLoader, RemoteFilesAreCopiedForPreviewsUnderTheDocumentAndGoWithIt) {
    ServedHost host;
    const auto shared = std::shared_ptr<ServedHost>(&host, [](ServedHost*) {});
    const QByteArray binary("\0\1\2", 3);
    // The same kind of content is quickLook when local, but here it is binary and gets no copy.
    // The clip has identical bytes and is copied, so its name makes the difference.
    host.files["/r/blob.dat"] = {binary, -1, "1"};
    host.files["/r/clip.mp4"] = {binary, -1, "1"};
    // Holds three bytes but reports one more than a copy may have, so it is refused by its
    // reported size.
    host.files["/r/huge.png"] = {"png", FileLoader::largestCopy + 1, "1"};
    Platform::FakeMainExecutor clock;
    const struct {
        const char* path;
        FileContent::Kind kind;
        const char* copy;
    } cases[] = {
        {"blob.dat", FileContent::Kind::binary, nullptr},
        {"clip.mp4", FileContent::Kind::quickLook, "clip.mp4"},
        {"huge.png", FileContent::Kind::tooLarge, nullptr},
    };
    for (const auto& c : cases) {
        const QUuid document = QUuid::createUuid();
        FileLoader loader(document, DocumentTarget::file("/r", c.path, machine), shared, clock);
        EXPECT_EQ(loaded(loader).kind, c.kind) << c.path;
        // A null copy name marks the cases where no copy is expected, and for those the path is
        // not checked.
        if (c.copy) {
            EXPECT_EQ(loader.content().path, PreviewCopies::path(document, c.copy)) << c.path;
        }
    }
    // These three names cannot serve as file names: they would point at the copy's own folder or
    // the one above it. They are replaced by "file", and equal ids on both sides leave the name as
    // the only difference.
    EXPECT_EQ(PreviewCopies::path(QUuid(), ".."), PreviewCopies::path(QUuid(), "file"));
    EXPECT_EQ(PreviewCopies::path(QUuid(), "."), PreviewCopies::path(QUuid(), "file"));
    EXPECT_EQ(PreviewCopies::path(QUuid(), ""), PreviewCopies::path(QUuid(), "file"));

    DocumentsModel documents;
    const OpenDocument clip = documents.open(DocumentTarget::file("/r", "clip.mp4", machine), QUuid::createUuid());
    // The loader must use the document's own id, because closing the document finds the copy by
    // that id.
    FileLoader loader(clip.id, clip.target, shared, clock);
    ASSERT_EQ(loaded(loader).kind, FileContent::Kind::quickLook);
    QFile copy(loader.content().path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), binary);
    EXPECT_TRUE(
        loader.content().path.contains(QStringLiteral("/tolva-preview/") + clip.id.toString(QUuid::WithoutBraces)));
    documents.close(clip.id);
    // Looks at the folder around the copy, so an empty folder left behind would fail too.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(loader.content().path).path())) << "the copy goes with its document";

    // A preview shown another file lets the old copy go at once.
    const QUuid workspace = QUuid::createUuid();
    const OpenDocument preview = documents.preview(DocumentTarget::file("/r", "clip.mp4", machine), workspace);
    FileLoader previewed(preview.id, preview.target, shared, clock);
    ASSERT_EQ(loaded(previewed).kind, FileContent::Kind::quickLook);
    ASSERT_TRUE(QFileInfo::exists(previewed.content().path));
    // The tab keeps its id when it is retargeted, so the id alone would not show that the copy is
    // out of date. The change of target has to remove it.
    EXPECT_EQ(documents.preview(DocumentTarget::file("/r", "blob.dat", machine), workspace).id, preview.id);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(previewed.content().path).path())) << "the copy goes with its target";
}

TEST(FileLoader, UnchangedRemoteFilesAreNotReadAgainAndChangesCoalesce) {
    ServedHost host;
    const auto shared = std::shared_ptr<ServedHost>(&host, [](ServedHost*) {});
    host.files["/r/a.txt"] = {"one", -1, "s1"};
    Platform::FakeMainExecutor clock;
    FileLoader loader(QUuid(), DocumentTarget::file("/r", "a.txt", machine), shared, clock);
    ASSERT_EQ(loaded(loader).text.text, "one");
    // Drops the read of the first pass, so that any entry from here on belongs to the second.
    host.reads.clear();
    loader.changed();
    // Waits for the pass count because the content stays the same and could not show that the pass
    // has ended.
    Testing::eventually([&] { return loader.passes() == 2; });
    EXPECT_TRUE(host.reads.isEmpty()) << "the same stamp, no read";
    host.files["/r/a.txt"] = {"two", -1, "s2"};
    host.holdsReads = true;
    loader.changed();
    // The third pass must be waiting in its read before the next signs arrive; otherwise they
    // might not fall within one pass.
    ASSERT_TRUE(Testing::eventually([&] { return host.held.size() == 1; }));
    for (int i = 0; i < 5; ++i) loader.changed();
    host.release();
    ASSERT_TRUE(Testing::eventually([&] { return loader.content().text.text == "two"; }));
    // The first load, the unchanged look and the held read make three passes. The five signs add
    // one more for a total of 4, where a pass for each would make 8.
    ASSERT_TRUE(Testing::eventually([&] { return loader.passes() == 4; })) << "five signs during a pass, one more pass";
    EXPECT_TRUE(host.held.isEmpty()) << "that pass found the stamp unchanged";
}

TEST(FileLoader, ASaveInTheFilesFolderReadsItAgain) {
    QTemporaryDir folder;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("a.txt", "first");
    FileLoader loader(QUuid(), DocumentTarget::file(folder.path(), "a.txt"), std::make_shared<LocalWorkspaceHost>());
    ASSERT_EQ(loaded(loader).text.text, "first");
    // No call to changed() follows: the loader has to notice the write by itself.
    write("a.txt", "second");
    EXPECT_TRUE(Testing::eventually([&] { return loader.content().text.text == "second"; }));
    // Taken before the other file is written. That write leaves the content of a.txt alone, so
    // only the pass count can show that a change anywhere in the folder starts another look.
    const int passes = loader.passes();
    write("other.txt", "x");
    EXPECT_TRUE(Testing::eventually([&] { return loader.passes() > passes; })) << "another file of the folder";
}

TEST(FileLoader, OnlyTheFilesOwnFolderIsWatchedNotTheFoldersBelowIt) {
    QTemporaryDir folder;
    // Makes twenty folders below the file's own, two in each round. Watching the whole tree would
    // take 21 watches instead of 1.
    for (int i = 0; i < 10; ++i) QDir().mkpath(folder.filePath(QStringLiteral("sub%1/deeper").arg(i)));
    QFile file(folder.filePath("a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Other parts of the process may hold watches already, so only the difference is compared.
    const int before = Testing::inotifyWatches();
    FileLoader loader(QUuid(), DocumentTarget::file(folder.path(), "a.txt"), std::make_shared<LocalWorkspaceHost>());
    // Waits for the load, so that the count is not taken while the loader is still starting.
    loaded(loader);
    EXPECT_EQ(Testing::inotifyWatches() - before, 1);
}
