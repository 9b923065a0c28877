#include "Platform/Async/FutureWatch.h"
#include "TolvaUI/Composer/ChatInlineImages.h"
#include "TolvaUI/tests/ThemedWindow.h"
#include "TolvaUI/tests/PictureBytes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

namespace {

QByteArray png(int width, int height, QColor color = QColor(200, 120, 40)) {
    return pngBytes(QSize(width, height), color, QImage::Format_RGB32);
}

// Pictures by position, answered at once or held back until the test answers them.
class PictureSource {
public:
    std::map<int, std::optional<QByteArray>> pictures;
    QList<int> asked;
    std::map<int, std::function<void(std::optional<QByteArray>)>> held;
    bool holding = false;

    // The returned function keeps a pointer to this source, so the source must outlive the
    // pictures that use it. The fixture declares source_ before window_ for that reason: members
    // are destroyed in reverse order.
    ChatInlineImages::Load load() {
        return [this](int index) {
            asked << index;
            auto [future, fulfil] = Platform::promised<std::optional<QByteArray>>();
            // While holding, the promise is parked under its index and the load stays pending.
            // Otherwise it is fulfilled before the future is returned, with an index missing from
            // the map answered as no picture.
            if (holding)
                held[index] = fulfil;
            else
                fulfil(pictures.count(index) ? pictures[index] : std::nullopt);
            return future;
        };
    }
};

class ChatInlineImagesTest : public ::testing::Test {
protected:
    ChatInlineImages& show(int count) {
        applyBuiltInPaneTheme(window_, "Default Dark");
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(12, 12, 12, 12);
        images_ = new ChatInlineImages(count, source_.load());
        layout->addWidget(images_);
        window_.resize(760, 150);
        window_.show();
        return *images_;
    }
    // Waits until every thumbnail has loaded and decoded, or failed.
    void settle() {
        // Only images still showing the download symbol are waited for. One that has already
        // settled will not signal again, and waiting for it would run into the timeout.
        for (ChatInlineImage* image : images_->images())
            if (image->symbol() == "photo.badge.arrow.down") {
                QSignalSpy settled(image, &ChatInlineImage::settled);
                ASSERT_TRUE(settled.wait(30000));
            }
        QApplication::processEvents();
    }

    PictureSource source_;
    QWidget window_;
    ChatInlineImages* images_ = nullptr;
};

}  // namespace

TEST_F(ChatInlineImagesTest, ShowsTheFirstFourAndCountsTheRest) {
    struct Case {
        int count;
        int shown;
        const char* more;
    };
    // Four pictures are shown at most, so 7 leaves 7 - 4 = 3 for the label, while exactly 4 leaves
    // it empty.
    for (const Case c : {Case{0, 0, ""}, Case{4, 4, ""}, Case{7, 4, "+3"}}) {
        PictureSource source;
        ChatInlineImages images(c.count, source.load());
        images.show();
        EXPECT_EQ(images.images().size(), c.shown) << c.count;
        EXPECT_EQ(images.moreText(), c.more) << c.count;
        QList<int> expected;
        for (int index = 0; index < c.shown; ++index) expected << index;
        EXPECT_EQ(source.asked, expected) << "only the shown pictures are fetched";
    }
}

// The first thumbnail, 320 by 160, is drawn at half size, 160 by 80. Half of the second would be
// 40 by 160, which is too tall for the 120 pixel limit, so it shrinks by 0.75 to 30 by 120.
TEST_F(ChatInlineImagesTest, DrawsPicturesAtHalfTheirThumbnailInsideTheFrame) {
    source_.pictures = {{0, png(1000, 500)}, {1, png(200, 800)}, {2, std::nullopt}, {3, "no picture"}};
    show(5);
    settle();
    const auto images = images_->images();
    EXPECT_EQ(images[0]->thumbnail().size(), QSize(320, 160));
    EXPECT_EQ(images[0]->size(), QSize(160, 80));
    EXPECT_EQ(images[1]->thumbnail().size(), QSize(80, 320));
    EXPECT_EQ(images[1]->size(), QSize(30, 120));
    // One load gave nothing and the other gave bytes that are no picture; both end with the same
    // symbol and size, and differ only when clicked.
    for (ChatInlineImage* failed : {images[2], images[3]}) {
        EXPECT_EQ(failed->symbol(), "photo");
        EXPECT_TRUE(failed->hasFailed());
        EXPECT_EQ(failed->size(), QSize(64, 64));
    }
    EXPECT_EQ(images_->moreText(), "+1");
    const QString folder = qEnvironmentVariable("TOLVA_GALLERY_DIR", QDir::tempPath());
    EXPECT_TRUE(window_.grab().save(QDir(folder).filePath("chat inline images.png")));

    // Nothing came back for the third: a click does nothing. The fourth's bytes are there.
    QTest::mouseClick(images[2], Qt::LeftButton);
    EXPECT_FALSE(images_->viewer());
    QTest::mouseClick(images[3], Qt::LeftButton);
    ASSERT_TRUE(images_->viewer());
    QSignalSpy decoded(images_->viewer(), &ChatImageViewer::decoded);
    ASSERT_TRUE(decoded.wait(30000));
    EXPECT_TRUE(images_->viewer()->image().isNull()) << "the progress indicator stays until Done";
    images_->viewer()->findChild<QDialogButtonBox*>()->buttons().first()->click();
    // Closing finishes in the event loop, so pending events must run before the viewer is seen to
    // be gone.
    QApplication::processEvents();
    EXPECT_FALSE(images_->viewer());
}

