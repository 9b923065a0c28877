#pragma once

#include "TolvaCore/Chat/TerminalMenu.h"
#include "TolvaUI/Controls/HoverTracked.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class IndicatorClock;
class InterfaceStyle;
class PanelButton;
class QLabel;
class QVBoxLayout;
class SpinningArc;

// One option of a terminal's menu: its number on a badge, its label (semibold when the
// terminal's cursor points at it) and its detail in at most two lines.
class PanelOptionRow final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    PanelOptionRow(TerminalMenu::Option option, bool isPointed, QWidget* parent = nullptr);

    const TerminalMenu::Option& option() const { return option_; }
    bool isPointed() const { return isPointed_; }
    const QLabel& label() const { return *label_; }
    // Null without a detail.
    const QLabel* detail() const { return detail_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalMenu::Option option_;
    bool isPointed_;
    QLabel* label_;
    QLabel* detail_ = nullptr;
};

// A numbered menu read off an agent's terminal, shown as a panel so the user can pick an
// option with the mouse; the owner answers the terminal. Before any menu was read it says
// "Opening…". While the owner waits for the terminal nothing can be clicked.
class ChatPanelView final : public QWidget {
    Q_OBJECT
public:
    ChatPanelView(std::optional<TerminalMenu> menu, bool isBusy,
                  std::function<void(const TerminalMenu::Option&)> choose, std::function<void()> back,
                  IndicatorClock& clock, const InterfaceStyle& style, QWidget* parent = nullptr);

    void setState(std::optional<TerminalMenu> menu, bool isBusy);

    const QLabel& title() const { return *title_; }
    const SpinningArc& spinner() const { return *spinner_; }
    const std::vector<PanelOptionRow*>& rows() const { return rows_; }
    // Null without a menu.
    PanelButton* backButton() const { return back_; }

private:
    void rebuild();
    const InterfaceStyle& style_;
    std::optional<TerminalMenu> menu_;
    bool isBusy_;
    std::function<void(const TerminalMenu::Option&)> choose_;
    std::function<void()> backAction_;
    QLabel* title_;
    SpinningArc* spinner_;
    QWidget* body_ = nullptr;
    std::vector<PanelOptionRow*> rows_;
    PanelButton* back_ = nullptr;
};
