#include "Files/Documents/QuickLookPreview.h"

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
        EXPECT_EQ(preview.shown(), c.shown) << c.name;
    }
}

TEST(QuickLookPreview, TheSameFileIsShownAfreshOnlyForANewStamp) {
    QTemporaryDir folder;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder.filePath("a.png")));
    ASSERT_TRUE(picture.save(folder.filePath("b.png")));
    QuickLookPreview preview;
    const struct {
        const char* name;
        std::optional<QString> stamp;
        int loads;
    } steps[] = {
        {"a.png", QStringLiteral("1"), 1}, {"a.png", QStringLiteral("1"), 1}, {"a.png", std::nullopt, 2},
        {"a.png", std::nullopt, 2},        {"a.png", QStringLiteral("2"), 3}, {"b.png", QStringLiteral("2"), 4},
    };
    for (const auto& step : steps) {
        preview.update(folder.filePath(step.name), step.stamp);
        EXPECT_EQ(preview.loads(), step.loads) << step.name << " " << step.stamp.value_or("none").toStdString();
    }
}
