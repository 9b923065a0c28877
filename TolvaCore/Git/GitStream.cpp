#include "TolvaCore/Git/GitStream.h"

#include "Platform/Async/Background.h"

#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <unistd.h>

struct GitStream::State {
    Start start;
    std::mutex mutex;  // one read at a time
    bool started = false;
    std::unique_ptr<Platform::ProcessRunner::Channel> channel;
    QByteArray buffered;  // read from git, not yet given out
    std::optional<qint32> status;

    bool ensureStarted() {
        if (std::exchange(started, true)) return channel != nullptr;
        const std::optional<Platform::ProcessRunner::Request> request = start();
        if (!request) return false;
        auto opened =
            Platform::ProcessRunner::Channel::open(*request, {.input = false, .output = true, .error = false});
        if (!opened) return false;
        channel = std::move(*opened);
        return true;
    }

    // The end of the first `count` records, or none when fewer are buffered.
    std::optional<qsizetype> endOf(int count, char terminator) {
        qsizetype at = 0;
        for (int found = 0; found < count; ++found) {
            const qsizetype next = buffered.indexOf(terminator, at);
            if (next < 0) return std::nullopt;
            at = next + 1;
        }
        return at;
    }

    std::optional<Piece> read(int count, char terminator, std::chrono::milliseconds timeout) {
        std::lock_guard lock(mutex);
        if (!ensureStarted()) return std::nullopt;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        std::optional<qsizetype> end;
        while (!(end = endOf(count, terminator)) && !status) {
            pollfd wanted{channel->output(), POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            if (::poll(&wanted, 1, int(std::min<qint64>(left.count(), 1000))) < 0 && errno != EINTR)
                return std::nullopt;
            char chunk[65536];
            const ssize_t got = ::read(channel->output(), chunk, sizeof chunk);
            if (got > 0) {
                buffered.append(chunk, got);
                // Git is still walking: the wait for a page starts again with each answer.
                deadline = std::chrono::steady_clock::now() + timeout;
            } else if (got == 0) {
                status = channel->waitForExit();
            } else if (errno != EAGAIN && errno != EINTR) {
                return std::nullopt;
            }
        }
        const qsizetype taken = end.value_or(buffered.size());
        Piece piece{buffered.left(taken), status};
        buffered.remove(0, taken);
        return piece;
    }
};

GitStream::GitStream(Start start) : state_(std::make_shared<State>()) { state_->start = std::move(start); }

QFuture<std::optional<GitStream::Piece>> GitStream::read(int count, char terminator, double timeout) {
    const auto wait = std::chrono::milliseconds(qint64(std::max(0.0, timeout) * 1000));
    // Git may take long to answer. The read holds the state, so a stream dropped meanwhile
    // ends git once the read is over.
    return Platform::onThreadOfItsOwn(
        [state = state_, count, terminator, wait] { return state->read(count, terminator, wait); });
}
