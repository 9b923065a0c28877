/*
 * Holds one chat's state in private fields that are read through getters and followed through
 * change signals. Plain values are set through assign(), which signals real changes alone, while
 * the transcript is changed in place and signalled explicitly. start() lets events from the
 * connection flow through the inbox into the transcript; in the other direction, tasks carry input
 * to the agent's terminal. Tasks take their arguments by value, since they can go on after the
 * caller's variables are gone.
 */
#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Chat/ChatAttachment.h"
#include "TolvaCore/Chat/ChatCompletion.h"
#include "TolvaCore/Chat/ChatConnection.h"
#include "TolvaCore/Chat/ChatImageCache.h"
#include "TolvaCore/Chat/ChatInputMode.h"
#include "TolvaCore/Chat/ChatModelState.h"
#include "TolvaCore/Chat/ChatTranscript.h"
#include "TolvaCore/Chat/TerminalMenu.h"
#include "TolvaCore/Chat/TranscriptInbox.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

// The model of one chat: follows the transcript of a terminal session's agent through a
// ChatConnection, and sends prompts, files, keys, menu answers and mode, model and effort
// changes back to the agent's terminal. Main thread only. Asynchronous operations are tasks:
// run them with Platform::launch(conversation, ...); they end quietly when the conversation
// is gone.
class ChatConversation : public QObject {
    Q_OBJECT

public:
    template <class T = void>
    using Task = Platform::Task<T>;
    // restoreInterruptedPrompt() compares these texts with the agent's input box, to tell a prompt
    // handed back after an interrupt from other text there.
    struct Sent {
        QString text;
        Platform::MainExecutor::Clock::time_point at;
    };

    // Holds the connection weakly and does not start following.
    ChatConversation(const QUuid& session, AgentKind agent, const QString& path, ChatConnection* connection,
                     Platform::MainExecutor& executor = Platform::MainExecutor::main(), QObject* parent = nullptr);
    ~ChatConversation() override;

    const QUuid& session() const { return session_; }
    AgentKind agent() const { return agent_; }
    const QString& path() const { return path_; }
    const ChatTranscript& transcript() const { return transcript_; }
    const std::optional<QString>& failure() const { return failure_; }
    bool isLoadingOlder() const { return isLoadingOlder_; }
    bool isSending() const { return isSending_; }
    const std::optional<QString>& sendError() const { return sendError_; }
    const QString& draft() const { return draft_; }
    const std::vector<ChatAttachment>& attachments() const { return attachments_; }
    const std::vector<ChatCompletion>& suggestions() const { return suggestions_; }
    const std::optional<TerminalMenu>& menu() const { return menu_; }
    bool isAnswering() const { return isAnswering_; }
    const std::optional<ChatInputMode>& mode() const { return mode_; }
    const QSet<ChatInputMode>& seenModes() const { return seenModes_; }
    bool isSwitchingMode() const { return isSwitchingMode_; }
    const std::optional<ChatModelState>& screenModel() const { return screenModel_; }
    const std::optional<ChatModelState>& previousModel() const { return previousModel_; }
    const std::optional<QString>& pendingMessage() const { return pendingMessage_; }
    const std::vector<Sent>& recentSends() const { return recentSends_; }
    const std::optional<TerminalMenu>& panel() const { return panel_; }
    bool isPanelBusy() const { return isPanelBusy_; }
    const QSet<QString>& panelTitles() const { return panelTitles_; }

    void setDraft(const QString& draft);

    // Following the transcript.
    void open(const QString& path, AgentKind agent);
    void start();
    // Closes the subscription and drops events not yet taken in; the transcript read so far stays.
    void stop();
    void loadOlder();
    // None when the row is not a valid position, the connection is gone or the fetch fails.
    // Failures are not cached, so a later call asks again.
    Task<std::optional<QByteArray>> loadImage(ChatImageRef image);
    // An unstarted conversation of the sub-agent a Claude task started.
    std::unique_ptr<ChatConversation> subagentConversation(const ChatTool& tool) const;

    // Completion in the composer.
    void updateSuggestions();
    void accept(const ChatCompletion& completion);
    void dismissSuggestions();

    // Attachments.
    void attach(const QByteArray& data, const QString& name);
    // Several at once, as one change.
    void attach(std::vector<ChatAttachment> attachments);
    void removeAttachment(const QUuid& id);

    // Sending the draft and its attachments.
    Task<> send(bool agentWaiting);

    // Keys, modes and the agent's own commands.
    Task<> interrupt();
    Task<> refreshScreen();
    Task<> switchMode(ChatInputMode target);
    Task<> setModel(QString name);
    Task<> setEffort(QString effort);
    // False with sendError() set when the command is refused, and false without a message when
    // there is no connection. True means that it was sent, not that the agent carried it out.
    Task<bool> sendCommand(QString text);
    // On success the path is empty until another one is opened, unless open() already ran while
    // the command was on its way.
    Task<bool> newConversation();

    // Menus on screen and the agent's pickers shown as a panel.
    Task<> refreshMenu();
    void clearMenu();
    Task<> answer(TerminalMenu::Option option);
    Task<bool> sendKeys(QStringList keys, QStringList screen);
    Task<bool> openPanel(QString command);
    Task<> choosePanelOption(TerminalMenu::Option option);
    Task<> closePanel();
    Task<> dismissPanels();

signals:
    void agentChanged();
    void pathChanged();
    void transcriptChanged();
    void failureChanged();
    void isLoadingOlderChanged();
    void isSendingChanged();
    void sendErrorChanged();
    void draftChanged();
    void attachmentsChanged();
    void suggestionsChanged();
    void menuChanged();
    void isAnsweringChanged();
    void modeChanged();
    void seenModesChanged();
    void isSwitchingModeChanged();
    void screenModelChanged();
    void previousModelChanged();
    void pendingMessageChanged();
    void panelChanged();
    void isPanelBusyChanged();
    void panelTitlesChanged();

private:
    using Duration = Platform::MainExecutor::Duration;

