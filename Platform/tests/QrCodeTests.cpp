/*
 * Draws QR symbols with the real encoder, has the zbarimg program read them back, and probes the
 * capacity limit from both sides.
 */
#include "Platform/QrCode.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What zbarimg reads from the picture, or none when it finds no symbol.
std::optional<QString> decoded(const QImage& image) {
    // The picture goes through a file because zbarimg is given a path; the folder is deleted on
    // return.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("code.png"));
    if (!image.save(path)) return std::nullopt;
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    if (!zbar.waitForFinished(60000) || zbar.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(zbar.readAllStandardOutput()).chopped(1);  // its line feed
}

}  // namespace

TEST(QrCode, ASymbolReadsBackAsItsTextWithSharpModules) {
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg is missing: run scripts/setup";
    // A short link and one of 915 characters (15 + 900), so that a small and a large symbol are
    // both read back.
    const QString texts[] = {
        QStringLiteral("tolva-dev://pair?c=eyJ2IjoxLCJtIjpbXX0"),
        QStringLiteral("tolva://pair?c=") + QString(900, u'A'),
    };
    for (const QString& text : texts) {
        const auto image = Platform::QrCode::image(text);
        ASSERT_TRUE(image) << text.toStdString();
        // A remainder would mean a width that is not a whole number of modules.
        EXPECT_EQ(image->width() % Platform::QrCode::modulePixels, 0);
        EXPECT_EQ(image->width(), image->height());
        // Only black and white: the modules are not smoothed.
        for (int y = 0; y < image->height(); y += 3)
            for (int x = 0; x < image->width(); x += 3) {
                const int level = qGray(image->pixel(x, y));
                ASSERT_TRUE(level == 0 || level == 255);
            }
        // An empty result from decoded() equals no text, so an unreadable symbol fails here too.
        EXPECT_EQ(decoded(*image), text);
    }
}

TEST(QrCode, NothingForTextNoSymbolHolds) {
    EXPECT_FALSE(Platform::QrCode::image(QString()));
    // Level M holds at most 2331 bytes.
    EXPECT_TRUE(Platform::QrCode::image(QString(2331, u'x')));
    // One byte past the limit: a lowercase x takes one byte in UTF-8, so characters and bytes
    // agree.
    EXPECT_FALSE(Platform::QrCode::image(QString(2332, u'x')));
}
