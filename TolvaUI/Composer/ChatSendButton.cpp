/*
 * Paints a round symbol button whose colours are worked out afresh from its state.
 * ChatSendButtonStyle::look turns prominence, enabled and pressed into a label colour, a fill and
 * an opacity; ChatSendButton::look feeds it the live button state and paintEvent draws the result.
 * The button keeps no colour, so a press, a new interface style or a changed view environment
 * needs just a repaint. Clicks are tested against the circle, not the square widget.
 */
#include "TolvaUI/Composer/ChatSendButton.h"

#include "TolvaUI/Composer/ComposerStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QPainter>

namespace Send = ComposerStyle::SendButton;

ChatSendButtonStyle::Look ChatSendButtonStyle::look(const ChatPalette& palette, const InterfaceStyle& style,
                                                    bool isEnabled, bool isPressed) const {
    const double opacity = isPressed ? Send::pressedOpacity : 1;
    // A disabled prominent button drops to the raised fill below. The accent is the theme's own if
    // it has one, else the platform's.
    if (isProminent && isEnabled)
        return {style.onAccentColor(), style.themeAccentColor().value_or(InterfaceStyle::platformAccentColor()),
                opacity};
    return {isEnabled ? palette.text : palette.tertiary, palette.raised, opacity};
}

ChatSendButton::ChatSendButton(QString symbol, double symbolSize, ChatSendButtonStyle style,
                               const InterfaceStyle& interfaceStyle, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), symbolSize_(symbolSize), style_(style),
      interfaceStyle_(interfaceStyle) {
    setFixedSize(Send::side, Send::side);
    setFocusPolicy(Qt::NoFocus);
    connect(&interfaceStyle_, &InterfaceStyle::changed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

ChatSendButtonStyle::Look ChatSendButton::look() const {
    return style_.look(ChatPalette::of(*this), interfaceStyle_, isEnabled(), isDown());
}

QSize ChatSendButton::sizeHint() const { return {Send::side, Send::side}; }

// Measures from the middle of the pixel, hence the 0.5, to the button's centre. With a side of 28
// the limit is 14 × 14 = 196: pixel (0, 0) is off by 13.5 both ways, 364.5 in sum, and misses;
// pixel (0, 13) gives 182.5 and hits.
bool ChatSendButton::hitButton(const QPoint& position) const {
    const QPointF offset = QPointF(position) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    const qreal radius = Send::side / 2.0;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

bool ChatSendButton::event(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent()) update();
    return QAbstractButton::event(event);
}

void ChatSendButton::paintEvent(QPaintEvent*) {
    const ChatSendButtonStyle::Look shown = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shown.opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shown.fill);
    painter.drawEllipse(QRectF(rect()));
    const QRectF glyph(QRectF(rect()).center() - QPointF(symbolSize_ / 2, symbolSize_ / 2),
                       QSizeF(symbolSize_, symbolSize_));
    ControlPainting::drawSymbol(painter, symbol_, glyph, shown.label, devicePixelRatioF());
}
