/*
 * Starts a program on a new pseudo-terminal and tells the caller whether it really started. The
 * parent opens both sides, sets the size and prepares the arguments, then forks. The child makes
 * the slave its controlling terminal and execs. A close-on-exec pipe joins the two: a successful
 * exec closes it without data, while a failed step sends its errno. The parent waits for one or
 * the other before it returns the master and the pid.
 */
#include "child/pty.h"

#include "base/child_start.h"
#include "base/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace child {
using base::Error;
using base::fail;
using base::Fd;
using base::Result;

Result<> set_window_size(int fd, std::uint16_t cols, std::uint16_t rows, std::uint16_t width, std::uint16_t height) {
    // The kernel's structure puts rows before columns, the reverse of the parameters: 80 by 24 is
    // stored as {24, 80, ...}.
    winsize size{rows, cols, width, height};
    if (::ioctl(fd, TIOCSWINSZ, &size) != 0) return fail(Error::os(errno));
    return {};
}

std::optional<std::int32_t> foreground_group(int fd) {
    const pid_t group = ::tcgetpgrp(fd);
    // Covers both the -1 of a failed call and a group of 0.
    if (group <= 0) return std::nullopt;
    return group;
}

namespace {

// Everything the child needs, prepared before the fork: after it only async-signal-safe calls.
struct ExecPlan {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

ExecPlan plan(const Command& command, const std::string& argv0) {
    ExecPlan plan;
    plan.args = command.args;
    for (const auto& [name, value] : command.env) plan.env.push_back(name + "=" + value);
    // Taken before `argv0` replaces the first argument: "/bin/bash" is still what gets executed
    // while the program sees "-bash" as its name. The pointer arrays are built last, from the
    // final strings.
    plan.program = command.args.front();
    if (!argv0.empty()) plan.args.front() = argv0;
    plan.argv = base::null_terminated(plan.args);
    plan.envp = base::null_terminated(plan.env);
    return plan;
}

// Runs in the forked child and ends in exec or `_exit`. It must not allocate or take locks, since
// another thread of the parent may have held one at the fork.
[[noreturn]] void child_side(const char* slave_name, int report, const ExecPlan& plan, const char* cwd) {
    auto die = [report](int error) {
        (void)!::write(report, &error, sizeof error);
        ::_exit(127);
    };
    base::reset_child_before_exec();
    // Only a session leader without a controlling terminal can acquire one, so this must come
    // before TIOCSCTTY.
    if (::setsid() < 0) die(errno);
    const int slave = ::open(slave_name, O_RDWR);
    if (slave < 0) die(errno);
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) die(errno);
    for (int stream = 0; stream < 3; ++stream)
        if (::dup2(slave, stream) < 0) die(errno);
    // When the slave itself landed on 0, 1 or 2, closing it would take away a standard stream.
    if (slave > 2) ::close(slave);
    // Nothing of ours beyond the standard streams: descriptors opened without close-on-exec
    // by a library would otherwise live on in the shell.
    if (report > 3) ::close_range(3, static_cast<unsigned>(report) - 1, 0);
    ::close_range(static_cast<unsigned>(report) + 1, UINT_MAX, 0);
    // Comes before the exec, so a relative program path is resolved against the new directory. A
    // missing directory is reported just like a failed exec.
    if (::chdir(cwd) != 0) die(errno);
    ::execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
    // Reached only when execve failed; success never returns.
    die(errno);
    ::_exit(127);
}

}  // namespace

Result<StartedChild> start_child(const Command& command, std::uint16_t cols, std::uint16_t rows,
                                 const std::string& argv0, std::uint16_t width, std::uint16_t height) {
    if (command.args.empty()) return fail("没有要起的程序");
    // O_NOCTTY keeps the terminal from becoming this process's own controlling terminal, and
    // O_CLOEXEC keeps the master out of other programs started meanwhile.
    Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.valid()) return fail(Error::os(errno).context("开不了伪终端"));
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        return fail(Error::os(errno).context("开不了伪终端"));
    char slave_name[128];
    if (::ptsname_r(master.get(), slave_name, sizeof slave_name) != 0)
        return fail(Error::os(errno).context("开不了伪终端"));
    // Opening the slave here too keeps the size and keeps the master readable until the
    // child has it; it is closed as soon as the child started.
    Fd slave(::open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid()) return fail(Error::os(errno).context("开不了伪终端"));
    // Set before the fork, so the program finds the right size from its first look.
    if (auto sized = set_window_size(master.get(), cols, rows, width, height); !sized)
        return fail(std::move(sized.error()).context("开不了伪终端"));

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return fail(Error::os(errno));
    Fd report_read(report[0]), report_write(report[1]);
    const ExecPlan exec = plan(command, argv0);
    const std::string cwd = command.cwd.string();
    const pid_t pid = ::fork();
    if (pid < 0) return fail(Error::os(errno).context("起不了 " + command.args.front()));
    if (pid == 0) child_side(slave_name, report_write.get(), exec, cwd.c_str());
    // While the parent held this end open, the read below would never see the end of the pipe
    // after a successful exec.
    report_write.reset();
    slave.reset();
    int error = 0;
    ssize_t got;
    do got = ::read(report_read.get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    // A full int means the child failed and is exiting, so it is reaped here. After a success,
    // reaping the pid is left to the caller.
    if (got == sizeof error) {
        ::waitpid(pid, nullptr, 0);
        return fail(Error::os(error).context("起不了 " + command.args.front()));
    }
    return StartedChild{std::move(master), pid};
}

}  // namespace child
