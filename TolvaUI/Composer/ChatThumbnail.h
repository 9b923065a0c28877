#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>

// Small bitmaps of picture bytes for the composer and the transcript, decoded off the main
// thread by the pictures' one door: straight at the size asked for (at most maxPixelSize on the
// longer side, never enlarged), with the picture's orientation applied. A null image for bytes
// that are no picture, whose size the format does not tell before decoding, or an SVG that names
// anything outside itself.
QFuture<QImage> decodeThumbnail(QByteArray data, int maxPixelSize);

namespace ThumbnailSize {
inline constexpr int strip = 168;
inline constexpr int inlineImage = 320;
inline constexpr int viewer = 2400;
}  // namespace ThumbnailSize
