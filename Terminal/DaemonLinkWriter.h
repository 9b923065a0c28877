#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Writes one connection's lines on a thread of its own, so that a caller never waits on the
// socket. Each line has one deadline for all of its bytes; a line that misses it, or a queue
// that grows past its bound because the peer stopped reading, shuts the socket down, which
// ends the connection's reader.
class DaemonLinkWriter {
public:
    struct Limits {
        std::chrono::milliseconds deadline;
        std::size_t queuedBytes;
    };

    DaemonLinkWriter(int socket, Limits limits);
    // Drops what is still queued and waits for the thread.
    ~DaemonLinkWriter();
    DaemonLinkWriter(const DaemonLinkWriter&) = delete;
    DaemonLinkWriter& operator=(const DaemonLinkWriter&) = delete;

    // Queues the bytes; `written` runs on the writer's thread once all of them went out.
    void enqueue(std::string bytes, std::function<void()> written = {});

private:
    struct Line {
        std::string bytes;
        std::function<void()> written;
    };

    void run();
    bool writeLine(const std::string& bytes);
    void fail();

    const int socket_;
    const Limits limits_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Line> queue_;
    std::size_t queued_ = 0;
    bool ending_ = false;
    bool failed_ = false;
    std::thread thread_;
};
