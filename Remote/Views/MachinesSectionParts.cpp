/*
 * Builds the two pieces that the rows of a machines section share: the dot with its name column,
 * and the closing bar with the empty text and the buttons. Both functions hand back raw pointers
 * into Qt's widget tree, for the caller to fill in and place.
 */
#include "Remote/Views/MachinesSectionParts.h"

#include "Remote/Views/ConnectionDot.h"
#include "Remote/Views/MachinesMetrics.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MachineRowLayout MachineRowLayout::make(QWidget* widget, ConnectionDot* dot, const QString& name) {
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, Style::Spacing::xxSmall, 0, Style::Spacing::xxSmall);
    row->setSpacing(Style::Spacing::medium);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(Style::Spacing::xxSmall);
    auto* title = new QLabel(name, widget);
    // Keeps a name that looks like markup from being rendered as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setFont(ControlPainting::designFont(title->font(), MachinesMetrics::namePointSize, QFont::Medium));
    lines->addWidget(title);
    // The column is not in the row yet: the caller adds its own lines and then the column itself
    // with addLayout, which gives it a place and an owner.
    return {row, lines};
}

SectionButtons SectionButtons::make(QWidget* parent, const QString& emptyText, const QStringList& titles,
                                    QList<QPushButton*>& buttons) {
    auto* bar = new QWidget(parent);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Style::Spacing::small);
    InkLabel* empty = nullptr;
    if (!emptyText.isEmpty()) {
        empty = new InkLabel(emptyText, InkLevel::secondary, Style::Settings::titlePointSize, QFont::Normal, bar);
        empty->setWordWrap(false);
        layout->addWidget(empty, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    layout->addSpacing(Style::Spacing::small);
    // Starting from an empty list makes buttons[i] the button of titles[i], which callers index
    // by.
    buttons.clear();
    for (const QString& title : titles) {
        auto* button = new QPushButton(title, bar);
        button->setAutoDefault(false);
        layout->addWidget(button, 0, Qt::AlignVCenter);
        buttons << button;
    }
    return {bar, empty};
}
