#pragma once

#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Chat/ChatConnection.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <utility>

// A chat connection that answers from a script and logs every call, one line each:
// "open <path>", "older <epoch> <before>", "close", "prompt <text>", "type <text>",
// "drop <name>", "image <at> <index>", "complete <kind> <query>", "keys <k,k> [<guard>|<guard>]", "screen".
class ScriptedChatConnection final : public ChatConnection {
public:
    QStringList log;
    // What the screen shows; read_screen answers with it (none: unreadable).
    std::optional<QString> screen;
    // Screens shown by successive reads, before falling back to `screen`.
    std::deque<std::optional<QString>> screens;
    std::deque<std::optional<QString>> promptResults;  // default: taken
    std::deque<std::optional<QString>> keyResults;     // default: taken
    std::deque<ChatDrop> dropResults;                  // default: saved as /drops/<name>
    std::vector<ChatCompletion> completions;
    std::map<std::pair<quint64, int>, QByteArray> images;
    // Called after keys were taken, to let the "agent" redraw its screen.
    std::function<void(const QStringList& keys)> onKeys;
    // Called as a prompt or text arrives, to act while it is under way.
    std::function<void()> onPrompt;
    // Screen reads that never get an answer while set, to keep an operation running.
    bool holdsScreenReads = false;
    TranscriptHandler handler;
    int tokens = 0;

    QString openTranscript(const QUuid&, AgentKind, const QString& path, TranscriptHandler handler) override {
        log << "open " + path;
        this->handler = std::move(handler);
        return QStringLiteral("token-%1").arg(++tokens);
    }
    void loadOlder(const QString&, quint32 epoch, quint64 before) override {
        log << QStringLiteral("older %1 %2").arg(epoch).arg(before);
    }
    void closeTranscript(const QString&) override {
        log << "close";
        handler = nullptr;
    }
    QFuture<std::optional<QString>> sendPrompt(const QString& text, const QUuid&) override {
        log << "prompt " + text;
        if (onPrompt) onPrompt();
        return Platform::finished(next(promptResults, std::optional<QString>()));
    }
    QFuture<std::optional<QString>> typeText(const QString& text, const QUuid&) override {
        log << "type " + text;
        return Platform::finished(next(promptResults, std::optional<QString>()));
    }
    QFuture<ChatDrop> drop(const QByteArray&, const QString& name, const QUuid&) override {
        log << "drop " + name;
        return Platform::finished(next(dropResults, ChatDrop::saved("/drops/" + name)));
    }
    QFuture<std::optional<QByteArray>> transcriptImage(const QUuid&, const QString&, quint64 at, int index) override {
        log << QStringLiteral("image %1 %2").arg(at).arg(index);
        const auto found = images.find({at, index});
        return Platform::finished(found == images.end() ? std::nullopt : std::optional(found->second));
    }
    QFuture<std::vector<ChatCompletion>> complete(ChatCompletion::Kind kind, const QString& query, AgentKind,
                                                  const QUuid&) override {
        log << "complete " + ChatCompletion::word(kind) + ' ' + query;
        return Platform::finished(completions);
    }
    QFuture<std::optional<QString>> sendKeys(const QStringList& keys, const QUuid&, const QStringList& guard) override {
        log << "keys " + keys.join(',') + (guard.isEmpty() ? QString() : " [" + guard.join('|') + ']');
        auto result = next(keyResults, std::optional<QString>());
        if (!result && onKeys) onKeys(keys);
        return Platform::finished(result);
    }
    QFuture<std::optional<QString>> readScreen(const QUuid&) override {
        log << "screen";
        if (holdsScreenReads) {
            auto [future, fulfil] = Platform::promised<std::optional<QString>>();
            held_.push_back(std::move(fulfil));
            return future;
        }
        return Platform::finished(next(screens, screen));
    }

    // Answers the reads held so far with the screen.
    void releaseScreenReads(const std::optional<QString>& shown) {
        for (auto& fulfil : std::exchange(held_, {})) fulfil(shown);
    }

    // Calls of one kind, in order.
    QStringList calls(const QString& prefix) const {
        QStringList found;
        for (const QString& line : log)
            if (line.startsWith(prefix)) found << line;
        return found;
    }

private:
    std::vector<std::function<void(std::optional<QString>)>> held_;

    template <class T>
    static T next(std::deque<T>& queue, T fallback) {
        if (queue.empty()) return fallback;
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};
