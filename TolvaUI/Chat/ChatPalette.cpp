/*
 * Derives the chat's colours from a single base, the window theme's foreground or else the system
 * text colour, varying only the opacity. of finds the base for a widget and make builds the
 * palette anew on each call, so callers must ask again after a theme change.
 */
#include "TolvaUI/Chat/ChatPalette.h"

#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

QColor at(QColor color, double opacity) {
    // Replaces the base colour's own alpha instead of multiplying it.
    color.setAlphaF(float(opacity));
    return color;
}

}  // namespace

ChatPalette ChatPalette::make(const std::optional<WindowTheme>& theme, const QColor& systemText) {
    namespace Opacity = ChatStyle::Opacity;
    const QColor base = theme ? theme->foreground : systemText;
    return {at(base, Opacity::text),    at(base, Opacity::secondary),  at(base, Opacity::tertiary),
            at(base, Opacity::surface), at(base, Opacity::raised),     at(base, Opacity::border),
            at(base, Opacity::field),   at(base, Opacity::fieldBorder)};
}

ChatPalette ChatPalette::of(const QWidget& widget) {
    return make(ViewEnvironment::windowTheme(widget), QApplication::palette().color(QPalette::WindowText));
}

void ChatPalette::paintBox(QPainter& painter, const QRectF& rect, double cornerRadius, double borderWidth) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so a border of 2 needs an inset of 1 to stay within rect.
    const qreal inset = borderWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
    painter.fillPath(shape, surface);
    painter.setPen(QPen(border, borderWidth));
    painter.drawPath(shape);
    painter.restore();
}
