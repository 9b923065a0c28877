#include "TolvaUI/Controls/InkLabel.h"

#include "TolvaUI/Controls/ControlPainting.h"

#include <QEvent>

InkLabel::InkLabel(const QString& text, InkLevel level, double size, QFont::Weight weight, QWidget* parent)
    : QLabel(text, parent), level_(level) {
    setFont(ControlPainting::designFont(font(), size, weight));
    setWordWrap(true);
    // Most of what labels show comes from outside; a label of markup says so itself.
    setTextFormat(Qt::PlainText);
}

bool InkLabel::event(QEvent* event) {
    // Shaded once the surrounding ink is known, and again whenever it changes.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange ||
        event->type() == ViewEnvironment::changeEvent())
        shade();
    return QLabel::event(event);
}

void InkLabel::shade() {
    if (!parentWidget()) return;
    QPalette shaded = palette();
    shaded.setColor(QPalette::WindowText, ViewEnvironment::ink(*parentWidget(), level_));
    setPalette(shaded);
}
