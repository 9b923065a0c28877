#pragma once

#include <QByteArray>

#include <optional>

// A byte stream to a daemon (one multiplexed stream of a machine link, say). Chunks carry
// no framing. One thread at a time receives; sends keep their order; close() may be called
// from any thread, any number of times, and always ends receive().
class DaemonStream {
public:
    virtual ~DaemonStream() = default;

    // Blocks for the next chunk in arrival order; none once the stream has ended.
    virtual std::optional<QByteArray> receive() = 0;
    // Hands the bytes over and returns at once.
    virtual void send(QByteArray bytes) = 0;
    // Returns once the bytes are written, or at once when the stream is gone.
    virtual void sendAndWait(QByteArray bytes) = 0;
    virtual void close() = 0;
};
