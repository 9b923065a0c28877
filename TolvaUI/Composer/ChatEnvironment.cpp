/*
 * Keeps the conversation in a widget's environment values as a guarded pointer, so one already
 * destroyed reads back as null instead of dangling.
 */
#include "TolvaUI/Composer/ChatEnvironment.h"

#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QPointer>
#include <QVariant>

// Has to stand outside the namespace and ahead of the first `fromValue` with this type.
Q_DECLARE_METATYPE(QPointer<ChatConversation>)

namespace ChatEnvironment {

namespace {
constexpr char conversationKey[] = "tolva.chatConversation";
}  // namespace

void setConversation(QWidget& widget, ChatConversation* conversation) {
    ViewEnvironment::setValue(widget, conversationKey, QVariant::fromValue(QPointer<ChatConversation>(conversation)));
}

ChatConversation* conversation(const QWidget& widget) {
    const QVariant value = ViewEnvironment::value(widget, conversationKey);
    return value.isValid() ? value.value<QPointer<ChatConversation>>().data() : nullptr;
}

}  // namespace ChatEnvironment
