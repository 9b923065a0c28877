/*
 * Finds out whether another program can take over, by running it twice: `handoff-check` must exit
 * with 0, and `version` must print a line naming this protocol version. Both runs share one
 * deadline, and each poll for output or for the child's end gets only the time left of it. The
 * waiting blocks, so check_new_program hands it to runtime::blocking.
 */
#include "server/handoff/check.h"

#include "base/fd.h"
#include "base/spawn.h"
#include "server/protocol/hello.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace server::handoff {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting without end; 0 makes it look
// once and return.
int milliseconds_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Starts `program` with `arguments`; standard input and error go to nothing, standard output
// to `output` (nothing when it is -1).
base::Result<pid_t> spawn_child(const std::string& program, const std::vector<std::string>& arguments, int output) {
    std::vector<std::string> text{program};
    text.insert(text.end(), arguments.begin(), arguments.end());
    // Holds pointers into `text`, which therefore has to live until the spawn has returned.
    const std::vector<char*> argv = base::null_terminated(text);
    base::SpawnActions actions({.out = output});
    pid_t child = 0;
    const int status = posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    // posix_spawn returns the error number instead of setting errno.
    if (status != 0) return base::fail("跑不了 " + program + "：" + base::os_error_text(status));
    return child;
}

// The raw wait status, or none when the child has not ended by `deadline`. A child that is
// given up on is reaped later by a thread of its own.
std::optional<int> wait_child(pid_t child, Clock::time_point deadline) {
    // A pidfd becomes readable when the process ends, which gives the wait a timeout that waitpid
    // lacks. Where it cannot be had, the loop below looks every 5 ms.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
        pollfd ended{pidfd, POLLIN, 0};
        while (::poll(&ended, 1, milliseconds_left(deadline)) < 0 && errno == EINTR) {}
        ::close(pidfd);
    }
    int status = 0;
    for (;;) {
        // Asked before the deadline is checked, so a child that has already ended counts even with
        // no time left. After a poll on the pidfd one look is enough.
        if (::waitpid(child, &status, WNOHANG) == child) return status;
        if (pidfd >= 0 || milliseconds_left(deadline) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // no pidfd: look again
    }
    // The child is not killed and may run on; without this waitpid it would stay a zombie once it
    // ends.
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return std::nullopt;
}

std::string status_text(int status) {
    // waitpid was called without WUNTRACED, so a status that is not an exit means death by a
    // signal.
    if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
    return "signal: " + std::to_string(WTERMSIG(status));
}

// Returns what came before the end of output, an error, the deadline or the size limit; the caller
// judges the text. The limit is tested before each read, so at most 4095 + 256 = 4351 bytes come
// back.
std::string read_until(int fd, Clock::time_point deadline) {
    std::string text;
    char buffer[256];
    while (text.size() < 4096) {
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, milliseconds_left(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

std::string unanswered(const std::string& program) { return program + " 10 秒没回话"; }

base::Result<> check_hand_off_version(const std::string& program, Clock::time_point deadline) {
    auto child = spawn_child(program, {"handoff-check", "1"}, -1);
    if (!child) return base::fail(child.error());
    const auto status = wait_child(*child, deadline);
    if (!status) return base::fail(unanswered(program));
    if (*status != 0) return base::fail(program + " 认不得这一版的交接文件（" + status_text(*status) + "）");
    return {};
}

base::Result<> check_version_line(const std::string& program, Clock::time_point deadline) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return base::fail("跑不了 " + program + "：" + base::os_error_text(errno));
    base::Fd read_end(pipe_fds[0]), write_end(pipe_fds[1]);
    auto child = spawn_child(program, {"version"}, write_end.get());
    // While this process held a write end, the reader would see no end of output and would wait
    // until the deadline.
    write_end.reset();
    if (!child) return base::fail(child.error());
    const std::string output = read_until(read_end.get(), deadline);
    // Closed before the wait, so that a child still writing gets an error instead of blocking on a
    // full pipe.
    read_end.reset();
    const auto status = wait_child(*child, deadline);
    if (!status) return base::fail(unanswered(program));
    if (*status != 0 || !speaks_this_protocol(output)) return base::fail(program + " 不是这一版协议的 tolvad");
    return {};
}

}  // namespace

bool speaks_this_protocol(std::string_view output) {
    const std::string suffix = " (protocol " + std::to_string(protocol::kProtocolVersion) + ")\n";
    // Exactly one line: the first newline must be the last character. The suffix test before it
    // rules out empty output, so size() - 1 cannot wrap. For version 7, "(protocol 17)" fails
    // because the suffix includes the opening bracket.
    return output.starts_with("tolvad ") && output.ends_with(suffix) && output.find('\n') == output.size() - 1;
}

runtime::Task<base::Result<>> check_new_program(std::string program) {
    // The work refers to this frame's program: GCC 12 destroys the captures of a work
    // lambda twice, which only a trivially destructible capture survives.
    base::Result<> checked = co_await runtime::blocking([&program]() -> base::Result<> {
        // Taken inside the work, so time spent waiting for a thread does not count.
        const auto deadline = Clock::now() + check_limit;
        if (auto checked = check_hand_off_version(program, deadline); !checked) return checked;
        return check_version_line(program, deadline);
    });
    co_return checked;
}

}  // namespace server::handoff
