#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>

// The newest bytes a child wrote to a stream, at most `limit` of them, shared between the
// thread that reads the stream and whoever shows what was said last.
class OutputTail {
public:
    explicit OutputTail(qsizetype limit) : limit_(limit) {}

    void append(QByteArrayView bytes);
    QByteArray bytes() const;
    // Decoded as UTF-8; a character cut at the front shows as U+FFFD.
    QString text() const;
    // The body of a reader thread: reads the descriptor to its end.
    void collect(int descriptor);

private:
    const qsizetype limit_;
    mutable std::mutex mutex_;
    QByteArray data_;
};
