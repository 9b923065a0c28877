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

QuietCheckbox::QuietCheckbox(CheckboxState state, const InterfaceStyle& style, QWidget* parent)
    : HoverTracked(parent), state_(state), style_(style) {
    setFixedSize(Style::Checkbox::frame, Style::Checkbox::frame);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleDescription(accessibleValue(state_));
    connect(&style_, &InterfaceStyle::changed, this, qOverload<>(&QWidget::update));
}

void QuietCheckbox::setState(CheckboxState state) {
    state_ = state;
    setAccessibleDescription(accessibleValue(state_));
    update();
}

QSize QuietCheckbox::sizeHint() const {
    return {Style::Checkbox::frame, Style::Checkbox::frame};
}

void QuietCheckbox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit toggleRequested(state_ != CheckboxState::on);
}

void QuietCheckbox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

void QuietCheckbox::paintEvent(QPaintEvent*) {
    using namespace Style::Checkbox;
    const bool hovered = isHovering() && isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : Style::Quiet::disabledOpacity);
    const qreal inset = (frame - mark) / 2.0;
    const QRectF square = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (state_ == CheckboxState::off) {
        const QColor ink = ViewEnvironment::ink(*this, InkLevel::primary);
        fillRounded(painter, square, radius, withOpacity(ink, hovered ? offHoverFill : offFill));
        QPainterPath border;
        border.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        painter.setPen(QPen(withOpacity(ink, hovered ? offHoverBorder : offBorder), 1));
        painter.drawPath(border);
        return;
    }
    const QColor accent = style_.accentColor();
    fillRounded(painter, square, radius, hovered ? withOpacity(accent, onHover) : accent);
    const QRectF glyph(square.center() - QPointF(symbol / 2.0, symbol / 2.0), QSizeF(symbol, symbol));
    drawSymbol(painter, state_ == CheckboxState::on ? QStringLiteral("checkmark") : QStringLiteral("minus"), glyph,
               style_.onAccentColor(), devicePixelRatioF());
}
