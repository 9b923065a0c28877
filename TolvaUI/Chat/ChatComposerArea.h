#pragma once

#include "TolvaCore/Agents/AgentStatus.h"
#include "TolvaCore/Chat/ChatAttachmentFiles.h"
#include "TolvaCore/Chat/ChatModelState.h"
#include "TolvaUI/Composer/ChatContext.h"
#include "TolvaUI/Composer/ChatInputField.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class ChatAttachmentStrip;
class ChatComposerToolbar;
class ChatConversation;
class ChatSuggestionList;
class ChatVoiceArea;
class ComposerChip;
class IndicatorClock;
class InterfaceStyle;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class VoiceInput;
namespace Platform {
class MainExecutor;
class UserDefaults;
}  // namespace Platform

// What the composer area works with besides its conversation.
struct ChatComposerServices {
    Platform::MainExecutor* executor = nullptr;
    IndicatorClock* clock = nullptr;
    const InterfaceStyle* style = nullptr;
    Platform::UserDefaults* defaults = nullptr;
    VoiceInput* voice = nullptr;  // none: no dictation
};

// The rounded box under a chat's transcript: an error line above it, the folder and branch
// with "New Conversation", pending attachments, the text field with its toolbar inside the
// voice area, and the suggestions floating above it. Writes the conversation's draft and
// sends it. Main thread.
class ChatComposerArea final : public QWidget {
    Q_OBJECT

public:
    ChatComposerArea(ChatConversation& conversation, std::optional<ChatContext> context,
                     std::function<void()> openTerminal, ChatComposerServices services, QWidget* parent = nullptr);
    ~ChatComposerArea() override;

    // The folder and branch shown above the field follow the chat's session.
    void setContext(std::optional<ChatContext> context);
    const std::optional<ChatContext>& context() const { return context_; }
    void setStatus(std::optional<AgentStatus> status);
    void setEmptyLayout(bool empty);
    void setModelLabel(std::optional<ChatModelState> label);
    // The owner's focus counter; a change puts the focus into the field.
    void setFocusRequest(int request);
    void focusField();

    void attachFiles(const QList<QUrl>& files);
    void sendDraft();
    bool handleComposerKey(ChatInputKey key);
    void insertToken(const QString& token);

    // The message of the error line; empty while none shows.
    QString errorText() const;
    std::optional<QString> attachError() const { return attachError_; }
    ChatInputField& field() const { return *field_; }
    ChatComposerToolbar& toolbar() const { return *toolbar_; }
    // The floating list while there are suggestions; null otherwise.
    ChatSuggestionList* suggestionList() const;
    int selectedSuggestion() const { return selectedSuggestion_; }
    bool showsContextRow() const;
    ComposerChip* newConversationButton() const;
    // The composer box, drawn by the area.
    QWidget& box() const { return *box_; }

    // "What should we work on in <folder>?", or without a folder.
    static QString emptyTitle(const std::optional<ChatContext>& context);

signals:
    void sent();
    void newConversationStarted();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Attaches what was read in one step, and says what was left out.
    void take(ChatAttachmentFiles files);

    ChatConversation& conversation_;
    std::optional<ChatContext> context_;
    std::function<void()> openTerminal_;
    ChatComposerServices services_;
    std::optional<AgentStatus> status_;
    bool emptyLayout_ = false;
    int focusRequest_ = 0;
    int localFocus_ = 0;
    int selectedSuggestion_ = 0;
    std::optional<QString> attachError_;

    QWidget* errorLine_;
    QLabel* errorText_;
    QWidget* box_;
    QWidget* contextRow_;
    QHBoxLayout* contextLine_;
    QWidget* folderLabel_ = nullptr;
    QWidget* branchLabel_ = nullptr;
    ComposerChip* newConversation_;
    ChatAttachmentStrip* strip_;
    ChatInputField* field_;
    ChatComposerToolbar* toolbar_;
    ChatVoiceArea* voiceArea_;
    // A child of the window, over everything in it, so no pane or frame cuts it; it goes with
    // the window when the window goes first.
    QPointer<ChatSuggestionList> suggestions_;

    void refresh();
    void refreshContext();
    void refreshError();
    void refreshSuggestions();
    void placeSuggestions();
    // The box's place in the window moves with every move of the box or of what holds it.
    void followAncestors();
    bool answering() const { return status_ == AgentStatus::needsInput; }
};
