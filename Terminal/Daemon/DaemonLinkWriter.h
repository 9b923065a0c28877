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

    // Called once per line: true once all of its bytes went out, false when it was dropped
    // (the connection failed or ended first, or the queue was full); on the writer's thread,
    // or in enqueue() or the destructor for a line dropped there.
    using Done = std::function<void(bool written)>;

    // Queues the bytes.
    void enqueue(std::string bytes, Done done = {});

private:
    struct Line {
        std::string bytes;
        Done done;
    };

    void run();
    bool writeLine(const std::string& bytes);
    // Shuts the socket down and hands back the lines it drops; under the lock.
    std::deque<Line> fail();
    static void drop(std::deque<Line> lines);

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
