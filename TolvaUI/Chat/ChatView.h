#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/Agents/AgentActivity.h"
#include "TolvaCore/Chat/ChatModelState.h"
#include "TolvaUI/Chat/ChatDecoration.h"
#include "TolvaUI/Chat/ChatSegment.h"
#include "TolvaUI/Chat/ChatTranscriptRows.h"
#include "TolvaUI/Composer/ChatContext.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChatBottomButton;
class ChatComposerArea;
class InterfaceStyle;
class VoiceInput;
class ChatConversation;
class ChatLineText;
class ChatPromptCard;
class ChatStatusRow;
class ChatTranscriptList;
class ChatWorkingLine;
class IndicatorClock;
class QVBoxLayout;
class SpinningArc;
namespace Platform {
class DesktopSettings;
class UserDefaults;
}  // namespace Platform

// The clock, desktop settings and indicator tick a chat view runs on.
struct ChatViewServices {
    Platform::MainExecutor* executor = &Platform::MainExecutor::main();
    Platform::DesktopSettings* desktop = nullptr;  // the system's when none
    IndicatorClock* clock = nullptr;               // the shared one when none
    const InterfaceStyle* style = nullptr;         // the shared one when none
    Platform::UserDefaults* defaults = nullptr;    // the standard ones when none
    VoiceInput* voice = nullptr;                   // the window's; none: no dictation
};

// One chat: the transcript of a conversation, with the working line or the question card
// under the newest row, and the sheet of a sub-agent's chat. Shown, it follows the
// transcript and polls the agent's screen; a read-only view only follows. Main thread.
class ChatView final : public QWidget {
    Q_OBJECT

public:
    using Services = ChatViewServices;
    // Row ids of a chat that settled with no rows.
    static const QString emptyMarker;

    ChatView(ChatConversation& conversation, std::optional<AgentActivity> activity, int focusRequest, bool readOnly,
             std::optional<ChatContext> context, std::function<void()> openTerminal, Services services = {},
             QWidget* parent = nullptr);
    ~ChatView() override;

    void setActivity(std::optional<AgentActivity> activity);
    // The session's folder and branch, for the empty layout's title and the composer.
    void setContext(std::optional<ChatContext> context);
    void setFocusRequest(int request);
    // The composer; none in a read-only view.
    ChatComposerArea* composer() const { return composer_; }
    // The model and effort the toolbar's menu shows; none where it shows no menu.
    std::optional<ChatModelState> modelLabel() const;
    ChatConversation& conversation() { return conversation_; }
    bool isReadOnly() const { return readOnly_; }
    bool showsEmptyLayout() const;
    const std::vector<ChatDecoration>& decorations() const { return rows_.decorations(); }
    // The rows decorated since the view was made: those of new or changed items only.
    std::size_t rowsMade() const { return rowsMade_; }
    const QSet<QString>& seenEntries() const { return seenEntries_; }
    // The rows to uncover as they are built.
    const QSet<QString>& revealSet() const { return reveal_; }
    ChatTranscriptList& transcript() { return *list_; }
    ChatStatusRow& statusRow() { return *status_; }
    // The question card while the agent waits for an answer, the working line while it works.
    ChatPromptCard* promptCard() const;
    ChatWorkingLine* workingLine() const;
    // The faded bubbles of queued and pending messages under the rows.
    std::vector<QWidget*> fadedBubbles() const;
    QWidget* bottomButton() const;
    QWidget* loadingArc() const;
    QWidget* emptyHeader() const { return emptyHeader_; }
    // The open sub-agent's sheet; null while none is open.
    QDialog* subagentSheet() const { return subagentSheet_; }

    void openSubagent(const ChatTool& tool);
    // The sub-agent sheet's title for a task step.
    static QString subagentTitle(const ChatTool& tool);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Files dropped anywhere on a chat with a composer go with the next prompt.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ChatConversation& conversation_;
    std::optional<AgentActivity> activity_;
    const bool readOnly_;
    std::function<void()> openTerminal_;
    Platform::MainExecutor& executor_;
    Platform::DesktopSettings& desktop_;
    IndicatorClock& clock_;

    ChatStepGroups groups_;
    QSet<QString> seenEntries_;
    QSet<QString> reveal_;
    ChatTranscriptRows rows_;
    // What the batches merged since the rows were last brought up to date did to the items.
    ItemsChange itemsChange_;
    std::size_t rowsMade_ = 0;
    bool leftEmptyLayout_ = false;
    bool hadItems_ = false;
    bool isShown_ = false;
    bool hasAppeared_ = false;
    bool refreshPosted_ = false;
    int pollGeneration_ = 0;
    std::optional<bool> pollingNeedsInput_;
    QPointer<QDialog> subagentSheet_;

    QVBoxLayout* body_ = nullptr;
    QWidget* transcriptArea_ = nullptr;
    ChatTranscriptList* list_ = nullptr;
    ChatStatusRow* status_ = nullptr;
    SpinningArc* loadingArc_ = nullptr;
    ChatBottomButton* bottomButton_ = nullptr;
    QWidget* emptyHeader_ = nullptr;
    ChatLineText* emptyTitle_ = nullptr;
    ChatComposerArea* composer_ = nullptr;
    QWidget* composerFrame_ = nullptr;
    VoiceInput* voice_ = nullptr;
    ChatPromptCard* promptCard_ = nullptr;
    ChatWorkingLine* workingLine_ = nullptr;
    QWidget* bottomSpacer_ = nullptr;
    std::vector<QWidget*> faded_;
    std::vector<QWidget*> shownTail_;
    QStringList shownQueue_;
    std::optional<QString> shownPending_;

    std::optional<AgentStatus> status() const;
    bool isBusy() const;
    bool needsInput() const;
    void refresh();
    // Once, when the loop comes back, however often it is asked before.
    void refreshSoon();
    void refreshLayout();
    void refreshRows();
    void refreshSeen();
    void refreshStatusRow();
    void refreshTail();
    void refreshOverlays();
    void refreshComposer();
    QWidget* buildRow(std::size_t index, QWidget* parent);
    bool refreshRow(std::size_t index, QWidget* row);
    void togglePresentation(const QString& groupID);
    void toggleStep(const QString& stepID);
    void restartPolling();
    Platform::Task<> pollMenu(int generation);
    Platform::Task<> pollScreen(int generation);
    QWidget* fadedBubble(const QString& text, bool isQueued);
};
