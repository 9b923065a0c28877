#pragma once

// `tolvad attach`: the program inside every daemon-served terminal. It attaches to one
// session over "daemon.sock", relays the terminal both ways in raw mode, and re-attaches
// by itself when the daemon goes away and comes back.

#include "base/fd.h"
#include "server/core/paths.h"
#include "server/protocol/attach_frame.h"
#include "server/protocol/hello.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace attach {

using Clock = std::chrono::steady_clock;

// How the client reads the time and waits; tests step it instead of sleeping.
class Timer {
public:
    virtual ~Timer() = default;
    virtual Clock::time_point now() = 0;
    virtual void sleep_for(Clock::duration duration) = 0;
};

std::shared_ptr<Timer> real_timer();

struct Options {
    server::DaemonPaths paths;
    std::string session;
    bool remote = false;  // the directory is the application's relay of a remote machine
    bool guest = false;   // a session of another Mac: joined, never created
    std::optional<std::string> cwd;

    bool remote_like() const { return remote || guest; }
};

// The descriptors the client works on: the terminal's standard streams in the program.
struct Streams {
    int input = 0;
    int output = 1;
    int error = 2;
};

// Connects, attaches and relays until the session ends or the client gives up; returns the
// process exit status.
int run(const Options& options, const Streams& streams = {}, std::shared_ptr<Timer> timer = real_timer());

// Where a created session starts: `--cwd`, else this directory, else HOME of the map, else "/".
std::string creation_directory(const std::optional<std::string>& cwd, const std::map<std::string, std::string>& env);

// The Chinese text when the first set locale variable names Chinese, else the English one.
std::string_view pick_text(std::string_view chinese, std::string_view english);

// The window size of a terminal descriptor, 80 by 24 when it reports none.
protocol::Size window_size(int fd);

// The attach hello of one cycle; `create` is left out by the caller's rules.
protocol::Hello attach_hello(const Options& options, const protocol::Size& size,
                             std::optional<protocol::CreateSession> create);

// The state the main thread and the two pumps share. Frames are written whole under the
// lock, so they never interleave on the connection.
class Link {
public:
    static constexpr std::size_t kMaxPending = 65536;
    static constexpr Clock::duration kPendingAge = std::chrono::seconds(2);

    explicit Link(std::shared_ptr<Timer> timer) : timer_(std::move(timer)) {}

    // Writes the frame to the current connection. While disconnected an Input frame's bytes
    // wait for the next connection (within the limit); other frames are dropped. A failed
    // write counts as a lost connection, so the frame waits like the others.
    void send(const protocol::AttachFrame& frame);

    // Takes `writer` as the new connection (closing the previous one), sends it `size` and
    // then the input typed meanwhile when its first byte is recent enough; older input is
    // dropped.
    void connect(int writer, const protocol::AttachFrame& size);

    // Closes the writer; from now on typed input waits.
    void disconnect();

private:
    void keep_pending(const protocol::AttachFrame& frame);

    std::mutex mutex_;
    std::shared_ptr<Timer> timer_;
    base::Fd writer_;
    std::string pending_;
    std::optional<Clock::time_point> pending_since_;
};

}  // namespace attach