    const QUuid session_;
    AgentKind agent_;
    QString path_;
    ChatTranscript transcript_;
    std::optional<QString> failure_;
    bool isLoadingOlder_ = false;
    bool isSending_ = false;
    std::optional<QString> sendError_;
    QString draft_;
    std::vector<ChatAttachment> attachments_;
    std::vector<ChatCompletion> suggestions_;
    std::shared_ptr<bool> completing_;  // the running lookup's cancel mark
    ChatImageCache images_;
    std::optional<TerminalMenu> menu_;
    bool isAnswering_ = false;
    std::optional<ChatInputMode> mode_;
    QSet<ChatInputMode> seenModes_;
    bool isSwitchingMode_ = false;
    std::optional<ChatModelState> screenModel_;
    // The model recorded in the transcript left behind, kept across open() while the agent stays
    // the same.
    std::optional<ChatModelState> previousModel_;
    std::optional<QString> pendingMessage_;
    // The counts that settlePending() must see exceeded before it takes a message as arrived;
    // open() sets both to zero along with the fresh transcript.
    int pendingBaseline_ = 0;
    int pendingQueueBaseline_ = 0;
    std::vector<Sent> recentSends_;
    std::optional<QUuid> pendingToken_;
    // The file newConversation() left; open() refuses it for the same agent until another path has
    // been opened.
    std::optional<QString> abandonedPath_;
    std::optional<TerminalMenu> panel_;
    bool isPanelBusy_ = false;
    QSet<QString> panelTitles_;
    ChatConnection::Weak connection_;
    // Set while following. A failure or stop() empties it, and start() opens no second
    // subscription while it holds a token.
    std::optional<QString> subscription_;
    // What the subscription sent that is not taken in yet, and the rows taken this turn.
    TranscriptInbox inbox_;
    // Counts until the posted turn end resets it, so that several events arriving in one turn
    // share the limit of TranscriptInbox::turnRows.
    std::size_t takenThisTurn_ = 0;
    bool turnEndPosted_ = false;
    Platform::ScheduledAction retry_;
    // The wish to follow, not the fact: it stays true after a failure or without a connection, so
    // open() knows to start again.
    bool isStarted_ = false;
    Platform::ScheduledAction olderTimeout_;
    // Held by reference, so it must outlive the conversation.
    Platform::MainExecutor& executor_;

    // Null once the connection is gone. The pointer must not be kept across a co_await, as the
    // connection can be destroyed meanwhile.
    ChatConnection* connection() const { return connection_.get(); }

    // Signals after the field holds the new value, so slots can read the getter, and not at all
    // when the value is equal. T is deduced from both the field and the value, so an optional
    // field needs an argument of the same optional type.
    template <class T>
    void assign(T& field, T value, void (ChatConversation::*changed)()) {
        if (field == value) return;
        field = std::move(value);
        emit(this->*changed)();
    }
    void setSendError(std::optional<QString> message) {
        assign(sendError_, std::move(message), &ChatConversation::sendErrorChanged);
    }
    void setPendingMessage(std::optional<QString> text) {
        assign(pendingMessage_, std::move(text), &ChatConversation::pendingMessageChanged);
    }
    void setMode(std::optional<ChatInputMode> mode) { assign(mode_, mode, &ChatConversation::modeChanged); }
    void setMenu(std::optional<TerminalMenu> menu) { assign(menu_, std::move(menu), &ChatConversation::menuChanged); }
    void setPanel(std::optional<TerminalMenu> panel) {
        assign(panel_, std::move(panel), &ChatConversation::panelChanged);
    }
    void setSuggestions(std::vector<ChatCompletion> list) {
        assign(suggestions_, std::move(list), &ChatConversation::suggestionsChanged);
    }
    void setLoadingOlder(bool loading) { assign(isLoadingOlder_, loading, &ChatConversation::isLoadingOlderChanged); }
    void see(ChatInputMode mode);

    // The connection's operations, each with what it means when no answer can come.
    Task<std::optional<QString>> readScreen();
    // Gives an error word, which ChatKeysFailure::message() turns into a sentence; "no-answer"
    // stands in when the connection is gone.
    Task<std::optional<QString>> keys(QStringList keys, QStringList screen);
    // Gives a finished sentence, unlike keys(), so sendCommand() shows it unchanged.
    Task<std::optional<QString>> prompt(QString text, bool submit);

    // Takes in what the inbox holds, a turn's rows at a time.
    void takeIn();
    // Hands the events the inbox left out to the background, so that freeing many rows does not
    // hold up the main thread.
    void letGoLeftOut();
    void handle(const TranscriptInbox::Entry& entry);
    void settlePending();
    int userItemCount() const;
    void cancelCompleting();
    // Holds its own share of the mark, so it still sees the cancel after completing_ has been
    // reset or given to a newer lookup.
    Task<> lookUp(ChatCompletion::Word word, std::vector<ChatCompletion> local, std::shared_ptr<bool> cancelled);

    Task<bool> awaitsAnswer(bool agentWaiting);
    void recordSent(const QString& text);
    void failSend(const QString& message, const QString& savedDraft);
    void removeSent(const std::vector<ChatAttachment>& sent);

    Task<> restoreInterruptedPrompt(int attempts, Duration every);
    Task<> clearAgentInput(int passes);

    Task<std::optional<TerminalMenu>> waitForMenu(std::optional<TerminalMenu> previous, Duration within);
    void showPanel(std::optional<TerminalMenu> menu);
};
