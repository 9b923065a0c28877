/*
 * Checks how clipboard and drop data become text for a shell: paths are escaped, other text is
 * passed on, and images are saved as PNG files whose paths can be used instead. The data is built
 * in memory by withFiles() and encoded(). The tests that touch the disk work in temporary folders,
 * and pruning is given its own "now", so no test has to wait for a paste to age.
 */
#include "Terminal/Surface/TerminalPasteboard.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

std::unique_ptr<QMimeData> withFiles(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// The picture is the same at each call, so a test can encode it again and compare the bytes with a
// saved file.
QByteArray encoded(const char* format) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(TerminalPasteboardTest, PathsAreEscapedForTheShell) {
    // In the usual form a backslash goes before each character special to the shell, a tab
    // included, and letters such as é stay as they are. In the $'…' form spaces and semicolons
    // stay bare, while the quote, the backslash and control characters are escaped.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("/Users/me/My File (1).txt"), QStringLiteral("/Users/me/My\\ File\\ \\(1\\).txt")},
        {QStringLiteral("a\"b'c`d!e#f$g&h;i|j*k?l[m]n{o}p<q>r\\s\tt"),
         QStringLiteral("a\\\"b\\'c\\`d\\!e\\#f\\$g\\&h\\;i\\|j\\*k\\?l\\[m\\]n\\{o\\}p\\<q\\>r\\\\s\\\tt")},
        {QStringLiteral("plain/é.txt"), QStringLiteral("plain/é.txt")},
        {QString::fromUtf8("a \xcc\x81"
                           "b"),
         QString::fromUtf8("a \xcc\x81"
                           "b")},  // a space with a mark is no space
        // A line feed would end the command line: such names take the $'…' form.
        {QStringLiteral("x\n; rm -rf ~'\\"), QStringLiteral("$'x\\n; rm -rf ~\\'\\\\'")},
        {QStringLiteral("bell\x07"), QStringLiteral("$'bell\\x07'")},
    };
    for (const auto& [path, escaped] : cases)
        EXPECT_EQ(TerminalPasteboard::shellEscaped(path), escaped) << path.toStdString();
    // A space follows the last path too, so whatever is typed next starts a new word.
    EXPECT_EQ(TerminalPasteboard::escapedPathList({QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b c")}),
              QStringLiteral("/tmp/a /tmp/b\\ c "));
    // The closing space is there even without paths.
    EXPECT_EQ(TerminalPasteboard::escapedPathList({}), QStringLiteral(" "));
}

TEST(TerminalPasteboardTest, DroppedFilesTypeTheirPathsElseTheText) {
    const auto files = withFiles({QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b c")});
    EXPECT_EQ(TerminalPasteboard::dropText(*files), QStringLiteral("/tmp/a /tmp/b\\ c "));
    // The same paths as in the drop, but without the closing space.
    EXPECT_EQ(TerminalPasteboard::escapedFilePaths(*files), QStringLiteral("/tmp/a /tmp/b\\ c"));

    QMimeData text;
    text.setText(QStringLiteral("hello world"));
    EXPECT_EQ(TerminalPasteboard::dropText(text), QStringLiteral("hello world"));
    EXPECT_EQ(TerminalPasteboard::pastedFiles(text), std::nullopt);
    EXPECT_EQ(TerminalPasteboard::escapedFilePaths(text), std::nullopt);

    QMimeData web;
    // A URL that isn't a local file doesn't count as a file, so the result is nullopt and not an
    // empty list.
    web.setUrls({QUrl(QStringLiteral("https://example.org/"))});
    EXPECT_EQ(TerminalPasteboard::fileURLs(web), std::nullopt);
    EXPECT_EQ(TerminalPasteboard::dropText(QMimeData()), std::nullopt);
}

TEST(TerminalPasteboardTest, LinkLikeTexts) {
    // Blank text counts as link-like. Outer spaces and letter case are ignored, but a space inside
    // makes it ordinary text, and a scheme alone isn't enough: ftp is refused.
    const std::vector<std::pair<QString, bool>> cases = {
        {QString(), true},
        {QStringLiteral(" \n"), true},
        {QStringLiteral("https://example.org/a b"), false},
        {QStringLiteral("  HTTPS://EXAMPLE.ORG/IMG.PNG \n"), true},
        {QStringLiteral("data:image/png;base64,AAAA"), true},
        {QStringLiteral("file:///tmp/x.png"), true},
        {QStringLiteral("ftp://example.org"), false},
        {QStringLiteral("hello"), false},
    };
    for (const auto& [text, linkLike] : cases)
        EXPECT_EQ(TerminalPasteboard::isLinkLike(text), linkLike) << text.toStdString();
}

TEST(TerminalPasteboardTest, PastedImagesBecomePngFilesInTheirOwnFolders) {
    QTemporaryDir runtime;
    // The pastes are saved below this folder, which keeps them out of the user's real one.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QMimeData png;
    png.setData(QStringLiteral("image/png"), encoded("PNG"));
    png.setText(QStringLiteral("https://example.org/picture.png"));  // copied with its address
    const auto first = TerminalPasteboard::pastedFiles(png);
    const auto second = TerminalPasteboard::pastedFiles(png);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->size(), 1);
    const QFileInfo one(first->front().toLocalFile()), two(second->front().toLocalFile());
    // Pasting the same image twice must not reuse a folder, or the second file could replace the
    // first.
    EXPECT_NE(one.dir(), two.dir());
    EXPECT_TRUE(one.fileName().startsWith(QStringLiteral("paste-")) && one.fileName().endsWith(QStringLiteral(".png")));
    // Cuts off the last part of the path, the paste's own folder: /r/tolva/tolva-paste/x gives
    // /r/tolva/tolva-paste.
    EXPECT_EQ(one.dir().absolutePath().section(QLatin1Char('/'), 0, -2),
              runtime.path() + QStringLiteral("/tolva/tolva-paste"));
    QFile saved(one.filePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), encoded("PNG"));  // byte for byte
    // Qt keeps owner, user, group and others in one hex digit each, from the left. The mask keeps
    // all four and the expected value is 0x7700, so any right for group or others fails.
    EXPECT_EQ(QFile::permissions(runtime.path() + QStringLiteral("/tolva")) & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser | QFileDevice::ExeUser);

    QMimeData jpeg;
    jpeg.setData(QStringLiteral("image/jpeg"), encoded("JPEG"));
    const auto converted = TerminalPasteboard::imagePNGData(jpeg);
    ASSERT_TRUE(converted);
    // These are the first bytes of a PNG file, so the JPEG was really converted and not passed
    // through.
    EXPECT_TRUE(converted->startsWith("\x89PNG"));
    QMimeData broken;
    broken.setData(QStringLiteral("image/jpeg"), "not an image");
    EXPECT_EQ(TerminalPasteboard::imagePNGData(broken), std::nullopt);
    // The variable belongs to the whole process and its folder goes with this test, so later tests
    // mustn't find it.
    qunsetenv("XDG_RUNTIME_DIR");
}

TEST(TerminalPasteboardTest, PruningDropsEntriesOlderThanADay) {
    QTemporaryDir folder;
    const QDateTime now = QDateTime::currentDateTime();
    auto entry = [&](const char* name, int hoursAgo) {
        const QString path = folder.filePath(QLatin1String(name));
        QDir().mkpath(path);
        QFile(path + QStringLiteral("/paste.png")).open(QIODevice::WriteOnly);
        // The time goes on the folder, and only after the file is made, since adding a file renews
        // the folder's modification date. For 25 hours it is now minus 90,000 seconds.
        const qint64 when = now.addSecs(-hoursAgo * 3600).toSecsSinceEpoch();
        const utimbuf times{static_cast<time_t>(when), static_cast<time_t>(when)};
        ::utime(QFile::encodeName(path).constData(), &times);
        return path;
    };
    // One hour on either side of the one-day limit.
    const QString old = entry("OLD", 25), recent = entry("RECENT", 23);
    // Without creation dates (most Linux file systems here), the modification date decides;
    // with them, the freshly made entries stay.
    TerminalPasteboard::pruneOldPastes(folder.path(), now.addSecs(0));
    const bool hasBirthTimes = QFileInfo(old).birthTime().isValid();
    EXPECT_EQ(QFileInfo::exists(old), hasBirthTimes);
    EXPECT_TRUE(QFileInfo::exists(recent));
    // Two days on, the entry is 48 hours old by creation date or 71 by modification date, so it
    // goes whichever one decides.
    TerminalPasteboard::pruneOldPastes(folder.path(), now.addSecs(2 * 86'400));
    EXPECT_FALSE(QFileInfo::exists(recent));
}

}  // namespace
