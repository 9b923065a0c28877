/*
 * Sends queued lines over a socket from a dedicated thread. enqueue() adds a line under the mutex
 * and wakes run(), which takes lines in order, sends each with the mutex released and then runs
 * its callback. Both sides share the queue, its byte count and the ending and failed flags under
 * that mutex; once either flag is set, new lines are dropped without a callback.
 */
#include "Terminal/DaemonLinkWriter.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <poll.h>
#include <sys/socket.h>

// thread_ is the last member, so the mutex, queue and flags exist before run() uses them.
DaemonLinkWriter::DaemonLinkWriter(int socket, Limits limits)
    : socket_(socket), limits_(limits), thread_([this] { run(); }) {}

DaemonLinkWriter::~DaemonLinkWriter() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_one();
    // The connection is over when its writer goes; this also ends a wait for the socket.
    ::shutdown(socket_, SHUT_RDWR);
    thread_.join();
}

void DaemonLinkWriter::enqueue(std::string bytes, std::function<void()> written) {
    {
        std::lock_guard lock(mutex_);
        if (failed_ || ending_) return;
        // queued_ still counts the line being sent: with a bound of 100, 60 bytes in flight and 50
        // new ones fail the link though the queue is empty.
        if (queued_ + bytes.size() > limits_.queuedBytes) {
            // The peer has stopped reading: what is queued would only grow.
            fail();
            return;
        }
        queued_ += bytes.size();
        queue_.push_back({std::move(bytes), std::move(written)});
    }
    changed_.notify_one();
}

// Called with mutex_ held. The shutdown also ends a poll in progress, so the thread need not wait
// out its deadline.
void DaemonLinkWriter::fail() {
    failed_ = true;
    queue_.clear();
    queued_ = 0;
    ::shutdown(socket_, SHUT_RDWR);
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
        {
            std::lock_guard lock(mutex_);
            // A fail() during the send has already reset queued_ to 0, so subtracting here would
            // wrap the unsigned count.
            if (ending_ || failed_) return;
            queued_ -= line.bytes.size();
            if (!sent) {
                fail();
                return;
            }
        }
        // Outside the lock: the caller's own lock is taken before this one when queueing.
        if (line.written) line.written();
    }
}

bool DaemonLinkWriter::writeLine(const std::string& bytes) {
    // Fixed before the loop, so a peer that takes a few bytes at a time can't extend it.
    const auto deadline = std::chrono::steady_clock::now() + limits_.deadline;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count > 0) {
            done += std::size_t(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        // Rounded up, so that 0.4 ms left polls for 1 ms instead of counting as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{socket_, POLLOUT, 0};
        const auto wait = std::min<std::chrono::milliseconds::rep>(left.count(), std::numeric_limits<int>::max());
        if (::poll(&entry, 1, int(wait)) < 0 && errno != EINTR) return false;
    }
    return true;
}
