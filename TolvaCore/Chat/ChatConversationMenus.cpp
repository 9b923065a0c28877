/*
 * Reads the agent's terminal screen, parses any menu on it and sends choices back as key presses.
 * menu_ holds the question currently on screen, panel_ a picker opened through openPanel.
 * isAnswering_ and isPanelBusy_ are raised before the first suspension and lowered at the end, so
 * an overlapping answer or panel action returns at once. After keys go out the screen is read
 * again, because only the screen tells what they did.
 */
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Chat/ChatConversationSupport.h"

using namespace std::chrono_literals;

using namespace ChatConversationSupport;

namespace {

constexpr auto menuPoll = 100ms;
constexpr auto afterAnswer = 400ms;
constexpr auto pickerWait = 3s;
constexpr auto afterChoosing = 1500ms;
constexpr auto afterClosing = 1s;
constexpr auto busyLook = 100ms;
constexpr int busyLooks = 40;
constexpr int dismissingKeys = 4;

std::optional<TerminalMenu> menuOn(const std::optional<QString>& screen) {
    return screen ? TerminalMenu::parse(*screen) : std::nullopt;
}

}  // namespace

// Without a connection the old menu stays. A screen that cannot be read or holds no menu clears
// it.
ChatConversation::Task<> ChatConversation::refreshMenu() {
    if (!connection()) co_return;
    setMenu(menuOn(co_await readScreen()));
}

void ChatConversation::clearMenu() {
    if (menu_) setMenu(std::nullopt);
}

ChatConversation::Task<> ChatConversation::answer(TerminalMenu::Option option) {
    if (!menu_ || isAnswering_) co_return;
    assign(isAnswering_, true, &ChatConversation::isAnsweringChanged);
    // Worked out before any suspension, from the highlight last seen: menu_ may be replaced while
    // this coroutine waits.
    const TerminalMenu::Keys keys = menu_->keys(option, menu_->selected);
    if (!connection()) {
        co_await refreshMenu();
    } else {
        setSendError(std::nullopt);
        if (const auto refused = co_await this->keys(keys.keys, keys.screen)) {
            setSendError(ChatKeysFailure::message(*refused));
            co_await refreshMenu();
        } else {
            // The answered menu goes away at once. The pause lets the terminal redraw, so the next
            // read finds a follow-up question and not the old one.
            setMenu(std::nullopt);
            co_await Platform::pause(executor_, afterAnswer);
            co_await refreshMenu();
        }
    }
    assign(isAnswering_, false, &ChatConversation::isAnsweringChanged);
}

ChatConversation::Task<bool> ChatConversation::sendKeys(QStringList keys, QStringList screen) {
    if (!connection()) co_return false;
    setSendError(std::nullopt);
    if (const auto refused = co_await this->keys(keys, screen)) {
        setSendError(ChatKeysFailure::message(*refused));
        co_return false;
    }
    co_return true;
}

// Polls until the screen shows a menu other than previous. With no previous, the first menu found
// ends the wait. With one, two misses in a row mean it has closed, while a single miss may be a
// half-drawn screen. At the deadline the result of the last look is returned, which can be
// previous itself or nothing.
ChatConversation::Task<std::optional<TerminalMenu>> ChatConversation::waitForMenu(std::optional<TerminalMenu> previous,
                                                                                  Duration within) {
    const auto deadline = executor_.now() + within;
    std::optional<TerminalMenu> last = previous;
    bool missedOnce = false;
    while (executor_.now() < deadline) {
        co_await Platform::pause(executor_, menuPoll);
        auto found = menuOn(co_await readScreen());
        if (found) {
            if (!previous || *found != *previous) co_return found;
            missedOnce = false;
        } else if (previous) {
            if (missedOnce) co_return std::nullopt;
            missedOnce = true;
        }
        last = std::move(found);
    }
    co_return last;
}

void ChatConversation::showPanel(std::optional<TerminalMenu> menu) {
    // Titles are remembered so that dismissPanels can tell pickers shown here from other menus.
    if (menu && menu->title && !panelTitles_.contains(*menu->title)) {
        panelTitles_.insert(*menu->title);
        emit panelTitlesChanged();
    }
    setPanel(std::move(menu));
}

