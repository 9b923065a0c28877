/*
 * Gives the attach tests a clock they control, a server thread that answers connections from a
 * queue of scripts, a framed view of one connection, and a temporary file that collects output.
 * Client and server are threads of one process, so time, sleeps, scripts and hellos sit behind
 * mutexes, and sleeps() and hellos() return copies. listen() starts the server thread; stop() ends
 * and joins it, and the destructor calls stop() too.
 */
#pragma once

// A scripted stand-in for the daemon's attach side, and a timer that steps instead of
// sleeping, so the attach client's waits and reconnections run in no time.

#include "attach_client.h"
#include "base/fd.h"
#include "server/tests/daemon_process.h"
#include "server/protocol/file_io.h"
#include "unix_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace attach_test {

using namespace std::chrono_literals;

using tolvad_test::TempDir;

// Time moves only when the client sleeps; `on_sleep` sees every sleep.
class SteppedTimer final : public attach::Timer {
public:
    attach::Clock::time_point now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleep_for(attach::Clock::duration duration) override {
        std::function<void(attach::Clock::duration)> hook;
        {
            std::lock_guard lock(mutex_);
            now_ += duration;
            sleeps_.push_back(duration);
            // Copied under the lock but called after its release, so a hook may call now, advance
            // or sleeps, which take the same mutex.
            hook = on_sleep;
        }
        if (hook) hook(duration);
    }
    // Moves time without recording a sleep, so tests that count sleeps are not disturbed.
    void advance(attach::Clock::duration duration) {
        std::lock_guard lock(mutex_);
        now_ += duration;
    }
    std::vector<attach::Clock::duration> sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    std::function<void(attach::Clock::duration)> on_sleep;

private:
    std::mutex mutex_;
    attach::Clock::time_point now_{};
    std::vector<attach::Clock::duration> sleeps_;
};

// One accepted connection as the stand-in sees it.
class Peer {
public:
    explicit Peer(int fd) : fd_(fd), reader_(fd) {}
    std::string hello() {
        // The result has two layers, and a missing one at either level becomes an empty string.
        // Reading through reader_ keeps bytes that arrive behind the newline for next_frame.
        auto line = reader_.read_line(1 << 20);
        return line && *line ? **line : std::string();
    }
    // A failed send is ignored, so a script runs on even when the client has gone.
    void send(std::string_view bytes) { (void)unix_socket::send_all(fd_.get(), bytes); }
    void reply(std::string_view line) { send(std::string(line) + "\n"); }
    void frame(const protocol::AttachFrame& frame) { send(frame.encode()); }
    // The next frame from the client, none at its end.
    std::optional<protocol::AttachFrame> next_frame() {
        auto next = protocol::read_frame(reader_);
        if (!next) return std::nullopt;
        if (auto* frame = std::get_if<protocol::AttachFrame>(&*next)) return std::move(*frame);
        return std::nullopt;
    }
    int fd() const { return fd_.get(); }

private:
    // Declared before reader_, which uses the same descriptor and is therefore destroyed first.
    base::Fd fd_;
    protocol::BufferedReader reader_;
};

// Listens on "daemon.sock" of a fresh directory and serves each connection with the next
// script; connections beyond the scripts are closed at once.
class FakeDaemon {
public:
    using Script = std::function<void(Peer&)>;

    FakeDaemon() : paths_(server::daemon_paths(dir_.path())) {}
    ~FakeDaemon() { stop(); }

    void listen() {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, paths_.socket.c_str(), sizeof(address.sun_path) - 1);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("listen");
        // The socket already listens at this point, so a client may connect as soon as this method
        // returns and waits in the backlog until accepted.
        server_ = std::thread([this] { serve(); });
    }
    void script(Script script) {
        std::lock_guard lock(mutex_);
        scripts_.push_back(std::move(script));
    }
    std::vector<std::string> hellos() {
        std::lock_guard lock(mutex_);
        return hellos_;
    }
    const server::DaemonPaths& paths() const { return paths_; }
    void stop() {
        // Makes a second call, or one without listen(), do nothing. Otherwise shutdown wakes the
        // blocked accept4, and the descriptor is closed only after the join, so its number cannot
        // be reused while the thread needs it.
        if (listener_ < 0) return;
        ::shutdown(listener_, SHUT_RDWR);
        server_.join();
        ::close(listener_);
        listener_ = -1;
    }

private:
    void serve() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            // Lives for one round of the loop, so a script that simply returns closes the
            // connection.
            Peer peer(fd);
            const std::string hello = peer.hello();
            Script script;
            {
                std::lock_guard lock(mutex_);
                hellos_.push_back(hello);
                if (!scripts_.empty()) {
                    // Taken out under the lock and run after it, so hellos() and script() stay
                    // usable during a long script.
                    script = std::move(scripts_.front());
                    scripts_.pop_front();
                }
            }
            if (script) script(peer);
        }
    }

    TempDir dir_;
    server::DaemonPaths paths_;
    int listener_ = -1;
    std::thread server_;
    std::mutex mutex_;
    std::deque<Script> scripts_;
    std::vector<std::string> hellos_;
};

// A file that collects what the client writes on one of its streams.
class Capture {
public:
    Capture() : file_(std::tmpfile()) {}
    ~Capture() { std::fclose(file_); }
    int fd() const { return fileno(file_); }
    std::string text() const {
        std::string out;
        char chunk[4096];
        for (off_t at = 0;;) {
            // Reads at its own offset. The file position is shared with the client's writes, and
            // moving it would change where the next one lands.
            const ssize_t n = ::pread(fd(), chunk, sizeof chunk, at);
            if (n <= 0) return out;
            out.append(chunk, static_cast<std::size_t>(n));
            at += n;
        }
    }

private:
    std::FILE* file_;
};

// Has no newline: reply() adds it, and tests that join a frame to the same write add it
// themselves.
inline const std::string attached_reply = R"({"type":"attached","created":true})";

}  // namespace attach_test
