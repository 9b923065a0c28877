/*
 * Presses keys and types commands in the agent's terminal, and reads the screen back where the
 * effect has to be seen. Interrupting sends Escape and moves a prompt that is back in the agent's
 * input box into the draft. Switching the mode presses Shift+Tab and checks the banner after each
 * press, while model, effort and a new conversation go as typed commands. An interrupt, command or
 * mode switch that is refused leaves its reason in sendError().
 */
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Chat/ChatConversationSupport.h"

#include "TolvaCore/Chat/AgentInputBox.h"

using namespace std::chrono_literals;

using namespace ChatConversationSupport;

namespace {

constexpr auto restorableFor = 600s;
constexpr int restoreAttempts = 8;
constexpr auto restoreEvery = 250ms;
constexpr auto clearPause = 80ms;
constexpr auto modeReadPause = 100ms;
constexpr int modeReadsPerPress = 10;
constexpr int modePresses = 6;

struct Banner {
    std::optional<QString> phrase;
    ChatInputMode mode = ChatInputMode::manual;  // no banner shows manual mode
};

Banner bannerOf(const QString& screen) {
    const auto found = ChatInputModes::banner(screen);
    return found ? Banner{found->first, found->second} : Banner{};
}

}  // namespace

ChatConversation::Task<> ChatConversation::interrupt() {
    if (!connection()) co_return;
    setSendError(std::nullopt);
    if (const auto refused = co_await keys(key("escape"), {})) {
        setSendError(ChatKeysFailure::message(*refused));
        co_return;
    }
    co_await restoreInterruptedPrompt(restoreAttempts, restoreEvery);
}

ChatConversation::Task<> ChatConversation::restoreInterruptedPrompt(int attempts, Duration every) {
    if (!connection()) co_return;
    QStringList recent;
    // Older sends are left out, so text that merely matches one from over ten minutes ago is not
    // taken from the input box.
    for (const Sent& sent : recentSends_)
        if (executor_.now() - sent.at < restorableFor) recent << sent.text;
    if (recent.isEmpty()) co_return;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        co_await Platform::pause(executor_, every);
        const auto screen = co_await readScreen();
        const auto unsent = screen ? AgentInputBox::unsentText(*screen, agent_, recent) : std::nullopt;
        if (!unsent) continue;
        setDraft(draft_.isEmpty() ? *unsent : *unsent + u'\n' + draft_);
        setPendingMessage(std::nullopt);
        recentSends_.clear();
        // An unsent text of 130 characters on one line gives 130 / 60 + 1 = 3 passes, and
        // clearAgentInput() then allows up to 2 * 3 + 3 = 9 key presses.
        co_await clearAgentInput(int(unsent->size() / 60 + unsent->split(u'\n').size()));
        co_return;
    }
}

ChatConversation::Task<> ChatConversation::clearAgentInput(int passes) {
    if (!connection()) co_return;
    std::optional<QStringList> previous;
    for (int pass = 0; pass < 2 * passes + 3; ++pass) {
        const auto screen = co_await readScreen();
        if (!screen) co_return;
        const auto lines = AgentInputBox::lines(*screen, agent_);
        // Lines unchanged since the last press mean that the key no longer clears anything, so the
        // loop ends before its limit.
        if (!lines || lines == previous) co_return;
        const auto last =
            std::find_if(lines->rbegin(), lines->rend(), [](const QString& line) { return !line.isEmpty(); });
        if (last == lines->rend()) co_return;
        // The last line with text goes along as the guard for the key. A refusal ends the clearing
        // quietly, without a send error.
        if (co_await keys(key("ctrl+u"), guardedBy(*last))) co_return;
        co_await Platform::pause(executor_, clearPause);
        previous = lines;
    }
}