ChatConversation::Task<bool> ChatConversation::openPanel(QString command) {
    if (!connection() || isPanelBusy_) co_return false;
    assign(isPanelBusy_, true, &ChatConversation::isPanelBusyChanged);
    setSendError(std::nullopt);
    setPanel(std::nullopt);
    // Titles of an earlier picker must not count as belonging to this one.
    assign(panelTitles_, QSet<QString>(), &ChatConversation::panelTitlesChanged);
    bool shown = false;
    if (const auto refused = co_await prompt(command, true)) {
        setSendError(refused);
    } else {
        auto picker = co_await waitForMenu(std::nullopt, pickerWait);
        // Noted before the move below empties the picker of its content.
        shown = picker.has_value();
        showPanel(std::move(picker));
        if (!shown) setSendError(text("Couldn't open the picker. Choose in the terminal."));
    }
    assign(isPanelBusy_, false, &ChatConversation::isPanelBusyChanged);
    co_return shown;
}

ChatConversation::Task<> ChatConversation::choosePanelOption(TerminalMenu::Option option) {
    if (!connection() || !panel_ || isPanelBusy_) co_return;
    assign(isPanelBusy_, true, &ChatConversation::isPanelBusyChanged);
    setSendError(std::nullopt);
    // A copy, since panel_ can change during the waits and the comparison below needs the menu as
    // it was when chosen from.
    const TerminalMenu shown = *panel_;
    const TerminalMenu::Keys keys = shown.keys(option, shown.selected);
    if (const auto refused = co_await this->keys(keys.keys, keys.screen)) {
        setSendError(ChatKeysFailure::message(*refused));
        showPanel(menuOn(co_await readScreen()));
    } else {
        auto next = co_await waitForMenu(shown, afterChoosing);
        // For example, option 3 is chosen while 1 is highlighted: if the same title and options
        // come back with 3 highlighted, the keys only moved the highlight and enter is still
        // needed. A different menu, or none, means the choice was taken.
        if (next && next->title == shown.title && next->options == shown.options && next->selected == option.number) {
            // Still highlighted in the same picker: this picker wants a confirmation.
            if (const auto refused = co_await this->keys(key("enter"), guardedBy(shown.title)))
                setSendError(ChatKeysFailure::message(*refused));
            next = co_await waitForMenu(next, afterChoosing);
        }
        showPanel(std::move(next));
    }
    assign(isPanelBusy_, false, &ChatConversation::isPanelBusyChanged);
}

ChatConversation::Task<> ChatConversation::closePanel() {
    if (!connection() || !panel_ || isPanelBusy_) co_return;
    assign(isPanelBusy_, true, &ChatConversation::isPanelBusyChanged);
    const TerminalMenu shown = *panel_;
    if (const auto refused = co_await keys(key("escape"), guardedBy(shown.title)))
        setSendError(ChatKeysFailure::message(*refused));
    // If the picker is still there after the wait it stays as the panel, so the user can try
    // again.
    showPanel(co_await waitForMenu(shown, afterClosing));
    assign(isPanelBusy_, false, &ChatConversation::isPanelBusyChanged);
}

ChatConversation::Task<> ChatConversation::dismissPanels() {
    if (!connection()) co_return;
    // Gives a running panel action up to 40 looks of 100 ms, about 4 seconds, to finish. If it is
    // still busy then, nothing is touched.
    for (int look = 0; look < busyLooks && isPanelBusy_; ++look) co_await Platform::pause(executor_, busyLook);
    if (isPanelBusy_) co_return;
    assign(isPanelBusy_, true, &ChatConversation::isPanelBusyChanged);
    // Nested pickers may need one escape each, so up to four are sent. The screen is read anew
    // before each one, and a menu with no title or an unknown one ends the loop, so a question
    // from the agent is not escaped by mistake.
    for (int pass = 0; pass < dismissingKeys && connection(); ++pass) {
        const auto menu = menuOn(co_await readScreen());
        if (!menu || !menu->title || !panelTitles_.contains(*menu->title)) break;
        if (co_await keys(key("escape"), guardedBy(menu->title))) break;
        co_await waitForMenu(menu, afterClosing);
    }
    assign(isPanelBusy_, false, &ChatConversation::isPanelBusyChanged);
    setPanel(std::nullopt);
    assign(panelTitles_, QSet<QString>(), &ChatConversation::panelTitlesChanged);
}
