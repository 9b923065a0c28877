/*
 * Draws a symbol or a short text on a rounded fill, with colours and scale picked from the on,
 * pressed, hovered and enabled states. Changes of these states go through refresh(), where look_
 * chooses the pace, while a polish or an environment change jumps to the new look. look_ repaints
 * the button as it moves, and paintEvent draws the mix it holds.
 */
#include "TolvaUI/Controls/QuietIconButton.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QPainter>

#include <cmath>

using namespace ControlPainting;

QuietIconButton::QuietIconButton(QString symbol, int side, QWidget* parent)
    : HoverTracked(parent), symbol_(std::move(symbol)), side_(side), look_(*this) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // isDown() has already changed when these signals come, so refresh() reads the new state. They
    // also come when a held press is dragged off the button and back.
    connect(this, &QAbstractButton::pressed, this, &QuietIconButton::refresh);
    connect(this, &QAbstractButton::released, this, &QuietIconButton::refresh);
    look_.start(lookForState());
}

void QuietIconButton::setLabel(const QString& text, const QFont& font, bool underlined) {
    // An empty text brings the symbol back, as paintEvent draws the symbol only without a label.
    label_ = text;
    QFont shown = font;
    shown.setUnderline(underlined);
    // A painter starts with its widget's font, so paintEvent needs no font of its own.
    setFont(shown);
    update();
}

void QuietIconButton::setOn(bool on) {
    isOn_ = on;
    refresh();
}

void QuietIconButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

int QuietIconButton::cornerRadius(int side) {
    // A side of 16 gives round(4.8) = 5; a side of 24 gives round(7.2) = 7, which is capped to 6.
    return std::min(int(std::round(side * Style::Quiet::iconRadiusFactor)), Style::Quiet::iconRadiusCap);
}

QSize QuietIconButton::sizeHint() const { return {side_, side_}; }

QuietLook::Colors QuietIconButton::lookForState() const {
    const Ink ink = ViewEnvironment::ink(*this);
    const QColor accent = InterfaceStyle::platformAccentColor();
    const bool enabled = isEnabled();
    const bool hovered = enabled && isHovering();
    const double scale = isDown() && enabled ? Style::Quiet::pressedScale : 1;
    // On comes before pressed and hovered: while it lasts, hover changes nothing and a press
    // changes only the scale. The border is left invalid in each look, since paintEvent draws
    // none.
    if (isOn_) return {accent, withOpacity(accent, Style::Quiet::iconOnFill), {}, scale};
    if (isDown())
        return {
            hovered ? ink.primary : ink.secondary, withOpacity(ink.primary, Style::Quiet::iconPressedFill), {}, scale};
    if (hovered) return {ink.primary, withOpacity(ink.primary, Style::Quiet::iconHoverFill), {}, scale};
    // The resting fill is the ink at zero opacity, not an empty colour: mix() returns its target
    // at once when either colour is invalid, so the hover fill would not ease.
    return {ink.secondary, withOpacity(ink.primary, 0), {}, scale};
}

void QuietIconButton::hoverChanged() { refresh(); }

bool QuietIconButton::event(QEvent* event) {
    const bool handled = HoverTracked::event(event);
    if (event->type() == QEvent::EnabledChange) refresh();
    // A new ink shows at once.
    if (event->type() == QEvent::Polish || event->type() == ViewEnvironment::changeEvent())
        look_.moveTo(lookForState(), std::nullopt);
    return handled;
}

void QuietIconButton::refresh() { look_.follow(lookForState(), isEnabled() && (isHovering() || isOn_), isDown()); }

void QuietIconButton::paintEvent(QPaintEvent*) {
    const QuietLook::Colors shown = look_.current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : Style::Quiet::disabledOpacity);
    const QPointF centre = QRectF(rect()).center();
    // Moves the centre to the origin, scales and moves back, so the button's middle stays in
    // place.
    painter.translate(centre);
    painter.scale(shown.scale, shown.scale);
    painter.translate(-centre);
    fillRounded(painter, rect(), cornerRadius(side_), shown.fill);
    if (!label_.isEmpty()) {
        painter.setPen(shown.label);
        painter.drawText(rect(), Qt::AlignCenter, label_);
        return;
    }
    const qreal icon = side_ * Style::Quiet::iconGlyphFactor;
    const QRectF glyph(QRectF(rect()).center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon));
    drawSymbol(painter, symbol_, glyph, shown.label, devicePixelRatioF());
}
