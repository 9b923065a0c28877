/*
 * Checks which of its displays QuickLookPreview picks for a file and what it takes to get there.
 * Each test writes files into a temporary folder, hands a path to update and polls, since the
 * outcome may come after the call returns. The hostile cases put FIFOs, links, a device and a
 * folder under ordinary names, and count whether a read waited on a pipe. Gallery pictures are
 * saved only when TOLVA_GALLERY_DIR is set.
 */
#include "Files/Documents/QuickLookPreview.h"

#include "Files/Documents/PdfPages.h"

#include "Files/tests/Documents/HostilePictures.h"
#include "TestSupport/Patience.h"
#include "TestSupport/ShapeCorpus.h"
#include "TestSupport/WatchedFifo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A tenth of a second of silence as a real WAV: 8 kHz, mono, 16 bits.
QByteArray silentWav() {
    constexpr quint32 samples = 800;
    QByteArray bytes;
    // WAV numbers are stored low byte first: 8000 is 0x1F40, so in four bytes it becomes 40 1F 00
    // 00.
    auto add = [&](quint32 value, int size) {
        for (int i = 0; i < size; ++i) bytes.append(char((value >> (8 * i)) & 0xff));
    };
    bytes.append("RIFF");
    // The RIFF size leaves out the first eight bytes of the file: 36 bytes of header and 800
    // samples of two bytes give 1636, in a file of 1644.
    add(36 + samples * 2, 4);
    bytes.append("WAVEfmt ");
    // The format block is 16 bytes long: PCM, one channel, 8000 samples a second, 16000 bytes a
    // second, two bytes a sample and 16 bits. The byte rate is the sample rate times two, so these
    // have to change together.
    add(16, 4);
    add(1, 2);
    add(1, 2);
    add(8000, 4);
    add(16000, 4);
    add(2, 2);
    add(16, 2);
    bytes.append("data");
    add(samples * 2, 4);
    bytes.append(QByteArray(samples * 2, '\0'));
    return bytes;
}

}  // namespace

TEST(QuickLookPreview, ShowsWhatItCanAndANoticeForTheRest) {
    QTemporaryDir folder;
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(folder.filePath("photo.png")));
    {
        // Painter and writer end with this scope, painter first, which completes the PDF before a
        // preview reads it.
        QPdfWriter pdf(folder.filePath("paper.pdf"));
        QPainter painter(&pdf);
        painter.drawText(100, 100, "page one");
    }
    for (const char* name : {"song.wav", "notes.xyz", "broken.png"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not what its name says");
    }
    // The same junk bytes give two outcomes: song.wav still counts as media, so its name decides,
    // while broken.png has to decode as an image and gets the notice.
    const struct {
        const char* name;
        QuickLookPreview::Shown shown;
    } cases[] = {
        {"photo.png", QuickLookPreview::Shown::picture}, {"paper.pdf", QuickLookPreview::Shown::pdf},
        {"song.wav", QuickLookPreview::Shown::media},    {"notes.xyz", QuickLookPreview::Shown::notice},
        {"broken.png", QuickLookPreview::Shown::notice},
    };
    for (const auto& c : cases) {
        QuickLookPreview preview;
        preview.update(folder.filePath(c.name), std::nullopt);
        EXPECT_TRUE(Testing::eventually([&] { return preview.shown() != QuickLookPreview::Shown::nothing; }));
        EXPECT_EQ(preview.shown(), c.shown) << c.name;
    }
}

// Painted, and at least that many pages drawn with none still being drawn.
bool drawnInSightOf(PdfPages& pages, int count) {
    // repaint paints at once instead of queuing, so each poll looks at the state after the current
    // scroll position was painted. The check for drawing under way matters after a jump, when
    // pages kept from the old position could already meet the count.
    pages.viewport()->repaint();
    return pages.keptPages() >= count && !pages.isDrawing();
}

