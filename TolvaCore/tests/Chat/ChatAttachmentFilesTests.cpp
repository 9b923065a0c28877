/*
 * Tests how a list of URLs becomes message attachments under a limit per file, a limit on the
 * number of files and a limit on total bytes. read sorts every item into attachments, too large,
 * refused or a count of those left out; fitting applies the same room to attachments already in
 * memory; notice turns the outcome into one sentence. The fixture writes real files into a
 * temporary folder, since sizes, file types, permissions and raw name bytes all come from the file
 * system.
 */
#include "TolvaCore/Chat/ChatAttachmentFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test its own folder, which QTemporaryDir deletes with its contents when the fixture
// is destroyed.
class ChatAttachmentFilesTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    // A file of that size whose bytes cost no disk: a hole, but for a marker at the start.
    QUrl sized(const QString& name, qint64 size) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("start");
        EXPECT_TRUE(file.resize(size));
        return url(name);
    }
    QUrl written(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // QFile buffers this write; the bytes reach the disk when file is destroyed on return,
        // before the caller can use the URL.
        file.write(bytes);
        return url(name);
    }

    QTemporaryDir dir_;
};

// Keeps the order of the attachments, so comparisons check order as well as content.
QStringList names(const std::vector<ChatAttachment>& attachments) {
    QStringList all;
    for (const ChatAttachment& attachment : attachments) all << attachment.name;
    return all;
}

}  // namespace

TEST_F(ChatAttachmentFilesTest, SortsEachItemIntoOneListInTheOrderGiven) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
    // Opening a pipe for reading blocks until a writer appears, so an implementation that opened
    // it before checking its type would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    // The limit is inclusive: a file of exactly sizeLimit bytes is attached, and one byte more is
    // too large.
    const QUrl atLimit = sized("limit.bin", ChatAttachmentFiles::sizeLimit);
    const QUrl overLimit = sized("over.bin", ChatAttachmentFiles::sizeLimit + 1);
    // A 100 GB file would take minutes and all memory to read: it is refused from its size.
    const QUrl huge = sized("huge.iso", qint64(100) * 1000 * 1000 * 1000);
    const QUrl note = written("note.txt", "hello");

    const ChatAttachmentFiles files = ChatAttachmentFiles::read(
        {note, overLimit, url("folder"), QUrl("https://example.com/pictures/cat.png"), atLimit, url("pipe"),
         url("gone.txt"), huge, QUrl::fromLocalFile(path("folder") + "/")});

    EXPECT_EQ(names(files.attachments), QStringList({"note.txt", "limit.bin"}));
    EXPECT_EQ(files.tooLarge, QStringList({"over.bin", "huge.iso"}));
    // Refused items are shown by their last path component, web addresses included. The folder
    // appears twice because it was given twice, the second time with a trailing slash, which must
    // not leave its name empty.
    EXPECT_EQ(files.refused, QStringList({"folder", "cat.png", "pipe", "gone.txt", "folder"}));
    // Stops the test on a wrong count, because the lines below index into the vector.
    ASSERT_EQ(files.attachments.size(), 2u);
    EXPECT_EQ(files.attachments[0].data, "hello");
    EXPECT_EQ(files.attachments[1].data.size(), ChatAttachmentFiles::sizeLimit);
    EXPECT_TRUE(files.attachments[1].data.startsWith("start"));
    EXPECT_NE(files.attachments[0].id, files.attachments[1].id);
    EXPECT_TRUE(ChatAttachmentFiles::read({}).attachments.empty());
}

TEST_F(ChatAttachmentFilesTest, SameNamesFromTwoFoldersGiveTwoAttachmentsAndBytesStayAsTheyAre) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("a"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("b"));
    // The length is passed explicitly because the data contains a zero byte, which would otherwise
    // end it after 8 of its 10 bytes.
    const QByteArray binary("\x89PNG\r\n\x1a\n\0\xff", 10);
    const ChatAttachmentFiles files =
        ChatAttachmentFiles::read({written("a/x.png", binary), written("b/x.png", "two")});
    ASSERT_EQ(files.attachments.size(), 2u);
    EXPECT_EQ(names(files.attachments), QStringList({"x.png", "x.png"}));
    EXPECT_EQ(files.attachments[0].data, binary);
    EXPECT_EQ(files.attachments[1].data, "two");
}

