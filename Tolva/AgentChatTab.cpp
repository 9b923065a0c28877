/*
 * Wraps one chat view in a margin-free widget and ties it to its conversation. The constructor
 * builds the view with the first inputs, setInputs() pushes later ones into that same view, and
 * the show event opens the conversation.
 */
#include "Tolva/AgentChatTab.h"

#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaUI/Chat/ChatView.h"

#include <QShowEvent>
#include <QVBoxLayout>

AgentChatTab::AgentChatTab(ChatConversation& conversation, std::optional<AgentActivity> activity, AgentKind agent,
                           QString path, int focusRequest, ChatContext context, std::function<void()> openTerminal,
                           VoiceInput* voice, QWidget* parent)
    : QWidget(parent), conversation_(conversation), agent_(agent), path_(std::move(path)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ChatView(conversation, std::move(activity), focusRequest, false, std::move(context),
                         std::move(openTerminal), ChatViewServices{.voice = voice}, this);
    layout->addWidget(view_);
}

void AgentChatTab::setInputs(std::optional<AgentActivity> activity, int focusRequest, ChatContext context) {
    view_->setActivity(std::move(activity));
    view_->setFocusRequest(focusRequest);
    view_->setContext(std::move(context));
}

void AgentChatTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a minimized window being restored,
    // and must not reopen the conversation.
    if (!event->spontaneous()) conversation_.open(path_, agent_);
}
