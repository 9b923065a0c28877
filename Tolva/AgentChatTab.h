#pragma once

#include "TolvaCore/Agents/AgentActivity.h"
#include "TolvaUI/Composer/ChatContext.h"

#include <QWidget>

#include <functional>
#include <optional>

class ChatConversation;
class ChatView;
class VoiceInput;

// A session's tab while it shows as a chat: the chat view over the session's conversation,
// which it opens on the agent's transcript each time it is shown, so every showing reloads
// the conversation from the transcript. With a voice input the composer offers dictation.
class AgentChatTab final : public QWidget {
    Q_OBJECT

public:
    AgentChatTab(ChatConversation& conversation, std::optional<AgentActivity> activity, AgentKind agent, QString path,
                 int focusRequest, ChatContext context, std::function<void()> openTerminal, VoiceInput* voice = nullptr,
                 QWidget* parent = nullptr);

    // What the session is now: its agent's state, the window's focus counter, its folder and
    // branch. The owner hands them at every change, for as long as the tab shows.
    void setInputs(std::optional<AgentActivity> activity, int focusRequest, ChatContext context);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ChatConversation& conversation_;
    AgentKind agent_;
    QString path_;
    ChatView* view_;
};
