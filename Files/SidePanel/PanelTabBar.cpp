/*
 * Builds one fixed-size cell per tab and keeps the chosen tab and the buttons' selected look in
 * step. Both the button and the view behind it lead to choose, which updates the bar through
 * setTab and then emits the choice. The owner calls setTab directly to change the bar silently.
 */
#include "Files/SidePanel/PanelTabBar.h"

#include "Files/SidePanel/PanelRequest.h"
#include "Files/SidePanel/TitlebarClickThrough.h"
#include "Platform/Desktop/KeyEquivalents.h"
#include "TolvaUI/Chrome/TitlebarDoubleClick.h"
#include "TolvaUI/Controls/QuietTabButton.h"

#include <QHBoxLayout>

namespace {
constexpr int symbolSize = 16;
}

InspectorTabBar::InspectorTabBar(InspectorTab tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (const InspectorTab each : InspectorTabs::all) {
        auto* cell = new QWidget;
        cell->setFixedSize(buttonWidth, buttonHeight);
        // Created before the button, so it lies beneath it in the same cell and covers the same
        // area.
        auto* behind = new ClickThroughView([this, each] { choose(each); }, cell);
        behind->setGeometry(cell->rect());
        auto* button = new QuietTabButton(QString(), cell);
        button->setSymbol(InspectorTabs::symbol(each), symbolSize);
        button->setGeometry(cell->rect());
        button->setToolTip(Platform::KeyEquivalents::hint(InspectorTabs::help(each)));
        button->setAccessibleName(InspectorTabs::name(each));
        button->setProperty(TitlebarDoubleClick::handlesClicksProperty, true);
        button->setSelected(each == tab_);
        connect(button, &QAbstractButton::clicked, this, [this, each] { choose(each); });
        buttons_.append(button);
        layout->addWidget(cell);
    }
    layout->addStretch(1);
}

void InspectorTabBar::setTab(InspectorTab tab) {
    tab_ = tab;
    // Buttons were appended in the order of InspectorTabs::all, so one index serves both.
    for (qsizetype index = 0; index < buttons_.size(); ++index)
        buttons_[index]->setSelected(InspectorTabs::all[index] == tab);
}

// Relies on each tab's enum value being its position in InspectorTabs::all.
QuietTabButton* InspectorTabBar::button(InspectorTab tab) const { return buttons_[qsizetype(tab)]; }

void InspectorTabBar::choose(InspectorTab tab) {
    // Set before the signal, so a listener that reads tab() already gets the new value.
    setTab(tab);
    emit tabChosen(tab);
}
