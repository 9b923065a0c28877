#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Pictures made for project icons.
namespace ProjectArtworkFinder {

struct Rendered {
    QByteArray light;  // PNG
    QByteArray dark;   // PNG
    int resolution = 0;
};

// The image fitted, centred, into a square of its longer side (at most 128 pixels); the same
// picture for both appearances. None for an image without pixels.
std::optional<Rendered> renderImage(const QImage& image);

}  // namespace ProjectArtworkFinder
