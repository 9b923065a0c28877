/*
 * Draws a three-state box whose colours ease from one look to the next. State, hover, enabled,
 * style and environment changes all recompute lookForState() and hand it to look_, and paintEvent
 * draws whatever look_ holds at that moment. A click changes nothing here: it emits
 * toggleRequested, and the box moves only when setState is called. colors() and paint() are static
 * and get all they need as arguments, so they work without a checkbox widget.
 */
#include "TolvaUI/Controls/QuietCheckbox.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace ControlPainting;

namespace {

QString accessibleValue(CheckboxState state) {
    switch (state) {
    case CheckboxState::on: return QStringLiteral("1");
    case CheckboxState::off: return QStringLiteral("0");
    case CheckboxState::mixed: return QStringLiteral("mixed");
    }
    return {};
}

}  // namespace

// The style is kept by reference, so it has to outlive the box.
QuietCheckbox::QuietCheckbox(CheckboxState state, const InterfaceStyle& style, QWidget* parent)
    : HoverTracked(parent), state_(state), style_(style), look_(*this) {
    setFixedSize(Style::Checkbox::frame, Style::Checkbox::frame);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleDescription(accessibleValue(state_));
    // A new accent shows at once; state and hover changes ease.
    connect(&style_, &InterfaceStyle::changed, this, [this] { look_.moveTo(lookForState(), std::nullopt); });
    look_.start(lookForState());
}

void QuietCheckbox::setState(CheckboxState state) {
    state_ = state;
    setAccessibleDescription(accessibleValue(state_));
    look_.moveTo(lookForState(), Style::Quiet::hoverDuration);
}

void QuietCheckbox::hoverChanged() { look_.moveTo(lookForState(), Style::Quiet::hoverDuration); }

bool QuietCheckbox::event(QEvent* event) {
    const bool handled = HoverTracked::event(event);
    if (event->type() == QEvent::Polish || event->type() == ViewEnvironment::changeEvent())
        look_.moveTo(lookForState(), std::nullopt);
    return handled;
}

QSize QuietCheckbox::sizeHint() const { return {Style::Checkbox::frame, Style::Checkbox::frame}; }

void QuietCheckbox::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the box and let go outside asks for nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit toggleRequested(state_ != CheckboxState::on);
}

void QuietCheckbox::changeEvent(QEvent* event) {
    // lookForState() drops the hover colours of a disabled box, so a change of the enabled state
    // can change the look.
    if (event->type() == QEvent::EnabledChange) look_.moveTo(lookForState(), Style::Quiet::hoverDuration);
    QWidget::changeEvent(event);
}

QuietLook::Colors QuietCheckbox::lookForState() const {
    return colors(state_, isHovering() && isEnabled(), ViewEnvironment::ink(*this, InkLevel::primary), style_);
}

QuietLook::Colors QuietCheckbox::colors(CheckboxState state, bool hovered, const QColor& ink,
                                        const InterfaceStyle& style) {
    using namespace Style::Checkbox;
    // The mark keeps its own colour at zero opacity, so easing between off and on changes only its
    // alpha; a transparent black would darken it midway.
    if (state == CheckboxState::off)
        return {withOpacity(style.onAccentColor(), 0), withOpacity(ink, hovered ? offHoverFill : offFill),
                withOpacity(ink, hovered ? offHoverBorder : offBorder), 1};
    // On and mixed share these colours; paint() tells them apart by the symbol.
    const QColor accent = style.accentColor();
    return {style.onAccentColor(), hovered ? withOpacity(accent, onHover) : accent, withOpacity(accent, 0), 1};
}

void QuietCheckbox::paint(QPainter& painter, const QRectF& frame, CheckboxState state, const QuietLook::Colors& shown,
                          qreal pixelRatio) {
    using namespace Style::Checkbox;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the square in the frame: a frame of 20 and a mark of 14 would leave 3 on each side.
    // Only the width is measured, so the frame must be square.
    const qreal inset = (frame.width() - mark) / 2.0;
    const QRectF square = frame.adjusted(inset, inset, -inset, -inset);
    fillRounded(painter, square, radius, shown.fill);
    QPainterPath border;
    // Half a pixel in, the 1-wide pen covers the square's outermost pixel instead of straddling
    // its edge. The radius shrinks by the same half, so the curves stay parallel.
    border.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.setPen(QPen(shown.border, 1));
    painter.drawPath(border);
    // The state is the new one while the colours still ease: turned off, the mark goes at once as
    // the fill fades; turned on, it fades in.
    if (state != CheckboxState::off && shown.label.alpha() != 0) {
        const QRectF glyph(square.center() - QPointF(symbol / 2.0, symbol / 2.0), QSizeF(symbol, symbol));
        drawSymbol(painter, state == CheckboxState::on ? QStringLiteral("checkmark") : QStringLiteral("minus"), glyph,
                   shown.label, pixelRatio);
    }
    painter.restore();
}

void QuietCheckbox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // paint() sets no opacity of its own, so the fade of a disabled box is put on the painter
    // here.
    painter.setOpacity(isEnabled() ? 1 : Style::Quiet::disabledOpacity);
    paint(painter, QRectF(rect()), state_, look_.current(), devicePixelRatioF());
}
