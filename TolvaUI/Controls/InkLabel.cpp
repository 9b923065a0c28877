#include "TolvaUI/Controls/InkLabel.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkTint.h"

InkLabel::InkLabel(const QString& text, InkLevel level, double size, QFont::Weight weight, QWidget* parent)
    : QLabel(text, parent) {
    setFont(ControlPainting::designFont(font(), size, weight));
    setWordWrap(true);
    // Most of what labels show comes from outside; a label of markup says so itself.
    setTextFormat(Qt::PlainText);
    InkTint::apply(*this, level);
}
