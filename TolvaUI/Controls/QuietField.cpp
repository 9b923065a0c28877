#include "TolvaUI/Controls/QuietField.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

using namespace ControlPainting;
using namespace Style::Quiet;

QuietFieldBackground::QuietFieldBackground(QWidget& field)
    : QObject(&field), field_(field), focus_(QuietTransition::Pace::hover, field) {
    // The field draws no box of its own over ours.
    if (auto* line = qobject_cast<QLineEdit*>(&field)) line->setFrame(false);
    QPalette clear = field.palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(clear);
    field.installEventFilter(this);
    focus_.jump(field.hasFocus());
}

bool QuietFieldBackground::isFocused() const {
    return field_.hasFocus();
}

QColor QuietFieldBackground::fillColor() const {
    const QColor primary = ViewEnvironment::ink(field_, InkLevel::primary);
    return QuietTransition::mix(withOpacity(primary, fieldFill), withOpacity(primary, fieldFocusedFill), focus_.value());
}

QColor QuietFieldBackground::borderColor() const {
    const QColor primary = ViewEnvironment::ink(field_, InkLevel::primary);
    return QuietTransition::mix(withOpacity(primary, fieldBorder),
                                withOpacity(InterfaceStyle::platformAccentColor(), fieldFocusedBorder), focus_.value());
}

bool QuietFieldBackground::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &field_) return false;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        focus_.setTarget(event->type() == QEvent::FocusIn);
    if (event->type() != QEvent::Paint) return false;
    const QRectF bounds(field_.rect());
    {
        QPainter behind(&field_);
        behind.setRenderHint(QPainter::Antialiasing);
        fillRounded(behind, bounds, fieldRadius, fillColor());
    }
    // The field paints itself, then the border goes over it.
    field_.removeEventFilter(this);
    QCoreApplication::sendEvent(&field_, event);
    field_.installEventFilter(this);
    QPainter over(&field_);
    over.setRenderHint(QPainter::Antialiasing);
    QPainterPath border;
    border.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), fieldRadius - 0.5, fieldRadius - 0.5);
    over.setPen(QPen(borderColor(), 1));
    over.drawPath(border);
    return true;
}
