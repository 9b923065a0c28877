#pragma once

#include "TolvaCore/Chat/ChatInputMode.h"
#include "TolvaUI/Composer/ComposerChip.h"

#include <functional>
#include <vector>

class IndicatorClock;
class InterfaceStyle;
class ChatLineText;
class QMenu;
class SpinningArc;

// What a permission mode is called and drawn with, on the chip and in its menu.
QString title(ChatInputMode mode);
QString symbolName(ChatInputMode mode);

// The composer chip showing the agent's permission mode, with a menu of the modes offered;
// picking one hands it to the owner, which switches. While a switch runs the mode's icon
// turns into a spinner.
class ChatModeMenu final : public ComposerChip {
    Q_OBJECT
public:
    ChatModeMenu(ChatInputMode mode, std::vector<ChatInputMode> choices, bool isSwitching,
                 std::function<void(ChatInputMode)> choose, IndicatorClock& clock, const InterfaceStyle& style,
                 QWidget* parent = nullptr);

    void setState(ChatInputMode mode, std::vector<ChatInputMode> choices, bool isSwitching);

    QMenu& menu() const { return *menu_; }
    // The mode's symbol, shown unless a switch runs.
    const ComposerSymbol& icon() const { return *icon_; }
    const SpinningArc& spinner() const { return *spinner_; }
    QString shownTitle() const;
    const ChatLineText& titleText() const { return *title_; }

protected:
    bool event(QEvent* event) override;

private:
    void colourIcon();
    void fillMenu();
    ChatInputMode mode_;
    std::vector<ChatInputMode> choices_;
    std::function<void(ChatInputMode)> choose_;
    const InterfaceStyle& style_;
    ComposerSymbol* icon_;
    SpinningArc* spinner_;
    ChatLineText* title_;
    QMenu* menu_;
};
