#include "TolvaUI/Composer/ChatThumbnail.h"

#include "Platform/Async/Background.h"

#include <QBuffer>
#include <QImageReader>

QImage thumbnailImage(const QByteArray& data, int maxPixelSize) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Without the size up front a reader would have to decode the whole picture first.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || maxPixelSize <= 0) return {};
    if (size.width() > maxPixelSize || size.height() > maxPixelSize)
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo({1, 1}));
    return reader.read();
}

QFuture<QImage> decodeThumbnail(QByteArray data, int maxPixelSize) {
    return Platform::inBackground([data = std::move(data), maxPixelSize] { return thumbnailImage(data, maxPixelSize); });
}
