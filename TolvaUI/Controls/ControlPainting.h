#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// What the kit's controls share when they paint.
namespace ControlPainting {

// The surrounding view's primary text colour.
QColor primary(const QWidget& widget);
QColor withOpacity(QColor color, double opacity);
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill);
// A symbol image centred in the rectangle, in the colour.
void drawSymbol(QPainter& painter, const QString& symbol, const QRectF& rect, const QColor& color, qreal pixelRatio);

}  // namespace ControlPainting
