/*
 * Connects standard input and output to a directory's daemon, starting the daemon when no
 * connection can be made. A start goes through a systemd user unit where the host supports one,
 * otherwise through a detached process, and the socket is then polled until it answers. Once
 * connected, the ready text goes out before any daemon byte. A detached thread then copies input
 * while the main thread copies output, and the output side alone decides when the relay ends.
 */
#include "bridge.h"

#include "base/error.h"
#include "base/fd.h"
#include "base/spawn.h"
#include "base/utf8.h"
#include "server/protocol/file_io.h"
#include "server/daemon/start.h"
#include "server/core/user.h"
#include "unix_socket.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace bridge {

namespace {

using namespace std::chrono_literals;
using base::Result;

constexpr std::size_t kChunk = 65536;
// With a retry every 50 ms, this allows roughly 200 connection attempts before giving up.
constexpr auto kStartWait = 10s;
constexpr auto kRetry = 50ms;

std::optional<std::string> user_name() {
    // An unset, empty or non-UTF-8 USER falls through to the user lookup.
    if (const char* user = std::getenv("USER"); user && *user && base::is_valid_utf8(user)) return user;
    return server::current_user_name();
}

// The executable when the host keeps a lingering systemd user manager for this user.
std::optional<std::filesystem::path> systemd_program() {
    std::error_code error;
    // This folder exists only where systemd is the running init system. The calls taking `error`
    // report failure through it instead of throwing, so an unreadable path just means no systemd
    // start.
    if (!std::filesystem::is_directory("/run/systemd/system", error)) return std::nullopt;
    const auto user = user_name();
    // Systemd marks a lingering user with a file of that name. Without lingering, the user manager
    // stops after the last logout and would take the daemon with it.
    if (!user || !std::filesystem::exists(std::filesystem::path("/var/lib/systemd/linger") / *user, error))
        return std::nullopt;
    // systemd-run --user finds the user manager through this variable, so without it the attempt
    // would be pointless.
    if (!std::getenv("XDG_RUNTIME_DIR")) return std::nullopt;
    // The link names the running executable, so the unit runs the same program whatever PATH says.
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return program;
}

// Whether systemd-run started the server as a transient user unit.
bool start_unit(const std::filesystem::path& program, const std::filesystem::path& dir) {
    std::vector<std::string> args = {"systemd-run", "--user",         "--collect",     "--quiet",
                                     "--unit",      unit_name(dir),   "--description", "Tolva terminal sessions",
                                     "--",          program.string(), "server",        "--dir",
                                     dir.string()};
    const std::vector<char*> argv = base::null_terminated(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output carries the relayed bytes, so nothing systemd-run prints may reach it, and
    // it must not consume input meant for the daemon.
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), ::environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    // A signal may interrupt the wait, which is then repeated; any other failure counts as not
    // started, and the caller falls back to a detached process.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Result<int> wait_for_daemon(const server::DaemonPaths& paths) {
    // The steady clock keeps the limit right when the system time is changed. The deadline is
    // tested only after a failed attempt, so at least one connection is tried.
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    for (;;) {
        auto fd = unix_socket::connect(paths.socket);
        if (fd) return unix_socket::own_daemon(*fd, paths);
        if (std::chrono::steady_clock::now() >= deadline)
            return base::fail("tolvad 没起来（" + paths.socket.string() + "）：" + fd.error().text());
        std::this_thread::sleep_for(kRetry);
    }
}

// A connection to the directory's daemon, starting one when nothing answers.
Result<int> reach_daemon(const server::DaemonPaths& paths) {
    if (auto fd = unix_socket::connect(paths.socket)) return unix_socket::own_daemon(*fd, paths);
    if (auto made = server::make_daemon_directory(paths.dir); !made)
        return base::fail(std::move(made.error()).context("建不了 " + paths.dir.string()));
    // Both ways of starting lead to the same wait, because a successful start doesn't yet mean
    // that the socket accepts connections.
    const auto program = systemd_program();
    if (!program || !start_unit(*program, paths.dir))
        if (auto started = server::spawn_detached(paths); !started) return base::fail(started.error());
    return wait_for_daemon(paths);
}

// Standard input to the daemon; then the daemon sees the end of input while its answers
// still flow.
void copy_input(int connection) {
    // Runs on its own thread and owns `connection`, a duplicate of the descriptor the output side
    // reads.
    std::string chunk(kChunk, '\0');
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        // End of input and a read error are treated alike: both go on to the shutdown.
        if (n <= 0) break;
        // A failed send also ends the copying. The shutdown below acts on the socket shared by
        // both descriptors; closing this duplicate alone would not tell the daemon that input has
        // ended.
        if (!unix_socket::send_all(connection, std::string_view(chunk.data(), static_cast<std::size_t>(n)))) break;
    }
    ::shutdown(connection, SHUT_WR);
    ::close(connection);
}

// The daemon to standard output until it closes its side.
Result<> copy_output(int connection) {
    std::string chunk(kChunk, '\0');
    for (;;) {
        const ssize_t n = ::read(connection, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return base::fail(base::Error::os(errno));
        // The daemon closing its side is the normal end and counts as success; read and write
        // errors are returned instead.
        if (n == 0) return {};
        if (auto written =
                protocol::write_all(STDOUT_FILENO, std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            !written)
            return written;
    }
}

Result<> relay(const server::DaemonPaths& paths) {
    auto connection = reach_daemon(paths);
    if (!connection) return base::fail(connection.error());
    // Closes the connection on every return from here on. The input thread must not use this
    // descriptor, since its number could be reused after the close.
    const base::Fd closer(*connection);
    if (auto ready = protocol::write_all(STDOUT_FILENO, kReadyText); !ready) return ready;
    // The duplicate gives the input thread a descriptor to close by itself, independent of
    // `closer`.
    const int input_side = ::fcntl(*connection, F_DUPFD_CLOEXEC, 0);
    if (input_side < 0) return base::fail(base::Error::os(errno));
    try {
        // Detached because it may stay blocked reading standard input after the daemon has closed;
        // joining it would keep the bridge from exiting.
        std::thread(copy_input, input_side).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
    return copy_output(*connection);
}

}  // namespace

std::string unit_name(const std::filesystem::path& dir) {
    // The low 32 bits of a product depend only on the low 32 bits of its factors, so this yields
    // the low half of the 64-bit FNV-1a hash. The same path spelling gives the same unit name; an
    // empty path would give "tolvad-84222325".
    std::uint32_t hash = 0x84222325;  // the low half of FNV-1a's 64-bit offset basis
    for (unsigned char byte : dir.native()) {
        hash ^= byte;
        hash *= 0x1b3;
    }
    // Eight hex digits and the terminating NUL.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", hash);
    return "tolvad-" + std::string(text);
}

int run(const server::DaemonPaths& paths) {
    if (auto relayed = relay(paths); !relayed) {
        std::fprintf(stderr, "tolvad: %s\n", relayed.error().text().c_str());
        return 1;
    }
    return 0;
}

}  // namespace bridge
