#include "Platform/QrCode.h"

#include <qrencode.h>

#include <memory>

namespace Platform::QrCode {

std::optional<QImage> image(const QString& text, int pixelsPerModule) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || pixelsPerModule <= 0) return std::nullopt;
    // Bytes, not the encoder's own text modes, so the symbol holds exactly these.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> symbol(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!symbol) return std::nullopt;
    const int modules = symbol->width + 2 * quietModules;
    QImage picture(modules * pixelsPerModule, modules * pixelsPerModule, QImage::Format_Grayscale8);
    picture.fill(Qt::white);
    for (int y = 0; y < symbol->width; ++y)
        for (int x = 0; x < symbol->width; ++x) {
            // The lowest bit of each module says whether it is dark.
            if (!(symbol->data[y * symbol->width + x] & 1)) continue;
            const int left = (x + quietModules) * pixelsPerModule;
            const int top = (y + quietModules) * pixelsPerModule;
            for (int row = top; row < top + pixelsPerModule; ++row)
                std::fill_n(picture.scanLine(row) + left, pixelsPerModule, uchar(0));
        }
    return picture;
}

}  // namespace Platform::QrCode
