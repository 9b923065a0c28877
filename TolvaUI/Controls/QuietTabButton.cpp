/*
 * Draws a tab's label over a faint fill, using two easings. highlight_ is on while the tab is
 * selected or hovered and drives the label's ink and the selected fill; hover_ follows the pointer
 * alone and drives the hover fill. Both get their targets in refresh() and repaint the tab as they
 * move.
 */
#include "TolvaUI/Controls/QuietTabButton.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"

#include <QPainter>

using namespace ControlPainting;
using namespace Style::Quiet;

QuietTabButton::QuietTabButton(const QString& text, QWidget* parent)
    : HoverTracked(parent), highlight_(hoverDuration, *this), hover_(hoverDuration, *this) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuietTabButton::setSymbol(const QString& symbol, int size) {
    symbol_ = symbol;
    symbolSize_ = size;
    update();
}

void QuietTabButton::setSelected(bool selected) {
    selected_ = selected;
    refresh();
}

void QuietTabButton::hoverChanged() { refresh(); }

void QuietTabButton::refresh() {
    highlight_.setTarget(selected_ || isHovering());
    hover_.setTarget(isHovering());
}

QColor QuietTabButton::labelColor() const {
    const Ink ink = ViewEnvironment::ink(*this);
    return QuietTransition::mix(ink.secondary, ink.primary, highlight_.value());
}

QColor QuietTabButton::fillColor() const {
    const QColor primary = ViewEnvironment::ink(*this, InkLevel::primary);
    if (selected_) return withOpacity(primary, tabSelectedFill * highlight_.value());
    // Selection is tested first, so pressing a selected tab leaves its fill as it is.
    if (isDown()) return withOpacity(primary, tabPressedFill);
    return withOpacity(primary, tabHoverFill * hover_.value());
}

QSize QuietTabButton::sizeHint() const {
    const QMargins padding = contentsMargins();
    // A text of 40 by 16 with margins of 8 at the sides and 4 above and below asks for 56 by 24.
    // The text sets the size even when a symbol is drawn.
    return fontMetrics().size(Qt::TextSingleLine, text()).grownBy(padding);
}

void QuietTabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect(), tabRadius, fillColor());
    if (!symbol_.isEmpty()) {
        const QRectF glyph(QRectF(rect()).center() - QPointF(symbolSize_, symbolSize_) / 2,
                           QSizeF(symbolSize_, symbolSize_));
        drawSymbol(painter, symbol_, glyph, labelColor(), devicePixelRatioF());
        return;
    }
    painter.setPen(labelColor());
    painter.drawText(contentsRect(), Qt::AlignCenter, text());
}
