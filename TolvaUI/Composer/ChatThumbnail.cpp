/*
 * Decodes picture bytes in a background task that holds them itself, whatever the caller does
 * meanwhile.
 */
#include "TolvaUI/Composer/ChatThumbnail.h"

#include "Platform/Async/Background.h"
#include "TolvaUI/Pictures/PictureData.h"

QFuture<QImage> decodeThumbnail(QByteArray data, int maxPixelSize) {
    return Platform::inBackground(
        [data = std::move(data), maxPixelSize] { return PictureData::decodeWithin(data, maxPixelSize); });
}
