#pragma once

#include "TolvaCore/Chat/TerminalMenu.h"
#include "TolvaUI/Controls/HoverTracked.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ChatPlainText;
class QVBoxLayout;

// One option of a menu on the agent's screen: its number on a badge, its label and detail.
// The menu's selected option carries an accent border.
class PromptOption final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    PromptOption(const TerminalMenu::Option& option, bool isCursor, QWidget* parent = nullptr);
    const TerminalMenu::Option& option() const { return option_; }
    bool isCursor() const { return isCursor_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalMenu::Option option_;
    bool isCursor_;
};

// The card shown while the agent waits for the user: "Waiting for You", the question, the
// options of the menu on its screen and the link to answer in the terminal. It changes
// nothing itself: a click only calls choose or openTerminal.
class ChatPromptCard final : public QWidget {
    Q_OBJECT
public:
    ChatPromptCard(std::function<void(const TerminalMenu::Option&)> choose, std::function<void()> openTerminal,
                   QWidget* parent = nullptr);

    // Rebuilds what changed.
    void setInputs(std::optional<QString> detail, std::optional<TerminalMenu> menu, bool isAnswering);
    // The menu's title, else the detail, else "Waiting for your input".
    static QString title(const std::optional<QString>& detail, const std::optional<TerminalMenu>& menu);
    QString shownTitle() const;
    std::vector<PromptOption*> options() const;
    // "Answer in Terminal"; none without an open-terminal action.
    QAbstractButton* terminalLink() const { return link_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(const TerminalMenu::Option&)> choose_;
    ChatPlainText* title_ = nullptr;
    QWidget* optionsView_ = nullptr;
    QAbstractButton* link_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::optional<std::tuple<std::optional<QString>, std::optional<TerminalMenu>, bool>> inputs_;
};
