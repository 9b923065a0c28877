/*
 * Draws the shared pieces of the git dialogs: a thin divider, a rounded box and a capsule behind a
 * label. The box and the capsule look their colours up at each paint, while the divider and the
 * badge's text take theirs once, when they are built. The divider and the bordered box share one
 * border opacity, so their lines match.
 */
#include "Files/GitDialogs/GitDialogParts.h"

#include "Files/GitDialogs/GitDialogStyle.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

}  // namespace

// The parent must not be null, since its ink tints the line.
QWidget* makeDivider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QWidget(parent);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    // A plain widget paints its Window colour only with this set.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window,
                     withAlpha(ViewEnvironment::ink(*parent, InkLevel::primary), GitDialogStyle::panelBorder));
    line->setPalette(palette);
    return line;
}

GitDialogBox::GitDialogBox(Fill fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

void GitDialogBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = ViewEnvironment::ink(*this, InkLevel::primary);
    // A 1-wide pen is centred on its path, so the half-point inset keeps the whole stroke inside
    // the widget: at width 100 the path runs from 0.5 to 99.5 and the border covers 0 to 1 and 99
    // to 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, GitDialogStyle::panelRadius, GitDialogStyle::panelRadius);
    if (fill_ == Fill::editor) {
        painter.fillPath(shape, palette().color(QPalette::Base));
        return;
    }
    painter.fillPath(shape, fill_ == Fill::textBackground
                                ? withAlpha(palette().color(QPalette::Base), GitDialogStyle::panelFill)
                                : withAlpha(primary, GitDialogStyle::boxFill));
    painter.setPen(QPen(withAlpha(primary, GitDialogStyle::panelBorder), 1));
    painter.drawPath(shape);
}

CapsuleBadge::CapsuleBadge(QLabel* label, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label->setParent(this);
    // Starts from the label's own palette, so only the text colour changes.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, InterfaceStyle::shared().onAccentColor());
    label->setPalette(palette);
    layout->addWidget(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(InterfaceStyle::shared().accentColor());
    // Half the height makes the ends full half circles: a height of 18 gives a radius of 9.
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}
