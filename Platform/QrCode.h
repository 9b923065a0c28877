#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace Platform {

// QR symbols drawn as black modules on white, each module a square of pixels, with the
// standard quiet zone of four modules around them.
namespace QrCode {

inline constexpr int modulePixels = 8;
inline constexpr int quietModules = 4;

// The UTF-8 bytes of the text at error-correction level M; none when they don't fit a symbol.
std::optional<QImage> image(const QString& text, int pixelsPerModule = modulePixels);

}  // namespace QrCode

}  // namespace Platform
