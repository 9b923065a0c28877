#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Agents/AgentKind.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

class ChatConnection;
class ChatConversation;

// Which sessions of the application show as a chat, and the conversation of every session
// that has been shown as one. Nothing is saved: after a restart every session shows its
// terminal. Main thread only.
class ChatsModel final : public QObject {
    Q_OBJECT

public:
    // Every conversation made here reaches its daemon through the connection, which outlives the model.
    explicit ChatsModel(ChatConnection& connection, Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                        QObject* parent = nullptr);
    ~ChatsModel() override;

    const QSet<QUuid>& chatSessions() const { return chatSessions_; }
    bool isChat(const QUuid& session) const { return chatSessions_.contains(session); }
    // Rises by one each time a session is switched to its chat, so its input takes focus.
    int focusRequest() const { return focusRequest_; }

    void setChat(bool on, const QUuid& session);
    // The session's conversation, made on the first call; later calls return it unchanged,
    // whatever agent and path they give (the chat tab opens it on its own path).
    ChatConversation& conversation(const QUuid& session, AgentKind agent, const QString& path);
    // Stops and forgets the conversations of every session not listed.
    void keepOnly(const QSet<QUuid>& sessions);

signals:
    void chatSessionsChanged();
    void focusRequestChanged();

private:
    ChatConnection& connection_;
    Platform::MainExecutor& executor_;
    QSet<QUuid> chatSessions_;
    int focusRequest_ = 0;
    QHash<QUuid, ChatConversation*> conversations_;
};
