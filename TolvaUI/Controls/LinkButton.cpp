/*
 * Builds a flat push button that looks like a link: the font is set on the widget, while a style
 * sheet removes border and padding and sets alignment and colour.
 */
#include "TolvaUI/Controls/LinkButton.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"

#include <QColor>
#include <QPushButton>

QPushButton* makeLinkButton(const QString& text, double points, QWidget* parent) {
    auto* link = new QPushButton(text, parent);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(ControlPainting::designFont(link->font(), points));
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                            .arg(QColor(QRgb(Style::SystemColor::blue)).name()));
    return link;
}
