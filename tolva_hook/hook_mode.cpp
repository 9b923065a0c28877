#include "tolva_hook/hook_mode.h"

#include "tolva_hook/agent_pid.h"
#include "tolva_hook/hook_message.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hook {

namespace {

constexpr std::size_t read_chunk = 65'536;

using Clock = std::chrono::steady_clock;

// Longer than an upgrade holds the daemon's accepts (its hook deliveries, the sessions'
// stop and the new build's start), so that a message sent then waits for the build that
// serves next; short enough that a reader that is stuck for good lets the agent go.
constexpr auto send_deadline = std::chrono::seconds(10);

// Sets the send time-out to what is left until the deadline; false once nothing is left
// (a zero time-out would mean waiting for ever).
bool limit_to(int fd, Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
    timeout.tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000);
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0;
}

class Socket {
public:
    Socket() : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> read_payload(int fd) {
    std::string payload;
    bool too_large = false;
    char chunk[read_chunk];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (too_large) continue;  // drain the agent's pipe, keep nothing
        if (payload.size() + static_cast<std::size_t>(n) > max_payload) {
            too_large = true;
            std::string().swap(payload);
            continue;
        }
        payload.append(chunk, static_cast<std::size_t>(n));
    }
    if (too_large) return std::nullopt;
    return payload;
}

void send_message(const Mode& mode, std::string_view socket_path, std::string_view message) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path.empty() || socket_path.size() > mode.max_socket_path ||
        socket_path.size() >= sizeof address.sun_path) {
        return;
    }
    std::memcpy(address.sun_path, socket_path.data(), socket_path.size());

    Socket socket;
    if (socket.fd() < 0) return;
    auto deadline = Clock::now() + send_deadline;
    if (!limit_to(socket.fd(), deadline)) return;
    if (connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
    while (!message.empty()) {
        if (!limit_to(socket.fd(), deadline)) return;
        ssize_t n = send(socket.fd(), message.data(), message.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        message.remove_prefix(static_cast<std::size_t>(n));
    }
}

void run(const Mode& mode, std::string_view agent) {
    std::signal(SIGPIPE, SIG_IGN);
    auto payload = read_payload(STDIN_FILENO);
    if (!payload || payload->empty() || !is_agent_name(agent)) return;
    const char* session = std::getenv("TOLVA_SESSION_ID");
    if (!session || !is_session_id(session)) return;
    const char* socket_path = std::getenv("TOLVA_SOCKET");
    if (!socket_path || *socket_path == '\0') return;
    auto pid = agent_pid(agent);
    if (!pid.send) return;
    std::string message = message_header(agent, session, pid.pid);
    message += *payload;
    send_message(mode, socket_path, message);
}

}  // namespace hook
