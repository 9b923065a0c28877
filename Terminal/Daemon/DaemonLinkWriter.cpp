/*
 * Sends queued lines in order from one thread, under a deadline for each line and a bound on the
 * bytes that wait. After the first failure the socket is shut down, the queue is emptied and later
 * lines are refused. Callbacks run with the writer's lock released, in whichever thread dropped or
 * sent the line.
 */
#include "Terminal/Daemon/DaemonLinkWriter.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <poll.h>
#include <sys/socket.h>

// thread_ is the last member, so the lock, the queue and the flags exist before run() uses them.
DaemonLinkWriter::DaemonLinkWriter(int socket, Limits limits)
    : socket_(socket), limits_(limits), thread_([this] { run(); }) {}

DaemonLinkWriter::~DaemonLinkWriter() {
    std::deque<Line> dropped;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        dropped = std::exchange(queue_, {});
    }
    changed_.notify_one();
    // The connection is over when its writer goes; this also ends a wait for the socket.
    ::shutdown(socket_, SHUT_RDWR);
    thread_.join();
    drop(std::move(dropped));
}

void DaemonLinkWriter::enqueue(std::string bytes, Done done) {
    std::deque<Line> dropped;
    {
        std::lock_guard lock(mutex_);
        // queued_ still includes the line being written. A sum equal to the bound is accepted.
        if (!failed_ && !ending_ && queued_ + bytes.size() <= limits_.queuedBytes) {
            queued_ += bytes.size();
            queue_.push_back({std::move(bytes), std::move(done)});
            changed_.notify_one();
            return;
        }
        // Past the bound the peer has stopped reading: what is queued would only grow.
        if (!failed_ && !ending_) dropped = fail();
        // Added last, so the lines dropped here are reported in the order they were queued.
        dropped.push_back({std::move(bytes), std::move(done)});
    }
    drop(std::move(dropped));
}

std::deque<DaemonLinkWriter::Line> DaemonLinkWriter::fail() {
    failed_ = true;
    queued_ = 0;
    ::shutdown(socket_, SHUT_RDWR);
    return std::exchange(queue_, {});
}

void DaemonLinkWriter::drop(std::deque<Line> lines) {
    for (const Line& line : lines)
        if (line.done) line.done(false);
}

void DaemonLinkWriter::run() {
    for (;;) {
        Line line;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return ending_ || failed_ || !queue_.empty(); });
            if (ending_ || failed_) return;
            line = std::move(queue_.front());
            queue_.pop_front();
        }
        const bool sent = writeLine(line.bytes);
        std::deque<Line> dropped;
        {
            std::lock_guard lock(mutex_);
            // After fail() the count is already 0, and subtracting would wrap around.
            if (!ending_ && !failed_) queued_ -= line.bytes.size();
            if (!sent && !failed_) dropped = fail();
        }
        // Outside the lock: the caller's own lock is taken before this one when queueing.
        if (line.done) line.done(sent);
        drop(std::move(dropped));
        if (!sent) return;
    }
}

bool DaemonLinkWriter::writeLine(const std::string& bytes) {
    const auto deadline = std::chrono::steady_clock::now() + limits_.deadline;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Does not block, so the deadline is kept, and a closed peer gives an error, not SIGPIPE.
        const ssize_t count = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count > 0) {
            done += std::size_t(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        // Rounded up: 0.3 ms left becomes 1, where rounding down would end the line early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{socket_, POLLOUT, 0};
        const auto wait = std::min<std::chrono::milliseconds::rep>(left.count(), std::numeric_limits<int>::max());
        if (::poll(&entry, 1, int(wait)) < 0 && errno != EINTR) return false;
    }
    return true;
}
