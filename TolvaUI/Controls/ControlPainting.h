#pragma once

#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// What the kit's controls share when they paint.
namespace ControlPainting {

QColor withOpacity(QColor color, double opacity);
// The font at a size and weight of the design, whose points are the kit's pixels.
QFont designFont(QFont font, double size, QFont::Weight weight = QFont::Normal);
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill);
// The soft shadow of a rounded rectangle, outside it: rings grown a pixel at a time, each with
// an equal share of the colour, stand in for a blur of `blur` pixels.
void softShadow(QPainter& painter, const QRectF& rect, qreal radius, QColor color, int blur);
// A symbol image centred in the rectangle, in the colour.
void drawSymbol(QPainter& painter, const QString& symbol, const QRectF& rect, const QColor& color, qreal pixelRatio);
// A symbol in the colour, in a square of the side (points), for a label to show.
QPixmap symbolPixmap(const QString& symbol, int side, const QColor& color, qreal pixelRatio);

}  // namespace ControlPainting
