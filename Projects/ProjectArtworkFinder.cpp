/*
 * Turns a picture of any shape into a square PNG with transparent margins, without enlarging small
 * ones.
 */
#include "Projects/ProjectArtworkFinder.h"

#include <QBuffer>
#include <QPainter>

namespace ProjectArtworkFinder {

namespace {
constexpr int largestSide = 128;
}

std::optional<Rendered> renderImage(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    const int longer = std::max(image.width(), image.height());
    const int side = std::min(longer, largestSide);
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A 256 by 64 image gives a side of 128, is scaled to 128 by 32 and starts 48 pixels down.
        // The painter's block ends before the square is saved.
        const QSize fitted = image.size().scaled(side, side, Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint((side - fitted.width()) / 2, (side - fitted.height()) / 2), fitted), image);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!square.save(&buffer, "PNG")) return std::nullopt;
    // The resolution is the source's longer side, before the limit of 128.
    return Rendered{png, png, longer};
}

}  // namespace ProjectArtworkFinder
