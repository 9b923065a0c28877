#include "TolvaUI/Controls/QuietIconButton.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QPainter>

#include <cmath>

using namespace ControlPainting;

QuietIconButton::QuietIconButton(QString symbol, int side, QWidget* parent)
    : HoverTracked(parent), symbol_(std::move(symbol)), side_(side) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void QuietIconButton::setOn(bool on) {
    isOn_ = on;
    update();
}

int QuietIconButton::cornerRadius(int side) {
    return std::min(int(std::round(side * Style::Quiet::iconRadiusFactor)), Style::Quiet::iconRadiusCap);
}

QSize QuietIconButton::sizeHint() const {
    return {side_, side_};
}

void QuietIconButton::paintEvent(QPaintEvent*) {
    const Ink ink = ViewEnvironment::ink(*this);
    const QColor& primaryColor = ink.primary;
    const QColor& secondaryColor = ink.secondary;
    const QColor accent = InterfaceStyle::platformAccentColor();
    const bool enabled = isEnabled();
    const bool hovered = enabled && isHovering();
    QColor label;
    QColor fill;
    if (isOn_) {
        label = accent;
        fill = withOpacity(accent, Style::Quiet::iconOnFill);
    } else if (isDown()) {
        label = hovered ? primaryColor : secondaryColor;
        fill = withOpacity(primaryColor, Style::Quiet::iconPressedFill);
    } else if (hovered) {
        label = primaryColor;
        fill = withOpacity(primaryColor, Style::Quiet::iconHoverFill);
    } else {
        label = secondaryColor;
        fill = Qt::transparent;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(enabled ? 1 : Style::Quiet::disabledOpacity);
    if (isDown() && enabled) {
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(Style::Quiet::pressedScale, Style::Quiet::pressedScale);
        painter.translate(-centre);
    }
    fillRounded(painter, rect(), cornerRadius(side_), fill);
    const qreal icon = side_ * Style::Quiet::iconGlyphFactor;
    const QRectF glyph(QRectF(rect()).center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon));
    drawSymbol(painter, symbol_, glyph, label, devicePixelRatioF());
}
