/*
 * Draws a button by hand and adds Return to the keys that press it. Painting works inwards from
 * both ends: the symbol takes the left, the hint the right, and the title is cut to what remains
 * between them. The lit ground is a static function because BranchRowDelegate paints its focused
 * row with it too.
 */
#include "Files/GitDialogs/ActionRow.h"

#include "Files/GitDialogs/GitDialogStyle.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

ActionRow::ActionRow(const QString& title, QString systemImage, std::optional<QString> shortcut, QWidget* parent)
    : HoverTracked<QAbstractButton>(parent), systemImage_(std::move(systemImage)), shortcut_(std::move(shortcut)) {
    setText(title);
    setFont(ControlPainting::designFont(font(), GitDialogStyle::callout));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    setCursor(Qt::ArrowCursor);
}

QSize ActionRow::sizeHint() const {
    // As wide as its column lets it be: the title is cut, never the row.
    return {height, height};
}

// Saving and restoring keeps the antialiasing set here from leaking into the caller's later
// drawing, which matters for a painter shared by a whole list. The caller's opacity still applies.
void ActionRow::paintLit(QPainter& painter, const QRect& rect, const QColor& primary) {
    QColor fill = primary;
    fill.setAlphaF(float(GitDialogStyle::actionRowHover));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), GitDialogStyle::panelRadius, GitDialogStyle::panelRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, fill);
    painter.restore();
}

void ActionRow::keyPressEvent(QKeyEvent* event) {
    // Return presses a row as it does a list's row beside it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The base class already handles Space. Returning without calling it leaves the event
        // accepted, so Return doesn't travel on to the dialog, and click does nothing on a
        // disabled button.
        click();
        return;
    }
    HoverTracked<QAbstractButton>::keyPressEvent(event);
}

void ActionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : GitDialogStyle::disabledRowOpacity);
    const Ink ink = ViewEnvironment::ink(*this);
    if ((isHovering() || hasFocus()) && isEnabled()) paintLit(painter, rect(), ink.primary);
    const int padding = GitDialogStyle::rowSpacing;
    const int side = GitDialogStyle::iconSize;
    const double ratio = devicePixelRatioF();
    // Rendered in device pixels and then tagged with the ratio, so it stays sharp: at a side of 16
    // and a ratio of 2, a 32-pixel image covers 16 units.
    QImage symbol = Platform::SymbolImage::render(systemImage_, QSize(side, side) * ratio, ink.secondary);
    symbol.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(padding, (height - side) / 2.0), symbol);
    int right = width() - padding;
    if (shortcut_) {
        QFont small = ControlPainting::designFont(font(), GitDialogStyle::caption);
        painter.setFont(small);
        painter.setPen(ink.tertiary);
        const int hintWidth = QFontMetrics(small).horizontalAdvance(*shortcut_);
        painter.drawText(QRect(right - hintWidth, 0, hintWidth, height), Qt::AlignVCenter | Qt::AlignRight, *shortcut_);
        // The title ends one padding before the hint. With a width of 300, a padding of 8 and a
        // hint of 30, right goes from 292 to 254.
        right -= hintWidth + padding;
    }
    painter.setFont(font());
    painter.setPen(ink.primary);
    const int left = padding + side + padding;
    painter.drawText(QRect(left, 0, right - left, height), Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, right - left));
}
