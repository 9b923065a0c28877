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
class FlowLayout;
class QBoxLayout;
class QFrame;

// The composer box's bottom row: attach, slash command, mention, the permission mode, the
// model (or the agent's own model panel), dictation, stop and send. Where the row is too
// narrow for both ends, the trailing controls go on a line of their own, and each end wraps
// its controls onto more lines, so none lies over another.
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

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ChatConversation& conversation_;
    ChatComposerArea& area_;
    ChatComposerServices services_;
    std::optional<AgentStatus> status_;
    std::optional<ChatModelState> modelLabel_;
    QBoxLayout* row_;
    QWidget* leading_;
    QWidget* trailing_;
    FlowLayout* leadingFlow_;
    FlowLayout* trailingFlow_;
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

    // Whether both ends fit on one line of the width inside the margins.
    bool fitsOneLine(int inner) const;
    void rebuildModelMenu();
    void closePanel();
    void panelClosed();
};