ChatConversation::Task<> ChatConversation::refreshScreen() {
    if (!connection() || isSwitchingMode_) co_return;
    const auto screen = co_await readScreen();
    // switchMode() may have begun during the read; the flag is checked again so that this older
    // screen does not overwrite the mode it sets.
    if (!screen || isSwitchingMode_) co_return;
    if (auto model = ChatModelState::detect(*screen, agent_); model && model != screenModel_)
        assign(screenModel_, std::move(model), &ChatConversation::screenModelChanged);
    if (agent_ != AgentKind::claude) {
        setMode(std::nullopt);
        co_return;
    }
    const ChatInputMode detected = bannerOf(*screen).mode;
    see(detected);
    setMode(detected);
}

ChatConversation::Task<> ChatConversation::switchMode(ChatInputMode target) {
    if (agent_ != AgentKind::claude || !connection() || isSwitchingMode_) co_return;
    assign(isSwitchingMode_, true, &ChatConversation::isSwitchingModeChanged);
    setSendError(std::nullopt);
    // Sets the mode last seen on the screen, on failure as well, so that mode() follows the
    // terminal and not the request.
    const auto finish = [this](std::optional<QString> message, ChatInputMode mode) {
        if (message) setSendError(std::move(message));
        setMode(mode);
    };
    const QString unavailable = text("This mode isn't available in this session.");
    const QString failed = text("Couldn't switch the mode. Switch it in the terminal with ⇧⇥.");

    if (const auto screen = co_await readScreen()) {
        const Banner start = bannerOf(*screen);
        Banner current = start;
        if (target == start.mode) {
            finish(std::nullopt, target);
        } else {
            for (int presses = 0;;) {
                if (const auto refused = co_await keys(key("shift+tab"), guardedBy(current.phrase))) {
                    finish(ChatKeysFailure::message(*refused), current.mode);
                    break;
                }
                std::optional<Banner> shown;
                for (int read = 0; read < modeReadsPerPress && !shown; ++read) {
                    co_await Platform::pause(executor_, modeReadPause);
                    const auto now = co_await readScreen();
                    if (!now) break;
                    if (Banner seen = bannerOf(*now); seen.mode != current.mode) shown = seen;
                }
                // The switch ends as failed when ten reads show no change, when a read fails, or
                // when a banner gave way to none.
                if (!shown || (!shown->phrase && current.phrase)) {
                    finish(failed, current.mode);
                    break;
                }
                see(shown->mode);
                // Back at the start means that the whole cycle went by without the target.
                // Starting at A, presses that show B, C and A stop after the third.
                if (shown->mode == start.mode) {
                    finish(unavailable, shown->mode);
                    break;
                }
                if (shown->mode == target) {
                    finish(std::nullopt, target);
                    break;
                }
                current = *shown;
                // Bounds the presses when the modes never come back to the first one.
                if (++presses == modePresses) {
                    finish(unavailable, shown->mode);
                    break;
                }
            }
        }
    }
    // The ways out of the loop all lead here; a flag left set would block later switches and
    // screen refreshes.
    assign(isSwitchingMode_, false, &ChatConversation::isSwitchingModeChanged);
}

ChatConversation::Task<> ChatConversation::setModel(QString name) {
    co_await sendCommand(QString::fromLatin1("/model ") + name);
}

ChatConversation::Task<> ChatConversation::setEffort(QString effort) {
    co_await sendCommand(QString::fromLatin1("/effort ") + effort);
}

ChatConversation::Task<bool> ChatConversation::sendCommand(QString text) {
    if (!connection()) co_return false;
    setSendError(std::nullopt);
    if (const auto refused = co_await prompt(text, true)) {
        setSendError(refused);
        co_return false;
    }
    co_return true;
}

ChatConversation::Task<bool> ChatConversation::newConversation() {
    // Copied, as path_ can change while the command is awaited; in that case the path opened
    // meanwhile is kept.
    const QString notedPath = path_;
    const QString command = QString::fromLatin1(agent_ == AgentKind::codex ? "/new" : "/clear");
    if (!co_await sendCommand(command)) co_return false;
    setPendingMessage(std::nullopt);
    if (path_ == notedPath) open(QString(), agent_);
    // Noted even when the path has already moved on, so that a late report of the old file cannot
    // take the chat back.
    abandonedPath_ = notedPath.isEmpty() ? std::nullopt : std::optional(notedPath);
    co_return true;
}
