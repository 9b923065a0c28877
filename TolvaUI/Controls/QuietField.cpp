/*
 * Paints a field's fill behind it and its border over it, both mixed by one focus value that runs
 * from 0 at rest to 1 when focused. watch() turns focus events into a new target for focus_, which
 * repaints the field as it eases, and the colours are worked out again at each paint. With
 * showsFocus off, nothing here moves the value from 0.
 */
#include "TolvaUI/Controls/QuietField.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

using namespace ControlPainting;
using namespace Style::Quiet;

QuietFieldBackground::QuietFieldBackground(QWidget& field, bool showsFocus)
    : PaintDecorator(field), showsFocus_(showsFocus), focus_(hoverDuration, field) {
    // The field draws no box of its own over ours.
    if (auto* line = qobject_cast<QLineEdit*>(&field)) line->setFrame(false);
    // The field's own ground would cover the fill painted behind it, so its base colour goes
    // clear.
    QPalette clear = field.palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(clear);
    // A field that already has the focus gets no FocusIn to move it, so it starts in the focused
    // look.
    focus_.jump(isFocused());
}

bool QuietFieldBackground::isFocused() const { return showsFocus_ && widget().hasFocus(); }

QColor QuietFieldBackground::fillColor() const {
    const QColor primary = ViewEnvironment::ink(widget(), InkLevel::primary);
    return QuietTransition::mix(withOpacity(primary, fieldFill), withOpacity(primary, fieldFocusedFill),
                                focus_.value());
}

QColor QuietFieldBackground::borderColor() const {
    const QColor primary = ViewEnvironment::ink(widget(), InkLevel::primary);
    return QuietTransition::mix(withOpacity(primary, fieldBorder),
                                withOpacity(InterfaceStyle::platformAccentColor(), fieldFocusedBorder), focus_.value());
}

void QuietFieldBackground::watch(QEvent* event) {
    if (showsFocus_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        focus_.setTarget(event->type() == QEvent::FocusIn);
}

void QuietFieldBackground::paintBehind(QPainter& painter) {
    fillRounded(painter, widget().rect(), fieldRadius, fillColor());
}

void QuietFieldBackground::paintOver(QPainter& painter) {
    QPainterPath border;
    // Drawn on the bare edge, half of the 1-wide pen would fall outside the widget and be clipped;
    // from 0.5 it covers 0 to 1.
    border.addRoundedRect(QRectF(widget().rect()).adjusted(0.5, 0.5, -0.5, -0.5), fieldRadius - 0.5, fieldRadius - 0.5);
    painter.setPen(QPen(borderColor(), 1));
    painter.drawPath(border);
}

FieldClearButton::FieldClearButton(int side, QWidget* parent) : QAbstractButton(parent) {
    // Taking the focus on a click would pull it from the field, and the focused border with it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(tr("Clear"));
    setAccessibleName(tr("Clear"));
    setFixedSize(side, side);
}

void FieldClearButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawSymbol(painter, QStringLiteral("xmark.circle.fill"), rect(), ViewEnvironment::ink(*this, InkLevel::tertiary),
               devicePixelRatioF());
}
