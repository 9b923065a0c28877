/*
 * Keeps two separate records by session id: the set shown as chats and the conversations made so
 * far. Switching a chat off leaves its conversation in place for the next showing; only keepOnly()
 * and the destructor stop conversations.
 */
#include "Tolva/ChatsModel.h"

#include "TolvaCore/Chat/ChatConversation.h"

ChatsModel::ChatsModel(ChatConnection& connection, Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), connection_(connection), executor_(executor) {}

ChatsModel::~ChatsModel() {
    // The conversations are children, deleted later by the QObject base; they are stopped while
    // the model's own members still exist.
    for (ChatConversation* conversation : std::as_const(conversations_)) conversation->stop();
}

void ChatsModel::setChat(bool on, const QUuid& session) {
    if (!on) {
        if (chatSessions_.remove(session)) emit chatSessionsChanged();
        return;
    }
    if (!chatSessions_.contains(session)) {
        chatSessions_.insert(session);
        emit chatSessionsChanged();
    }
    // Rises even when the session already shows as a chat, so asking again brings the focus back.
    ++focusRequest_;
    emit focusRequestChanged();
}

ChatConversation& ChatsModel::conversation(const QUuid& session, AgentKind agent, const QString& path) {
    if (ChatConversation* existing = conversations_.value(session)) return *existing;
    auto* made = new ChatConversation(session, agent, path, &connection_, executor_, this);
    conversations_.insert(session, made);
    return *made;
}

void ChatsModel::keepOnly(const QSet<QUuid>& sessions) {
    for (auto entry = conversations_.begin(); entry != conversations_.end();) {
        if (sessions.contains(entry.key())) {
            ++entry;
            continue;
        }
        ChatConversation* gone = entry.value();
        entry = conversations_.erase(entry);
        gone->stop();
        // A view showing it may still be on the stack of this update.
        gone->deleteLater();
    }
    QSet<QUuid> kept = chatSessions_;
    kept.intersect(sessions);
    // An intersection can only shrink the set, so equal sizes mean that nothing was dropped.
    if (kept.size() == chatSessions_.size()) return;
    chatSessions_ = std::move(kept);
    emit chatSessionsChanged();
}
