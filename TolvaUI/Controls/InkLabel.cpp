#include "TolvaUI/Controls/InkLabel.h"

#include "TolvaUI/Controls/ControlPainting.h"

#include <QEvent>

InkLabel::InkLabel(const QString& text, double opacity, double pointSize, QFont::Weight weight, QWidget* parent)
    : QLabel(text, parent), opacity_(opacity) {
    QFont f = font();
    f.setPointSizeF(pointSize);
    f.setWeight(weight);
    setFont(f);
    setWordWrap(true);
}

bool InkLabel::event(QEvent* event) {
    // Shaded once the surrounding ink is known.
    if (event->type() == QEvent::Polish) {
        QPalette shaded = palette();
        shaded.setColor(QPalette::WindowText,
                        ControlPainting::withOpacity(ControlPainting::primary(*parentWidget()), opacity_));
        setPalette(shaded);
    }
    return QLabel::event(event);
}
