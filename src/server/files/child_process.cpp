/*
 * Starts programs as children in sessions of their own and gives Asio the parent's ends of their
 * standard streams. A spawn prepares everything before the fork; the child side then either
 * becomes the program or sends an errno through a close-on-exec pipe, so spawn can tell a failed
 * start from a good one. The pids of children not yet reaped sit in one mutex-guarded set, from
 * which end_running_children kills their groups. Each pid leaves that set before the waitpid that
 * frees it, in wait() or in the destructor.
 */
#include "server/files/child_process.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <mutex>
#include <set>

#include "base/fd.h"
#include "base/child_start.h"
#include "base/spawn.h"

extern char** environ;

namespace server::files {
namespace {

// The result goes straight to execve, which does no search of its own. No match becomes ENOENT in
// spawn.
std::optional<std::string> find_program(const std::string& program, const Environment& environment) {
    if (program.find('/') != std::string::npos) return program;
    const auto path = environment.find("PATH");
    const std::string search = path == environment.end() ? "/usr/local/bin:/usr/bin:/bin" : path->second;
    std::size_t start = 0;
    // The bound is inclusive so that an empty last field counts: for "/bin:" the second round
    // starts at 5, the size, and searches "." before start becomes 6.
    while (start <= search.size()) {
        const auto end = std::min(search.find(':', start), search.size());
        std::string folder = search.substr(start, end - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + program;
        struct stat info;
        // Folders usually pass the X_OK test too, hence the check for a regular file.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

struct Pipes {
    base::Fd parent;
    base::Fd child;
};

// Each side is shut down in one direction, so the pair carries data one way, as a pipe would.
std::expected<Pipes, IoError> make_input_socket() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return std::unexpected(IoError::last());
    ::shutdown(fds[0], SHUT_RD);
    ::shutdown(fds[1], SHUT_WR);
    return Pipes{base::Fd(fds[0]), base::Fd(fds[1])};
}

// Close-on-exec is set as the pipe is made, so a fork on another thread cannot pass an end to its
// program; a stray write end would hold back the reader's end of file.
std::expected<Pipes, IoError> make_pipe(bool parent_reads) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(IoError::last());
    base::Fd read_end(fds[0]);
    base::Fd write_end(fds[1]);
    if (parent_reads) return Pipes{std::move(read_end), std::move(write_end)};
    return Pipes{std::move(write_end), std::move(read_end)};
}

// Everything the child needs, made before the fork: after it only async-signal-safe calls.
struct ChildPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    base::StandardStreams streams;  // -1: the null device
    const char* directory;          // none: the daemon's
    int report;                     // takes the errno of a start that failed
    // Read before the fork. The death signal covers only a parent that ends after prctl, so the
    // child compares getppid() with this to notice one that ended sooner.
    pid_t daemon;
};

// Does not return: execve replaces the process or die() reports why not. It leaves by _exit, as
// exit() would run the daemon's exit handlers and flush its buffers from the copy.
[[noreturn]] void child_side(const ChildPlan& plan) {
    auto die = [&plan](int error) {
        (void)!::write(plan.report, &error, sizeof error);
        ::_exit(127);
    };
    base::reset_child_before_exec();
    // Ended with the daemon, which alone reads what it writes.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != plan.daemon) ::_exit(127);
    // Makes the child's pid its group number as well, which is what lets kill(-pid) reach its
    // descendants.
    if (::setsid() < 0) die(errno);
    const int sources[] = {plan.streams.in, plan.streams.out, plan.streams.err};
    for (int target = 0; target < 3; ++target) {
        // With 7 as the source for output, dup2 makes a descriptor 1 that survives the exec, while
        // 7 itself closes there.
        const int source = sources[target] >= 0 ? sources[target]
                                                : ::open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (source < 0) die(errno);
        // A descriptor already in its place keeps close-on-exec unless it is cleared.
        if (source == target ? ::fcntl(target, F_SETFD, 0) < 0 : ::dup2(source, target) < 0) die(errno);
    }
    if (plan.directory && ::chdir(plan.directory) != 0) die(errno);
    ::execve(plan.program, plan.argv, plan.envp);
    die(errno);
    ::_exit(127);
}

// The children not yet reaped, by process group; never destroyed, as a child may be reaped
// while exit() takes the static objects down.
struct Running {
    std::mutex mutex;
    // A child's pid doubles as its group number, because child_side calls setsid.
    std::set<pid_t> groups;
};

Running& running() {
    static auto* const shared = new Running;
    return *shared;
}

void note_running(pid_t pid) {
    std::lock_guard lock(running().mutex);
    running().groups.insert(pid);
}

// Must come before waitpid: once that returns, the number may belong to a new process, whose group
// end_running_children could then kill.
void note_reaped(pid_t pid) {
    std::lock_guard lock(running().mutex);
    running().groups.erase(pid);
}

}  // namespace

// The lock is held throughout, so no listed child can be reaped between being picked and being
// signalled. This only signals; reaping stays with each Child.
void end_running_children() {
    std::lock_guard lock(running().mutex);
    for (const pid_t group : running().groups) ::kill(-group, SIGKILL);
}

Environment environment_of(char** entries) {
    Environment out;
    for (char** entry = entries; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const auto equals = text.find('=');
        // Entries with no name are skipped. The split is at the first "=", so "A=b=c" gives the
        // name "A" and the value "b=c".
        if (equals == std::string_view::npos || equals == 0) continue;
        out.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return out;
}

Environment process_environment() { return environment_of(environ); }

struct Child::State {
    pid_t pid = -1;
    // Set by wait(); it keeps the destructor from signalling a number that is no longer this
    // child's.
    bool reaped = false;
    std::optional<Input> in;
    std::optional<Pipe> out;
    std::optional<Pipe> err;
    // Holds a pidfd, which turns readable when the child ends, so wait() can suspend instead of
    // blocking a thread.
    std::optional<Pipe> exit;
};

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;

// A moved-from Child has no state and a waited-for one is already reaped, so both leave at once.
// Otherwise this blocks until the killed child is collected, leaving no zombie.
Child::~Child() {
    if (!state_ || state_->reaped) return;
    ::kill(-state_->pid, SIGKILL);
    note_reaped(state_->pid);  // before the wait, which frees its number
    int status;
    while (::waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {}
}

int Child::pid() const { return state_->pid; }
// Once taken, the socket is out of reach of close_stdin() and wait(): the taker must close it
// before a child that reads to the end of its input can finish.
std::optional<Child::Input> Child::take_stdin() { return std::exchange(state_->in, std::nullopt); }
// The pointer leads into the heap-held State, so it survives a move of the Child but not its
// destruction; null when no pipe was asked for.
Child::Pipe* Child::stdout_pipe() { return state_->out ? &*state_->out : nullptr; }
Child::Pipe* Child::stderr_pipe() { return state_->err ? &*state_->err : nullptr; }
void Child::close_stdin() { state_->in.reset(); }

// Blocks the calling thread until the child has run its exec or failed to. Streams that were not
// requested go to the child as -1.
std::expected<Child, IoError> Child::spawn(const boost::asio::any_io_executor& executor, const ChildSpec& child_spec) {
    const auto program = find_program(child_spec.program, child_spec.environment);
    if (!program) return std::unexpected(IoError::os(ENOENT));

    std::optional<Pipes> in, out, err;
    for (auto [wanted, slot, parent_reads] :
         {std::tuple{child_spec.stdin_pipe, &in, false}, std::tuple{child_spec.stdout_pipe, &out, true},
          std::tuple{child_spec.stderr_pipe, &err, true}}) {
        if (!wanted) continue;
        auto made = slot == &in ? make_input_socket() : make_pipe(parent_reads);
        if (!made) return std::unexpected(made.error());
        slot->emplace(std::move(*made));
    }
    auto child_end = [](const std::optional<Pipes>& pipes) { return pipes ? pipes->child.get() : -1; };
    const base::StandardStreams streams{.in = child_end(in), .out = child_end(out), .err = child_end(err)};

    // The program sees the name as the spec gives it, not the path that was found.
    std::vector<std::string> argument_texts{child_spec.program};
    argument_texts.insert(argument_texts.end(), child_spec.args.begin(), child_spec.args.end());
    const std::vector<char*> argv = base::null_terminated(argument_texts);
    std::vector<std::string> environment_texts;
    for (const auto& [name, value] : child_spec.environment) environment_texts.push_back(name + "=" + value);
    const std::vector<char*> envp = base::null_terminated(environment_texts);
    auto report = make_pipe(true);
    if (!report) return std::unexpected(report.error());
    const ChildPlan plan{program->c_str(),
                         argv.data(),
                         envp.data(),
                         streams,
                         child_spec.directory ? child_spec.directory->c_str() : nullptr,
                         report->child.get(),
                         ::getpid()};

    const pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(IoError::last());
    if (pid == 0) child_side(plan);
    // Without this the read below would never meet the end of file, as the parent itself would
    // still hold a write end.
    report->child.reset();
    note_running(pid);
    auto state = std::make_unique<State>();
    state->pid = pid;
    // From here the Child owns the process, so every early return ends and reaps it.
    Child child(std::move(state));
    int error = 0;
    ssize_t got;
    do got = ::read(report->parent.get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    // A successful exec closes the child's end and the read gives 0. If chdir fails on a missing
    // folder, ENOENT arrives here as one whole int.
    if (got == sizeof error) return std::unexpected(IoError::os(error));  // the destructor reaps it

    // The child is not reaped yet, so its number cannot have passed to another process.
    base::Fd exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!exit_fd.valid()) return std::unexpected(IoError::last());  // the destructor kills and reaps it
    child.state_->exit.emplace(executor, exit_fd.release());
    if (in) child.state_->in.emplace(executor, boost::asio::local::stream_protocol(), in->parent.release());
    if (out) child.state_->out.emplace(executor, out->parent.release());
    if (err) child.state_->err.emplace(executor, err->parent.release());
    return child;
}

// Input is closed first, or a child reading to its end would never exit. Output should be drained
// before or meanwhile: a child stuck on a full pipe does not exit either.
boost::asio::awaitable<int> Child::wait() {
    close_stdin();
    boost::system::error_code ec;
    co_await state_->exit->async_wait(Pipe::wait_read, boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    // A cancelled wait leaves `reaped` false, so the destructor still kills the child.
    if (ec) co_return -1;
    int status = 0;
    pid_t done;
    note_reaped(state_->pid);  // before the wait, which frees its number
    while ((done = ::waitpid(state_->pid, &status, 0)) < 0 && errno == EINTR) {}
    state_->reaped = true;
    // An exit with 3 gives 3; an end by SIGKILL gives -1.
    if (done < 0 || !WIFEXITED(status)) co_return -1;
    co_return WEXITSTATUS(status);
}

std::optional<Finished> run_to_end(ChildSpec child_spec, std::chrono::milliseconds time_limit) {
    namespace asio = boost::asio;
    using namespace asio::experimental::awaitable_operators;
    // Declared before the child so that it outlives the descriptors registered with it.
    asio::io_context context;
    child_spec.stdout_pipe = true;
    child_spec.stderr_pipe = false;
    auto child = Child::spawn(context.get_executor(), child_spec);
    if (!child) return std::nullopt;
    std::optional<Finished> finished;
    auto collect = [&]() -> asio::awaitable<void> {
        std::string out;
        boost::system::error_code ec;
        // Reading ends with an end-of-file error, which is expected and ignored. It comes before
        // the wait so that long output cannot stall the child.
        co_await asio::async_read(*child->stdout_pipe(), asio::dynamic_buffer(out),
                                  asio::redirect_error(asio::use_awaitable, ec));
        const int status = co_await child->wait();
        finished = Finished{std::move(out), status};
    };
    auto race = [&]() -> asio::awaitable<void> {
        asio::steady_timer deadline(context, time_limit);
        boost::system::error_code ignored;
        // The first side to end cancels the other, which lets run() return; a child not yet reaped
        // is killed when `child` goes out of scope.
        co_await (collect() || deadline.async_wait(asio::redirect_error(asio::use_awaitable, ignored)));
    };
    asio::co_spawn(context, race(), asio::detached);
    context.run();
    return finished;
}

}  // namespace server::files
