#pragma once

#include "TolvaCore/Agents/AgentStatus.h"
#include "TolvaCore/Chat/ChatModelState.h"
#include "TolvaUI/Chat/ChatComposerArea.h"

#include <QWidget>

#include <optional>

class ChatModeMenu;
class ChatModelMenu;
class ChatPanelView;
class ChatSendButton;
class QFrame;
class QHBoxLayout;

// The composer box's bottom row: attach, slash command, mention, the permission mode, the
// model (or the agent's own model panel), dictation, stop and send.
class ChatComposerToolbar final : public QWidget {
    Q_OBJECT

public:
    ChatComposerToolbar(ChatConversation& conversation, ChatComposerArea& area, ChatComposerServices services,
                        QWidget* parent = nullptr);
    ~ChatComposerToolbar() override;

    void setStatus(std::optional<AgentStatus> status);
    void setModelLabel(std::optional<ChatModelState> label);
    // The conversation's mode, model, sending or panel changed.
    void refresh();

    ComposerChip& attachButton() const { return *attach_; }
    ChatModeMenu* modeMenu() const;
    ChatModelMenu* modelMenu() const { return model_; }
    ComposerChip* dictateButton() const { return dictate_; }
    ChatSendButton* stopButton() const;
    ChatSendButton& sendButton() const { return *send_; }
    // The agent's model panel while its popover is open.
    ChatPanelView* panel() const;
    void showPanel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChatConversation& conversation_;
    ChatComposerArea& area_;
    ChatComposerServices services_;
    std::optional<AgentStatus> status_;
    std::optional<ChatModelState> modelLabel_;
    QHBoxLayout* row_;
    ComposerChip* attach_;
    ComposerChip* commands_;
    ComposerChip* mention_;
    ChatModeMenu* mode_ = nullptr;
    ChatModelMenu* model_ = nullptr;
    ComposerChip* dictate_ = nullptr;
    ChatSendButton* stop_;
    ChatSendButton* send_;
    QFrame* popover_ = nullptr;
    ChatPanelView* panel_ = nullptr;

    void rebuildModelMenu();
    void closePanel();
    void panelClosed();
};
