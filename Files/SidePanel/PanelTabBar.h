#pragma once

#include "TolvaCore/MenuValues.h"

#include <QList>
#include <QWidget>

class QuietTabButton;

// The inspector's three tab buttons at the leading end of the full width. A click on a button,
// or a press the title band would otherwise take behind it, selects its tab.
class InspectorTabBar final : public QWidget {
    Q_OBJECT
public:
    explicit InspectorTabBar(InspectorTab tab, QWidget* parent = nullptr);

    InspectorTab tab() const { return tab_; }
    // The parent's value; announces nothing.
    void setTab(InspectorTab tab);
    QuietTabButton* button(InspectorTab tab) const;

    static constexpr int buttonWidth = 30;
    static constexpr int buttonHeight = 24;

signals:
    // The user's choice, also of the selected tab again.
    void tabChosen(InspectorTab tab);

private:
    void choose(InspectorTab tab);
    InspectorTab tab_;
    QList<QuietTabButton*> buttons_;
};
