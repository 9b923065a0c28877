/*
 * Starts a hook program as a child with a chosen environment, payload and kind of parent process,
 * and collects its exit status and output while a listening socket collects the message it sends.
 * A test makes a TempDir, binds a Listener inside it, calls run_hook and then asks the listener
 * what was received. run_hook feeds and drains the child's pipes on two threads while it waits for
 * the end. The listener's own thread shares the done flag and the message with the test; the
 * message is read after that thread is joined. Failed set-up calls throw through check.
 */
#include "hook_harness.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hook_test {

namespace {

constexpr int finish_timeout_ms = 30'000;

// The text comes from errno, so the checked call has to be the last one made before this.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

std::string read_all(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Waits for the child with a generous bound; a child still running then is killed.
int wait_for(pid_t pid) {
    // A pidfd becomes readable when its process ends, which lets poll put a time limit on the
    // wait; waitpid has none.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    check(pidfd >= 0, "pidfd_open");
    pollfd entry{pidfd, POLLIN, 0};
    int ready = poll(&entry, 1, finish_timeout_ms);
    close(pidfd);
    // Without the kill, the waitpid below could block for ever on a child that hangs.
    if (ready <= 0) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (ready <= 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TempDir::TempDir() {
    char pattern[] = "/tmp/tolva-hook-test-XXXXXX";
    check(mkdtemp(pattern) != nullptr, "mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

Listener::Listener(std::string path, Accepts accepts) : path_(std::move(path)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The longest path accepted is one byte below the array size, so the zeroed address still ends
    // the path with a zero byte.
    if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path_.data(), path_.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(fd_ >= 0, "socket");
    check(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    // With a backlog of 0, Linux still queues one connection and makes the next connect wait,
    // which the never-accepting tests rely on.
    check(listen(fd_, accepts == Accepts::yes ? 16 : 0) == 0, "listen");
    if (accepts == Accepts::yes) thread_ = std::thread([this] { collect(); });
}

Listener::~Listener() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
}

void Listener::collect() {
    for (;;) {
        // The flag is read before the poll, so a connection queued before done_ was set is still
        // found: if it is set during a poll that finds nothing, finishing is still false and one
        // more round follows.
        bool finishing = done_;
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, 20) > 0) {
            int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                message_ = read_all(connection);
                close(connection);
                return;
            }
        } else if (finishing) {
            return;
        }
    }
}

std::optional<std::string> Listener::received() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return message_;
}

std::string hook_program() { return TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook"; }

// Put together here without message_header, so a mistake there does not show up on both sides of a
// comparison. A pid of 0 or 1 is written out here.
std::string header(const std::string& agent, const std::string& session, std::optional<long> pid) {
    std::string text = "{\"version\":1,\"agent\":\"" + agent + "\",\"session\":\"" + session + "\"";
    if (pid) text += ",\"pid\":" + std::to_string(*pid);
    return text + "}\n";
}

Outcome run_hook(const Run& run) {
    // A child that ends before reading its input would otherwise kill the test process through the
    // feeder's write; now that write fails and input_drained stays false.
    std::signal(SIGPIPE, SIG_IGN);
    std::string program = run.program.empty() ? hook_program() : run.program;
    int input[2], output[2];
    // Close-on-exec keeps the child from inheriting the write end of its own input, which would
    // hide the end of input from it. The dup2 copies do not carry the flag.
    check(pipe2(input, O_CLOEXEC) == 0, "pipe2");
    check(pipe2(output, O_CLOEXEC) == 0, "pipe2");
    int terminal_master = -1, terminal_slave = -1;
    if (run.parent == Parent::shell_with_terminal) {
        check(openpty(&terminal_master, &terminal_slave, nullptr, nullptr, nullptr) == 0, "openpty");
        fcntl(terminal_master, F_SETFD, FD_CLOEXEC);
    }

    // Everything the child needs is built before the fork; after it only exec-safe calls.
    std::vector<std::string> words;
    if (run.parent == Parent::test) {
        words.push_back(program);
        words.insert(words.end(), run.arguments.begin(), run.arguments.end());
    } else {
        // "; :" keeps the shell alive as the hook program's parent instead of exec'ing it.
        words = {"/bin/sh", "-c", "\"$0\" \"$@\"; :", program};
        words.insert(words.end(), run.arguments.begin(), run.arguments.end());
    }
    std::vector<char*> argv, envp;
    for (auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    for (auto& entry : run.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t child = fork();
    check(child >= 0, "fork");
    if (child == 0) {
        // The order matters: setsid makes the child a session leader without a terminal, and only
        // such a process can take the pseudo-terminal as its controlling one.
        if (run.parent != Parent::test) setsid();
        if (terminal_slave >= 0) ioctl(terminal_slave, TIOCSCTTY, 0);
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held output[1], the drain thread would never see the end of the output.
    close(input[0]);
    close(output[1]);
    if (terminal_slave >= 0) close(terminal_slave);

    Outcome outcome;
    outcome.shell_pid = run.parent == Parent::test ? 0 : child;
    // Both threads start before the wait because a pipe holds far less than a large payload:
    // writing it all first, or leaving output unread, could block parent and child on each other.
    std::thread feeder([&] {
        std::string_view rest = run.payload;
        while (!rest.empty()) {
            ssize_t n = write(input[1], rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        outcome.input_drained = rest.empty();
        close(input[1]);
    });
    std::thread drain([&] {
        outcome.output = read_all(output[0]);
        close(output[0]);
    });
    outcome.exit_status = wait_for(child);
    feeder.join();
    drain.join();
    if (terminal_master >= 0) close(terminal_master);
    return outcome;
}

}  // namespace hook_test
