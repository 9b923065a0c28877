#pragma once

#include "TolvaCore/Agents/AgentHookMessage.h"

#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <thread>

// The application's own unix socket for hook messages, used when its terminals run without
// a session daemon. One message per connection, read to its end within a deadline, never answered. Everything
// after construction runs on the server's one thread, one connection after another.
class AgentHookServer {
public:
    struct ServerError {
        enum class Kind { socket, pathTooLong };
        Kind kind = Kind::socket;
        int error = 0;  // errno of the failing call, for socket
        QString description() const;
    };
    // Called on the server's thread once per decoded message.
    using MessageHandler = std::function<void(AgentHookMessage)>;
    struct Readers {
        ClaudeHookEvent::TranscriptReader transcriptTitle;
        CodexHookEvent::ThreadNameReader codexThreadName;
    };

    static constexpr qsizetype maxPathBytes = 103;
    static constexpr qsizetype maxMessageBytes = 32 * 1024 * 1024 + 4096;
    // How long one connection may take for its whole message, as long as the daemon's intake gives one.
    static constexpr std::chrono::seconds messageDeadline{2};

    // Binds (replacing any file at the path), gives the socket mode 0600 and starts serving.
    // Peers of another user are closed unread; a connection whose message is not whole within
    // `deadline` is closed unread too.
    static std::expected<std::unique_ptr<AgentHookServer>, ServerError>
    listen(const QString& socketPath, MessageHandler onMessage, Readers readers = {},
           std::chrono::milliseconds deadline = messageDeadline);

    // Stops at once, also in the middle of reading a connection; closes the socket and removes its file.
    ~AgentHookServer();
    AgentHookServer(const AgentHookServer&) = delete;
    AgentHookServer& operator=(const AgentHookServer&) = delete;

    const QString& socketPath() const { return socketPath_; }

private:
    AgentHookServer(QString socketPath, int listener, int wake, MessageHandler onMessage, Readers readers,
                    std::chrono::milliseconds deadline);

    void serve();
    void acceptConnections();
    std::optional<QByteArray> readConnection(int connection) const;

    QString socketPath_;
    int listener_;
    int wake_;  // an eventfd that ends serve()
    MessageHandler onMessage_;
    Readers readers_;
    std::chrono::milliseconds deadline_;
    std::thread thread_;
};
