#include "Files/Documents/QuickLookPreview.h"

#include "Files/tests/Documents/HostilePictures.h"
#include "TestSupport/Patience.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(QuickLookPreview, ShowsWhatItCanAndANoticeForTheRest) {
    QTemporaryDir folder;
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(folder.filePath("photo.png")));
    {
        QPdfWriter pdf(folder.filePath("paper.pdf"));
        QPainter painter(&pdf);
        painter.drawText(100, 100, "page one");
    }
    for (const char* name : {"song.wav", "notes.xyz", "broken.png"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not what its name says");
    }
    const struct {
        const char* name;
        QuickLookPreview::Shown shown;
    } cases[] = {
        {"photo.png", QuickLookPreview::Shown::picture},
        {"paper.pdf", QuickLookPreview::Shown::pdf},
        {"song.wav", QuickLookPreview::Shown::media},
        {"notes.xyz", QuickLookPreview::Shown::notice},
        {"broken.png", QuickLookPreview::Shown::notice},
    };
    for (const auto& c : cases) {
        QuickLookPreview preview;
        preview.update(folder.filePath(c.name), std::nullopt);
        EXPECT_TRUE(Testing::eventually([&] { return preview.shown() != QuickLookPreview::Shown::nothing; }));
        EXPECT_EQ(preview.shown(), c.shown) << c.name;
    }
}

// Hostile files named like pictures: nothing blocks the window, and an SVG draws only itself.
TEST(QuickLookPreview, PicturesComeOnlyFromRegularFilesAndAnSvgDrawsNoOtherFile) {
    HostilePictures files;
    Testing::WatchedFifo pdfPipe(files.path("pipe.pdf"));
    ASSERT_TRUE(pdfPipe.isMade());
    {
        QFile huge(files.path("huge.png"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(QuickLookPreview::readLimit + 1));
    }
    QList<std::pair<QString, QuickLookPreview::Shown>> cases;
    for (const QString& name : HostilePictures::refused() + QStringList{"pipe.pdf", "huge.png"})
        cases.push_back({name, QuickLookPreview::Shown::notice});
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