// A message takes so many files and bytes in all: what does not fit is counted, not read, and
// a file too large for the bytes left gives way to a smaller one after it.
TEST_F(ChatAttachmentFilesTest, AMessageTakesFilesUpToItsRoomAndCountsTheRestUnread) {
    // Five of 19 MiB leave 5 MiB.
    const qint64 part = 19 * 1024 * 1024;
    QList<QUrl> many;
    for (int i = 0; i < 5; ++i) many << sized(QStringLiteral("big%1.bin").arg(i), part);
    // The 10 MiB file is below the limit per file but above the 5 MiB left, so it is counted as
    // left out; the small file after it still fits.
    many << sized("too-big-for-what-is-left.bin", 10 * 1024 * 1024) << written("small.txt", "fits");
    for (int i = 0; i < ChatAttachmentFiles::countLimit; ++i) many << written(QStringLiteral("n%1.txt").arg(i), "n");
    // If this last file were opened, it would fail and land in refused, which must stay empty.
    ASSERT_EQ(::chmod(QFile::encodeName(path("n99.txt")).constData(), 0), 0) << "unreadable, and never opened";

    const ChatAttachmentFiles files = ChatAttachmentFiles::read(many);
    ASSERT_EQ(int(files.attachments.size()), ChatAttachmentFiles::countLimit);
    EXPECT_EQ(files.attachments[5].name, "small.txt");
    // Five big files and small.txt take 6 of the 100 places, leaving 94 for n0 to n93, hence 100 -
    // 7.
    EXPECT_EQ(files.attachments.back().name, QStringLiteral("n%1.txt").arg(ChatAttachmentFiles::countLimit - 7));
    // One file lacked bytes, and the six from n94 to n99 lacked a place.
    EXPECT_EQ(files.leftOut, 1 + 6);
    EXPECT_TRUE(files.refused.isEmpty());
    EXPECT_EQ(files.notice(), "7 files not attached: a message takes at most 100 files, 100 MB in all");

    // Beside what a message holds already.
    std::vector<ChatAttachment> held(ChatAttachmentFiles::countLimit - 1, ChatAttachment::make("x", "x"));
    const ChatAttachmentFiles one = ChatAttachmentFiles::read({written("a.txt", "a"), written("b.txt", "b")},
                                                              ChatAttachmentFiles::Room::beside(held));
    EXPECT_EQ(names(one.attachments), QStringList({"a.txt"}));
    EXPECT_EQ(one.notice(), "1 file not attached: a message takes at most 100 files, 100 MB in all");
    const ChatAttachmentFiles pasted =
        ChatAttachmentFiles::fitting({ChatAttachment::make("p.png", "p"), ChatAttachment::make("q.png", "q")},
                                     ChatAttachmentFiles::Room::beside(held));
    EXPECT_EQ(names(pasted.attachments), QStringList({"p.png"}));
    EXPECT_EQ(pasted.leftOut, 1);
}

TEST(ChatAttachmentFiles, NoticeNamesTheTooLargeFilesFirstThenTheRefusedOnes) {
    struct Case {
        QStringList tooLarge, refused;
        int leftOut;
        QString notice;
    };
    // Only one reason is reported at a time: too large hides refused, and refused hides the
    // left-out count. With nothing to report, the notice is empty.
    const Case cases[] = {
        {{}, {}, 0, ""},
        {{"a.iso", "b.iso"}, {"folder"}, 3, "Too large to send (over 20 MB): a.iso, b.iso"},
        {{}, {"folder", "cat.png"}, 3, "Can't attach (only files on this computer): folder, cat.png"},
        {{}, {}, 2, "2 files not attached: a message takes at most 100 files, 100 MB in all"},
    };
    for (const Case& c : cases) {
        ChatAttachmentFiles files;
        files.tooLarge = c.tooLarge;
        files.refused = c.refused;
        files.leftOut = c.leftOut;
        EXPECT_EQ(files.notice(), c.notice) << c.tooLarge.join(',').toStdString();
    }
}

TEST(ChatAttachmentFiles, TellsPicturesByTheirExtension) {
    // Case does not matter, and the extension is taken from the last path component: "dir.png/k"
    // has none, and neither has "j.".
    const std::pair<const char*, bool> cases[] = {
        {"a.png", true},
        {"b.JPG", true},
        {"c.jpeg", true},
        {"d.heic", true},
        {"e.gif", true},
        {"f.tiff", true},
        {"g.tif", true},
        {"h.pdf", false},
        {"i.txt", false},
        {"Makefile", false},
        {"j.", false},
        {"dir.png/k", false},
        {"l.unknownextension", false},
        {"archive.tar.gz", false},
    };
    for (const auto& [name, image] : cases) EXPECT_EQ(isImageFile(name), image) << name;
}

// A file named by bytes that are not UTF-8 is read by those bytes, shown and sent with
// replacement marks in their place, and the files after it are read too.
TEST_F(ChatAttachmentFilesTest, ANameThatIsNotUTF8IsReadByItsBytes) {
    const QByteArray odd = QFile::encodeName(dir_.path()) + "/caf\xe9.txt";
    // Uses the system call because QFile takes its name as a QString, which cannot carry the lone
    // byte 0xE9 through the UTF-8 encoding.
    const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "latin", 5), 5);
    ::close(fd);
    // Percent-encoding carries that byte through the URL as %E9; slashes are exempted so that the
    // path keeps its structure.
    const ChatAttachmentFiles files = ChatAttachmentFiles::read(
        {QUrl::fromEncoded("file://" + odd.toPercentEncoding("/")), written("after.txt", "after")});
    EXPECT_TRUE(files.refused.isEmpty()) << files.refused.join(", ").toStdString();
    ASSERT_EQ(files.attachments.size(), 2u);
    EXPECT_EQ(names(files.attachments), QStringList({QStringLiteral("caf\uFFFD.txt"), "after.txt"}));
    EXPECT_EQ(files.attachments[0].data, "latin");
    EXPECT_EQ(files.attachments[1].data, "after");
}
