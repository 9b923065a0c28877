#pragma once

#include "TolvaUI/Chat/ChatView.h"

#include <QDialog>
#include <QString>

#include <memory>

class ChatConversation;

// A sub-agent's open chat: the task step it came from, its title and its own conversation.
struct SubagentChat {
    QString id;
    QString title;
    std::unique_ptr<ChatConversation> conversation;
};

// A window-modal sheet following a sub-agent's transcript in a read-only chat view, with
// "Done" to close it. It owns the sub-agent's conversation.
class SubagentChatSheet final : public QDialog {
    Q_OBJECT

public:
    SubagentChatSheet(SubagentChat chat, ChatView::Services services, QWidget* parent);
    ~SubagentChatSheet() override;

    const SubagentChat& chat() const { return chat_; }
    ChatView& chatView() { return *view_; }

private:
    SubagentChat chat_;
    ChatView* view_ = nullptr;
};
