/*
 * Painting helpers without state of their own, shared by the controls. Sizes are in points;
 * symbols are rendered at the device's pixel count and then scaled back by the pixel ratio, so
 * they stay sharp.
 */
#include "TolvaUI/Controls/ControlPainting.h"

#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Style.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace ControlPainting {

// Multiplies the colour's own alpha instead of replacing it: 0.5 at an opacity of 0.5 becomes
// 0.25.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QFont designFont(QFont font, double size, QFont::Weight weight) {
    font.setPointSizeF(Style::typePoints(size));
    font.setWeight(weight);
    return font;
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill) {
    if (fill.alpha() == 0) return;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, fill);
}

void softShadow(QPainter& painter, const QRectF& rect, qreal radius, QColor color, int blur) {
    if (blur <= 0 || color.alpha() == 0) return;
    // The fills overlap, so the shares add up towards the rectangle. With a blur of 4 the pixel
    // next to it is covered four times, the outermost once. The inside is filled too, so the
    // control has to be painted over it.
    color.setAlphaF(color.alphaF() / float(blur));
    for (int spread = 1; spread <= blur; ++spread) {
        QPainterPath ring;
        ring.addRoundedRect(rect.adjusted(-spread, -spread, spread, spread), radius + spread, radius + spread);
        painter.fillPath(ring, color);
    }
}

void drawSymbol(QPainter& painter, const QString& symbol, const QRectF& rect, const QColor& color, qreal pixelRatio) {
    // Rounded up so a fractional size isn't cut short: 13 points at a ratio of 1.5 take 20 pixels.
    const QSize pixels(int(std::ceil(rect.width() * pixelRatio)), int(std::ceil(rect.height() * pixelRatio)));
    QImage image = Platform::SymbolImage::render(symbol, pixels, color);
    if (image.isNull()) return;
    image.setDevicePixelRatio(pixelRatio);
    painter.drawImage(rect.topLeft(), image);
}

QPixmap symbolPixmap(const QString& symbol, int side, const QColor& color, qreal pixelRatio) {
    const int pixels = int(std::ceil(side * pixelRatio));
    QPixmap pixmap = QPixmap::fromImage(Platform::SymbolImage::render(symbol, QSize(pixels, pixels), color));
    pixmap.setDevicePixelRatio(pixelRatio);
    return pixmap;
}

}  // namespace ControlPainting
