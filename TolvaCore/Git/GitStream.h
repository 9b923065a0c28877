#pragma once

#include "Platform/Process/ProcessRunner.h"

#include <QByteArray>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

// The output of one git run, read as the reader asks for it: between reads git waits on its
// unread output, so a long answer is walked once and held only as far as it was read. Git
// starts at the first read, on a thread of its own; dropping the stream ends it.
class GitStream {
public:
    struct Piece {
        QByteArray records;            // whole records, each with its terminator
        std::optional<qint32> status;  // git's exit status, once its output has ended
        friend bool operator==(const Piece&, const Piece&) = default;
    };
    // The request that starts git, made on the stream's thread; none when git can't be run.
    using Start = std::function<std::optional<Platform::ProcessRunner::Request>()>;

    explicit GitStream(Start start);

    // The next `count` records ended by `terminator`, fewer once the output ends; none when git
    // could not run, or wrote nothing for `timeout` seconds. One read at a time is answered.
    QFuture<std::optional<Piece>> read(int count, char terminator, double timeout);

private:
    struct State;
    std::shared_ptr<State> state_;
};