TEST_F(ChatInlineImagesTest, ALoadStillRunningShowsTheDownloadSymbolAndIgnoresClicks) {
    source_.holding = true;
    show(1);
    ChatInlineImage* image = images_->images().first();
    EXPECT_EQ(image->symbol(), "photo.badge.arrow.down");
    EXPECT_EQ(image->size(), QSize(64, 64));
    QTest::mouseClick(image, Qt::LeftButton);
    EXPECT_FALSE(images_->viewer());
    // Showing an image is what could start a load, so this would reveal a second request while the
    // first is pending.
    image->hide();
    image->show();
    EXPECT_EQ(source_.asked, QList<int>({0})) << "one load at a time";

    QSignalSpy settled(image, &ChatInlineImage::settled);
    source_.held[0](png(64, 48));
    ASSERT_TRUE(settled.wait(30000));
    image->hide();
    image->show();
    EXPECT_EQ(source_.asked, QList<int>({0})) << "a loaded thumbnail is not fetched again";
}

TEST_F(ChatInlineImagesTest, ALoadWhoseProducerWentAwayCountsAsNothing) {
    source_.holding = true;
    show(1);
    ChatInlineImage* image = images_->images().first();
    QSignalSpy settled(image, &ChatInlineImage::settled);
    source_.held.clear();  // the promise goes unfulfilled: its future is cancelled
    // A cancelled future must still settle the image, or it would show the download symbol for
    // good.
    ASSERT_TRUE(settled.wait(30000));
    EXPECT_EQ(image->symbol(), "photo");
    QTest::mouseClick(image, Qt::LeftButton);
    EXPECT_FALSE(images_->viewer());
}

TEST_F(ChatInlineImagesTest, AClickOpensTheViewerOnThatPictureAndDoneClosesIt) {
    source_.pictures = {{0, png(300, 200)}, {1, png(3000, 1500, Qt::darkGreen)}};
    show(2);
    settle();
    const auto before = images_->images()[1]->thumbnail();
    QTest::mouseClick(images_->images()[1], Qt::LeftButton);
    ChatImageViewer* viewer = images_->viewer();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->windowModality(), Qt::WindowModal);
    // These are the smallest sizes allowed; the size check after them pins the one it opens with.
    EXPECT_GE(viewer->width(), 480);
    EXPECT_GE(viewer->height(), 360);
    EXPECT_EQ(viewer->size(), QSize(900, 700));
    QSignalSpy decoded(viewer, &ChatImageViewer::decoded);
    ASSERT_TRUE(decoded.wait(30000));
    // 3000 by 1500 is scaled by 0.8, and the width also tells this picture from the 300 by 200
    // one.
    EXPECT_EQ(viewer->image().size(), QSize(2400, 1200)) << "the second picture, at most 2400 pixels";
    const QString folder = qEnvironmentVariable("TOLVA_GALLERY_DIR", QDir::tempPath());
    EXPECT_TRUE(viewer->grab().save(QDir(folder).filePath("chat image viewer.png")));

    auto* done = qobject_cast<QPushButton*>(viewer->findChild<QDialogButtonBox*>()->buttons().first());
    ASSERT_TRUE(done);
    EXPECT_EQ(done->text(), "Done");
    EXPECT_TRUE(done->isDefault());
    done->click();
    QApplication::processEvents();
    EXPECT_FALSE(images_->viewer());
    EXPECT_EQ(images_->images()[1]->thumbnail(), before);
    // One request for each picture: the viewer works from the bytes already loaded and does not
    // ask again.
    EXPECT_EQ(source_.asked, QList<int>({0, 1}));
}
