/*
 * Paints the accented, rounded card behind a note and gives subclasses a padded column to fill. A
 * subclass adds its widgets through content() and colours them in applyTheme(), which setTheme()
 * runs again when the theme differs from the stored one.
 */
#include "Files/ReviewNotes/CardFrame.h"

#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

CardFrame::CardFrame(const CodeTheme& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
    // applyTheme() is not called here, since a virtual call from this constructor would reach the
    // empty base version; subclasses call it once their widgets exist.
    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(accentWidth + horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void CardFrame::setTheme(const CodeTheme& theme) {
    if (theme == theme_) return;
    theme_ = theme;
    applyTheme();
    update();
}

QColor CardFrame::foreground(double alpha) const {
    QColor color = qColor(theme_.foreground);
    color.setAlphaF(float(alpha));
    return color;
}

QColor CardFrame::accent() { return InterfaceStyle::platformAccentColor(); }

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.setClipPath(shape);
    // The rounded clip is still on here, so the fill and the bar follow the card's corners.
    painter.fillRect(bounds, foreground(theme_.isDark ? darkFill : lightFill));
    painter.fillRect(QRectF(0, 0, accentWidth, height()), accent());
    painter.setClipping(false);
    // Stroked inside the edge.
    painter.setPen(QPen(foreground(borderOpacity), 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half the pen's width keeps the line inside the widget, and the radius drops
    // from 6 to 5.5 to stay concentric.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}
