#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Chat/ChatCompletion.h"
#include "TolvaCore/Chat/TranscriptBatch.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// What a transcript subscription's handler receives: a batch of rows, or the error word
// ("unknown", "unavailable", ...) that ended the subscription.
struct ChatTranscriptEvent {
    struct Failed {
        QString word;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<TranscriptBatch, Failed> value;

    static ChatTranscriptEvent batch(TranscriptBatch batch) { return {std::move(batch)}; }
    static ChatTranscriptEvent failed(QString word) { return {Failed{std::move(word)}}; }
    const TranscriptBatch* batch() const { return std::get_if<TranscriptBatch>(&value); }
    const Failed* failure() const { return std::get_if<Failed>(&value); }
    friend bool operator==(const ChatTranscriptEvent&, const ChatTranscriptEvent&) = default;
};

// The outcome of handing a file to a terminal's agent.
struct ChatDrop {
    struct Saved {
        QString path;
        friend bool operator==(const Saved&, const Saved&) = default;
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Saved, Failed> value;

    static ChatDrop saved(QString path) { return {Saved{std::move(path)}}; }
    static ChatDrop failed(QString message) { return {Failed{std::move(message)}}; }
    // The sentence for a daemon's (or our own) error word about a drop.
    static QString failureMessage(const QString& word);
    friend bool operator==(const ChatDrop&, const ChatDrop&) = default;
};

// The sentence for an error word of a key sending ("screen-changed", "no-answer", ...).
struct ChatKeysFailure {
    static QString message(const QString& word);
};

// The sentence for an error word about a typed prompt or text ("empty", "ended", ...).
QString promptFailureMessage(const QString& word);

// How a chat reaches the agent in a terminal, wherever the terminal runs. Main thread
// only; every future finishes once, on the main thread.
class ChatConnection {
public:
    using TranscriptHandler = std::function<void(const ChatTranscriptEvent&)>;
    // A reference that empties when the connection goes away.
    class Weak {
    public:
        Weak() = default;
        ChatConnection* get() const {
            const auto self = self_.lock();
            return self ? *self : nullptr;
        }

    private:
        friend class ChatConnection;
        explicit Weak(std::weak_ptr<ChatConnection* const> self) : self_(std::move(self)) {}
        std::weak_ptr<ChatConnection* const> self_;
    };

    ChatConnection() : self_(std::make_shared<ChatConnection* const>(this)) {}
    ChatConnection(const ChatConnection&) = delete;
    ChatConnection& operator=(const ChatConnection&) = delete;
    virtual ~ChatConnection() = default;

    Weak weak() const { return Weak(self_); }

    // Returns the subscription's token at once; batches and the failure reach the handler.
    virtual QString openTranscript(const QUuid& session, AgentKind agent, const QString& path,
                                   TranscriptHandler handler) = 0;
    virtual void loadOlder(const QString& token, quint32 epoch, quint64 before) = 0;
    virtual void closeTranscript(const QString& token) = 0;

    // None on success, else the sentence for the user.
    virtual QFuture<std::optional<QString>> sendPrompt(const QString& text, const QUuid& session) = 0;
    virtual QFuture<std::optional<QString>> typeText(const QString& text, const QUuid& session) = 0;
    virtual QFuture<ChatDrop> drop(const QByteArray& data, const QString& name, const QUuid& session) = 0;
    virtual QFuture<std::optional<QByteArray>> transcriptImage(const QUuid& session, const QString& path, quint64 at,
                                                               int index) = 0;
    virtual QFuture<std::vector<ChatCompletion>> complete(ChatCompletion::Kind kind, const QString& query,
                                                          AgentKind agent, const QUuid& session) = 0;
    // None on success, else the error word.
    virtual QFuture<std::optional<QString>> sendKeys(const QStringList& keys, const QUuid& session,
                                                     const QStringList& screen) = 0;
    virtual QFuture<std::optional<QString>> readScreen(const QUuid& session) = 0;

    // Tells the handler "unavailable" in a later turn of the main thread, never from inside
    // the caller's own call.
    static void failUnavailable(TranscriptHandler handler,
                                Platform::MainExecutor& executor = Platform::MainExecutor::main());

private:
    std::shared_ptr<ChatConnection* const> self_;
};