// A PDF of many small pages: loaded away from the window, each page measured and drawn only as
// it comes into sight, and only those in sight kept drawn.
TEST(QuickLookPreview, APdfsPagesAreMeasuredAndDrawnOnlyAsTheyComeIntoSight) {
    QTemporaryDir folder;
    const ShapeCorpus::Bundle& many =
        *std::ranges::find(ShapeCorpus::bundles(), QString("many-pages"), &ShapeCorpus::Bundle::name);
    for (const auto& [name, bytes] : many.make(20'000)) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QuickLookPreview preview;
    preview.resize(600, 800);
    static_cast<QWidget&>(preview).show();
    preview.update(folder.filePath(many.opened), std::nullopt);
    ASSERT_TRUE(Testing::eventually([&] { return preview.shown() == QuickLookPreview::Shown::pdf; }));
    auto* pages = preview.findChild<PdfPages*>();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->pageCount(), 20'000);
    // Pages of 300 by 150 points, a screen holding three of them and a bit.
    const auto drawnInSight = [&] { return drawnInSightOf(*pages, 3); };
    ASSERT_TRUE(Testing::eventually(drawnInSight));
    EXPECT_LE(pages->measuredPages(), 4);
    pages->verticalScrollBar()->setValue(pages->verticalScrollBar()->maximum() / 2);
    ASSERT_TRUE(Testing::eventually(drawnInSight));
    pages->verticalScrollBar()->setValue(pages->verticalScrollBar()->maximum());
    ASSERT_TRUE(Testing::eventually(drawnInSight));
    // Three stops, at the top, middle and end, with at most four pages in sight each make twelve
    // measured; drawings of pages left behind are dropped, so four stay the most kept.
    EXPECT_LE(pages->measuredPages(), 12);
    EXPECT_LE(pages->keptPages(), 4);
    if (const QString shots = qEnvironmentVariable("TOLVA_GALLERY_DIR"); !shots.isEmpty()) {
        preview.grab().save(shots + QStringLiteral("/quick-look-many-pages.png"));
        {
            QPdfWriter pdf(folder.filePath("paper.pdf"));
            QPainter painter(&pdf);
            painter.setFont(QFont(painter.font().family(), 14));
            painter.drawText(QRect(600, 600, 8000, 4000), Qt::TextWordWrap,
                             "A paper of one page, its text drawn sharp at the width shown.");
            painter.drawEllipse(QRect(1000, 3000, 6000, 6000));
        }
        preview.update(folder.filePath("paper.pdf"), std::nullopt);
        // The old PdfPages may still be found while the new file loads, so a different pointer is
        // required as well as a page count of one; the old one is only compared, not read.
        ASSERT_TRUE(Testing::eventually([&] {
            auto* paper = preview.findChild<PdfPages*>();
            return paper && paper->pageCount() == 1 && paper != pages && drawnInSightOf(*paper, 1);
        }));
        preview.grab().save(shots + QStringLiteral("/quick-look-paper.png"));
    }
}

// Hostile files named like pictures: nothing blocks the window, and an SVG draws only itself.
TEST(QuickLookPreview, PicturesComeOnlyFromRegularFilesAndAnSvgDrawsNoOtherFile) {
    HostilePictures files;
    Testing::WatchedFifo pdfPipe(files.path("pipe.pdf"));
    ASSERT_TRUE(pdfPipe.isMade());
    {
        QFile huge(files.path("huge.png"));
        // One byte over the limit, made by setting the size alone, so no data of that length has
        // to be written.
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(QuickLookPreview::readLimit + 1));
    }
    QList<std::pair<QString, QuickLookPreview::Shown>> cases;
    for (const QString& name : HostilePictures::refused() + QStringList{"pipe.pdf", "huge.png"})
        cases.push_back({name, QuickLookPreview::Shown::notice});
    // The one SVG that must draw, showing that the others are refused for what they refer to and
    // not for their format.
    cases.push_back({"drawn.svg", QuickLookPreview::Shown::picture});
    for (const auto& [name, shown] : cases) {
        QuickLookPreview preview;
        preview.update(files.path(name), std::nullopt);
        EXPECT_TRUE(Testing::eventually([&] { return preview.shown() != QuickLookPreview::Shown::nothing; }));
        EXPECT_EQ(preview.shown(), shown) << name.toStdString();
        if (const QString shots = qEnvironmentVariable("TOLVA_GALLERY_DIR"); !shots.isEmpty()) {
            preview.resize(320, 200);
            preview.grab().save(shots + QStringLiteral("/quick-look-%1.png").arg(QString(name).replace(u'.', u'-')));
        }
    }
    files.pipe.passed();
    pdfPipe.passed();
    EXPECT_EQ(files.pipe.rescues() + pdfPipe.rescues(), 0) << "a read waited on a FIFO";
}

// Hostile files named like audio or video: the player is handed only a regular file, opened
// beforehand, and never a path it would open itself; the rest show the notice a refused
// picture shows, and nothing waits on the FIFO.
TEST(QuickLookPreview, MediaComesOnlyFromRegularFilesAndThePlayerNeverOpensAPath) {
    QTemporaryDir folder;
    Testing::WatchedFifo pipe(folder.filePath("pipe.mp4"));
    ASSERT_TRUE(pipe.isMade());
    ASSERT_TRUE(QFile::link(folder.filePath("pipe.mp4"), folder.filePath("link.mp3")));
    // /dev/zero never ends, so reading it through to the end would not finish; the link hides a
    // device behind an audio name.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.filePath("zero.wav")));
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.mkv"));
    {
        QFile tone(folder.filePath("tone.wav"));
        ASSERT_TRUE(tone.open(QIODevice::WriteOnly));
        tone.write(silentWav());
    }
    const struct {
        const char* name;
        QuickLookPreview::Shown shown;
    } cases[] = {
        {"pipe.mp4", QuickLookPreview::Shown::notice}, {"link.mp3", QuickLookPreview::Shown::notice},
        {"zero.wav", QuickLookPreview::Shown::notice}, {"folder.mkv", QuickLookPreview::Shown::notice},
        {"tone.wav", QuickLookPreview::Shown::media},
    };
    for (const auto& c : cases) {
        QuickLookPreview preview;
        preview.update(folder.filePath(c.name), std::nullopt);
        EXPECT_TRUE(Testing::eventually([&] { return preview.shown() != QuickLookPreview::Shown::nothing; }));
        EXPECT_EQ(preview.shown(), c.shown) << c.name;
        const auto* player = preview.findChild<QMediaPlayer*>();
        if (c.shown == QuickLookPreview::Shown::media) {
            ASSERT_NE(player, nullptr) << c.name;
            // The source is the bare file name, not a path that could be opened; the data comes
            // from the device checked next.
            EXPECT_EQ(player->source().toString(), QString::fromUtf8(c.name));
            ASSERT_NE(player->sourceDevice(), nullptr) << c.name;
            EXPECT_TRUE(Testing::eventually([&] { return player->mediaStatus() == QMediaPlayer::LoadedMedia; }))
                << c.name << " " << player->errorString().toStdString();
        } else {
            // A refused file must leave no player behind at all, not even an idle one.
            EXPECT_EQ(player, nullptr) << c.name;
        }
        if (const QString shots = qEnvironmentVariable("TOLVA_GALLERY_DIR"); !shots.isEmpty()) {
            preview.resize(320, 200);
            preview.grab().save(shots + QStringLiteral("/quick-look-%1.png").arg(QString(c.name).replace(u'.', u'-')));
        }
    }
    pipe.passed();
    EXPECT_EQ(pipe.rescues(), 0) << "the window waited on a FIFO";
}
