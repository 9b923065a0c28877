#pragma once

class ChatConversation;
class QWidget;

// The conversation of the chat a view sits in, handed down from the chat view so that no
// view in between passes it on. The code highlighter and code colours travel the same way,
// set for the whole window (ChatCodeEnvironment).
namespace ChatEnvironment {

// Null takes the value away again.
void setConversation(QWidget& widget, ChatConversation* conversation);
// Null outside a chat view, and once the conversation is gone.
ChatConversation* conversation(const QWidget& widget);

}  // namespace ChatEnvironment
