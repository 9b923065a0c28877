/*
 * Feeds the same SVG files to each listed place that shows a picture and compares what comes out.
 * Every place is wrapped as a function from a path to an image, so one loop can hold them all to
 * the same rule: a null image for an SVG that only names another file, a blue one for an SVG that
 * draws itself. The widgets decode after they are shown, so their wrappers wait for a signal
 * before taking the image.
 */
#include "Platform/Async/FutureWatch.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/Chat/ChatAttachmentFiles.h"
#include "TolvaUI/Composer/ChatAttachmentPaste.h"
#include "TolvaUI/Composer/ChatAttachmentStrip.h"
#include "TolvaUI/Composer/ChatInlineImages.h"
#include "TolvaUI/Composer/ChatThumbnail.h"
#include "TolvaUI/Pictures/PictureData.h"
#include "TolvaUI/tests/PictureBytes.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// What one place that shows a picture from outside made of the bytes of a file.
using Caller = std::function<QImage(const QString& path)>;

// A file that does not open is recorded as a failure, but the test goes on with empty bytes.
QByteArray contents(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The accessor is passed in because the widgets name theirs differently. The spy is set up before
// show() so that an early signal is not missed. The signal is also needed when decoding yields
// nothing, as the SVGs naming a file come through here and must end in a null image.
template <class Widget>
QImage shownUntilDecoded(Widget& widget, const QImage& (Widget::*image)() const) {
    QSignalSpy decoded(&widget, &Widget::decoded);
    widget.show();
    EXPECT_TRUE(Testing::eventually([&] { return !decoded.isEmpty(); }));
    return (widget.*image)();
}

QImage inTranscript(const QString& path) {
    const QByteArray bytes = contents(path);
    QWidget window;
    // The window owns this, so it goes when the window does. The loader gives the same bytes
    // whichever picture is asked for, through a future that is already fulfilled.
    auto* images = new ChatInlineImages(
        1,
        [bytes](int) {
            auto [future, fulfil] = Platform::promised<std::optional<QByteArray>>();
            fulfil(bytes);
            return future;
        },
        &window);
    ChatInlineImage* image = images->images().front();
    QSignalSpy settled(image, &ChatInlineImage::settled);
    window.show();
    EXPECT_TRUE(Testing::eventually([&] { return !settled.isEmpty(); }));
    return image->thumbnail();
}

QImage inViewer(const QString& path) {
    QWidget parent;
    // Declared after its parent, so it is destroyed first and the parent never deletes an object
    // on the stack.
    ChatImageViewer viewer(contents(path), &parent);
    return shownUntilDecoded(viewer, &ChatImageViewer::image);
}

QImage inComposerStrip(const QString& path) {
    ChatAttachmentThumbnail strip(ChatAttachment::make(QStringLiteral("a.svg"), contents(path)));
    return shownUntilDecoded(strip, &ChatAttachmentThumbnail::thumbnail);
}

QImage droppedOnComposer(const QString& path) {
    // Begins from a file URL, so the reading of dropped files is tested along with the drawing.
    const std::vector<ChatAttachment> read = ChatAttachmentFiles::read({QUrl::fromLocalFile(path)}).attachments;
    EXPECT_EQ(read.size(), 1u);
    if (read.empty()) return {};
    ChatAttachmentThumbnail strip(read.front());
    return shownUntilDecoded(strip, &ChatAttachmentThumbnail::thumbnail);
}

QImage pastedOnComposer(const QString& path) {
    QMimeData data;
    // The SVG is offered under another picture type. The result is then read strictly as PNG, so
    // bytes passed on unconverted would give a null image and fail the blue drawing.
    data.setData(QStringLiteral("image/tiff"), contents(path));
    const auto pasted = ChatAttachmentPaste::pasted(data, QDateTime::currentDateTime());
    return pasted ? QImage::fromData(pasted->front().data, "PNG") : QImage();
}

QImage thumbnail(const QString& path) {
    return Testing::resultOf(decodeThumbnail(contents(path), ThumbnailSize::strip));
}

QImage decoded(const QString& path) { return PictureData::decode(contents(path)); }

}  // namespace

// An SVG from a transcript or a drop draws what it carries and nothing it names: a picture
// elsewhere on disk shows in none of the places that show pictures from outside.
TEST(PictureData, NoCallerDrawsAPictureAnSvgNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString outside = dir.filePath(QStringLiteral("outside.png"));
    {
        // The block closes the file, so the whole picture is on disk before an SVG names it.
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(QSize(40, 40), Qt::red));
    }
    const auto svg = [&](const QString& name, const QString& body) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                           "width=\"40\" height=\"40\">%1</svg>")
                .arg(body)
                .toUtf8());
        return path;
    };
    // Both ways an SVG can name a picture: a plain path in href, and a file URL in xlink:href.
    const QStringList naming = {
        svg(QStringLiteral("href.svg"), QStringLiteral("<image href=\"%1\" width=\"40\" height=\"40\"/>").arg(outside)),
        svg(QStringLiteral("xlink.svg"), QStringLiteral("<image xlink:href=\"%1\" width=\"40\" height=\"40\"/>")
                                             .arg(QUrl::fromLocalFile(outside).toString())),
    };
    // The counterpart that must be drawn. Without it, a place that shows no SVG at all would pass.
    const QString drawn =
        svg(QStringLiteral("drawn.svg"), QStringLiteral("<rect width=\"40\" height=\"40\" fill=\"blue\"/>"));

    const std::pair<const char*, Caller> callers[] = {
        {"the door", decoded},
        {"a thumbnail", thumbnail},
        {"a picture in the transcript", inTranscript},
        {"the picture viewer", inViewer},
        {"the composer's strip", inComposerStrip},
        {"a file dropped on the composer", droppedOnComposer},
        {"a picture pasted on the composer", pastedOnComposer},
    };
    for (const auto& [what, caller] : callers) {
        for (const QString& path : naming)
            EXPECT_TRUE(caller(path).isNull())
                << what << " drew what " << QFileInfo(path).fileName().toStdString() << " names";
        const QImage image = caller(drawn);
        ASSERT_FALSE(image.isNull()) << what << " drew no SVG at all";
        // The places may scale the picture differently, so the middle is worked out from the size
        // each returned.
        EXPECT_EQ(QColor(image.pixel(image.width() / 2, image.height() / 2)), QColor(Qt::blue)) << what;
    }
}
