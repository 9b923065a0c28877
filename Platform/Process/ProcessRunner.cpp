/*
 * Starts child programs in process groups of their own and either collects what they write until
 * they end or hands out a channel to a child that keeps running. Both ways start through spawn()
 * and end in the same order: the exit is noticed with the child left unreaped, ProgramEnd forgets
 * the child, and only then is it reaped. A run that can be abandoned shares a State between the
 * thread that runs it and the Run handles; its mutex orders an abandon against the start of the
 * child.
 */
#include "Platform/Process/ProcessRunner.h"

#include "Platform/Async/ProgramEnd.h"
#include "Platform/Files/FileNameBytes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Platform {

struct ProcessRunner::Run::State {
    // Guards pid and abandoned; finished is atomic and is read without it.
    std::mutex mutex;
    pid_t pid = -1;  // set while the child is not reaped; its group has the same id
    bool abandoned = false;
    std::atomic<bool> finished{false};

    // Kills the child's group unless it was reaped, so the id cannot belong to anyone else.
    void killGroup() {
        // Called with the mutex held. Without a child pid is -1 and -pid would name process 1,
        // hence the check before the negation that addresses the group.
        if (pid > 0) ::kill(-pid, SIGKILL);
    }
};

namespace {

// Sole owner of a file descriptor, closed when the owner goes or takes another; -1 means none.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        // The other side is emptied before reset() runs, so moving 5 onto itself first leaves -1,
        // closes nothing and stores 5 again.
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read, write;
};

// Close-on-exec keeps these ends out of other children started meanwhile, where a stray write end
// would hold back the end of file. The copies dup2 makes on 0, 1 and 2 do stay open in the child.
std::optional<Pipe> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

// Standard input is a socket so that feeding a child that stopped reading fails with
// EPIPE (MSG_NOSIGNAL) instead of a SIGPIPE for the whole application.
std::optional<Pipe> makeInputChannel() {
    int fds[2];
    // Each end then gives up one direction, which makes the pair a one-way pipe: the child reads
    // from fds[0] and we write to fds[1].
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return std::nullopt;
    ::shutdown(fds[0], SHUT_WR);
    ::shutdown(fds[1], SHUT_RD);
    return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

QString systemError(const QString& what, int code) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)));
}

// Exit status 15 and death by SIGTERM both give 15, so the number alone does not tell them apart.
int exitStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return WTERMSIG(waitStatus);
    return -1;
}

// How much of a stream a run holds on to: its head or its tail.
struct Kept {
    enum class End { head, tail };
    End end;
    qsizetype limit;
    // Set for a head only; a tail loses its older bytes without a mark.
    bool cut = false;

    void append(QByteArray& into, const char* bytes, qsizetype count) {
        if (end == End::head) {
            // With a limit of 10 and 8 bytes held, 5 more leave room for 2: those are added and
            // cut is set. Output that fills the limit exactly is not cut.
            const qsizetype room = std::max<qsizetype>(0, limit - into.size());
            if (count > room) cut = true;
            into.append(bytes, std::min(count, room));
            return;
        }
        // A tail may grow to twice its limit between trims: with a limit of 100, 190 bytes stay,
        // while 210 become the last 100. The caller makes the final cut.
        into.append(bytes, count);
        // Trimmed in steps of one limit, so a long error is not copied on every read.
        if (into.size() > 2 * limit) into = into.right(limit);
    }
};

// Reads what is there; false once the descriptor has reached its end or failed.
bool drain(Descriptor& fd, QByteArray& into, Kept& kept) {
    char buffer[65536];
    for (;;) {
        // The descriptor must be non-blocking, or the read after the last waiting byte would stall
        // the whole poll loop.
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count > 0) {
            kept.append(into, buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return true;
        // Closing it here also takes the stream out of the next poll, which would otherwise report
        // the end again and again.
        fd.reset();
        return false;
    }
}

}  // namespace

// The value of pid counts only when 0 is returned. The descriptors passed in stay open on our
// side, and closing them is up to the caller.
int ProcessRunner::spawn(const Request& request, int input, int output, int error, Run::State* state, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (error >= 0)
        posix_spawn_file_actions_adddup2(&actions, error, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const QByteArray directory = request.directory ? encodedFileName(*request.directory) : QByteArray();
    if (request.directory) posix_spawn_file_actions_addchdir_np(&actions, directory.constData());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Ignored and blocked signals pass through exec, so the child is given the default SIGPIPE and
    // an empty mask whatever the calling thread has set.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Group 0 means a new group with the child's own pid as its id, which is what lets kill(-pid)
    // reach the child and its descendants in that group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // Names read from the disk by their bytes go back as the same bytes.
    std::vector<QByteArray> argumentBytes{encodedFileName(request.program)};
    for (const QString& argument : request.arguments) argumentBytes.push_back(encodedFileName(argument));
    // The pointers reach into argumentBytes, which must stay alive and unchanged until
    // posix_spawnp has returned.
    std::vector<char*> argv;
    for (auto& bytes : argumentBytes) argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes;
    std::vector<char*> envp;
    if (request.environment) {
        for (const QString& entry : *request.environment) environmentBytes.push_back(entry.toLocal8Bit());
        for (auto& bytes : environmentBytes) envp.push_back(bytes.data());
        // An empty list leaves just this terminator and so a child without variables, unlike no
        // list at all, which passes on ours.
        envp.push_back(nullptr);
    }

    int spawned = 0;
    {
        // An abandon that comes while the child starts must still find it.
        std::unique_lock lock = state ? std::unique_lock(state->mutex) : std::unique_lock<std::mutex>();
        // An abandon that came first means no child is started; the caller gets ECANCELED as an
        // ordinary start error.
        if (state && state->abandoned)
            spawned = ECANCELED;
        else
            spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(),
                                     request.environment ? envp.data() : environ);
        if (state && spawned == 0) state->pid = pid;
    }
    // A child started as the program ends is killed at once, and its run ends as a killed one's.
    if (spawned == 0) ProgramEnd::noteChild(pid);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

ProcessRunner::Outcome ProcessRunner::run(const Request& request) { return run(request, nullptr); }

ProcessRunner::Outcome ProcessRunner::run(const Request& request, const Run& run) {
    auto outcome = ProcessRunner::run(request, run.state_.get());
    // A run on the calling thread has no executor callback to set this. It is set after a failed
    // start too.
    run.state_->finished = true;
    return outcome;
}

ProcessRunner::Outcome ProcessRunner::run(const Request& request, Run::State* state) {
    // An empty Pipe stands for the caller's own file and is passed over by the polling and
    // draining below; nullopt means that the pipe could not be made.
    std::optional<Pipe> output = request.outputFile ? std::optional(Pipe{}) : makePipe();
    auto error = makePipe();
    const bool feeds = request.input && !request.inputFile;
    std::optional<Pipe> input = feeds ? makeInputChannel() : std::nullopt;
    if (!output || !error || (feeds && !input))
        return std::unexpected(systemError(QStringLiteral("Couldn't make pipes"), errno));

    pid_t pid = -1;
    const int childInput = request.inputFile ? *request.inputFile : input ? input->read.get() : -1;
    const int childOutput = request.outputFile ? *request.outputFile : output->write.get();
    const int spawned = spawn(request, childInput, childOutput, error->write.get(), state, pid);
    if (spawned != 0)
        return std::unexpected(systemError(QStringLiteral("Couldn't start %1").arg(request.program), spawned));

    // Our copies of the child's ends have to go: an open write end would keep the reads from ever
    // meeting the end of file, and an open read end would keep send() from failing once the child
    // stops reading.
    output->write.reset();
    error->write.reset();
    if (input) input->read.reset();
    // A pidfd turns readable when the child itself exits, even if its descendants still hold the
    // pipes open. If the call fails it gives -1, which leaves the descriptor empty.
    Descriptor exited(int(::syscall(SYS_pidfd_open, pid, 0)));
    for (Descriptor* fd : {&output->read, &error->read, input ? &input->write : nullptr})
        if (fd && *fd) ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) | O_NONBLOCK);

    Kept keptOutput{Kept::End::head, request.outputLimit};
    Kept keptError{Kept::End::tail, request.errorLimit};
    Result result;
    // The conditional yields a temporary QByteArray, whose life this reference extends to the end
    // of the function.
    const QByteArray& toSend = feeds ? *request.input : QByteArray();
    qsizetype sent = 0;
    // With nothing to send, the child meets the end of its input at once.
    if (input && toSend.isEmpty()) input->write.reset();
    // Without a time-out the child may take for ever.
    auto deadline = std::chrono::steady_clock::now() + request.timeout.value_or(std::chrono::milliseconds::zero());
    bool childExited = false;
    bool killed = false;
    while (!childExited && !killed) {
        std::vector<pollfd> fds;
        if (output->read) fds.push_back({output->read.get(), POLLIN, 0});
        if (error->read) fds.push_back({error->read.get(), POLLIN, 0});
        if (input && input->write) fds.push_back({input->write.get(), POLLOUT, 0});
        // Without a pidfd the end of both output pipes stands for the child's exit.
        if (exited) fds.push_back({exited.get(), POLLIN, 0});
        // Reached without a pidfd once all the pipes are closed; the waitid() below then waits for
        // the exit.
        if (fds.empty()) break;
        int wait = -1;
        if (request.timeout) {
            // Rounded up, since 0.4 ms cut down to 0 would make poll() return before the deadline.
            // A deadline already past gives 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        const int ready = ::poll(fds.data(), fds.size(), wait);
        if (ready < 0 && errno == EINTR) continue;
        // Nothing was ready by the deadline. With a time-out of 500 ms a silent child gets SIGTERM
        // at about 500 ms and, if it is still there, SIGKILL at about 2500 ms.
        if (ready == 0) {
            // The pid is not reaped yet, so the group is still the child's.
            if (result.timedOut) {
                ::kill(-pid, SIGKILL);
                killed = true;
            } else {
                result.timedOut = true;
                ::kill(-pid, SIGTERM);
                deadline = std::chrono::steady_clock::now() + terminationGrace;
            }
            continue;
        }
        for (const pollfd& entry : fds) {
            // poll() also reports hang-ups and errors that were not asked for, so any event
            // counts, not just the requested one.
            if (entry.revents == 0) continue;
            if (output->read && entry.fd == output->read.get())
                drain(output->read, result.output, keptOutput);
            else if (error->read && entry.fd == error->read.get())
                drain(error->read, result.error, keptError);
            else if (exited && entry.fd == exited.get())
                childExited = true;
            else if (input && input->write && entry.fd == input->write.get()) {
                const ssize_t count =
                    ::send(input->write.get(), toSend.constData() + sent, size_t(toSend.size() - sent), MSG_NOSIGNAL);
                // The socket may take only part of the bytes; the next round goes on from this
                // offset.
                if (count > 0) sent += count;
                // Closing after the last byte gives the child its end of file. A child that
                // stopped reading only ends the feeding: the rest is dropped and the run goes on.
                if ((count < 0 && errno != EINTR && errno != EAGAIN) || sent == toSend.size()) input->write.reset();
            }
        }
    }
    // What the child wrote before it exited is in the pipes now; children it left running
    // may hold them open, so take what is there and stop.
    if (output->read) drain(output->read, result.output, keptOutput);
    if (error->read) drain(error->read, result.error, keptError);
    // The tail may still hold up to twice its limit; 150 bytes under a limit of 100 become the
    // last 100.
    if (result.error.size() > request.errorLimit) result.error = result.error.right(request.errorLimit);
    result.outputCut = keptOutput.cut;

    // WNOWAIT leaves the ended child unreaped, so its pid cannot be given to another process
    // before ProgramEnd has forgotten it.
    siginfo_t ended{};
    while (::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
    ProgramEnd::forgetChild(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (state) {
        std::lock_guard lock(state->mutex);
        state->pid = -1;
    }
    // A child that failed or timed out still gives a Result; the error side is kept for pipes that
    // could not be made and programs that did not start.
    result.status = exitStatus(status);
    return result;
}

std::expected<std::unique_ptr<ProcessRunner::Channel>, QString> ProcessRunner::Channel::open(const Request& request,
                                                                                             Streams streams) {
    // A stream that was not asked for is an empty Pipe, whose -1 becomes /dev/null in spawn();
    // nullopt means failure.
    std::optional<Pipe> output = streams.output ? makePipe() : std::optional(Pipe{});
    std::optional<Pipe> error = streams.error ? makePipe() : std::optional(Pipe{});
    std::optional<Pipe> input = streams.input ? makeInputChannel() : std::optional(Pipe{});
    if (!output || !input || !error) return std::unexpected(systemError(QStringLiteral("Couldn't make pipes"), errno));
    pid_t pid = -1;
    const auto end = [](const Descriptor& fd) { return fd ? fd.get() : -1; };
    if (const int spawned = spawn(request, end(input->read), end(output->write), end(error->write), nullptr, pid);
        spawned != 0)
        return std::unexpected(systemError(QStringLiteral("Couldn't start %1").arg(request.program), spawned));
    if (output->read) ::fcntl(output->read.get(), F_SETFL, ::fcntl(output->read.get(), F_GETFL) | O_NONBLOCK);
    // Our ends now belong to the channel. The child's ends close as the Pipes go out of scope, so
    // the end of file can reach either side.
    std::unique_ptr<Channel> channel(
        new Channel(pid, input->write.release(), output->read.release(), error->read.release()));
    return channel;
}

ProcessRunner::Channel::~Channel() {
    closeInput();
    if (output_ >= 0) ::close(output_);
    // A child that has already exited is reaped by this check, and whatever is left of its group
    // is not signalled.
    if (!hasExited()) {
        signalGroup(SIGKILL);
        waitForExit();
    }
    if (error_ >= 0) ::close(error_);
}

bool ProcessRunner::Channel::write(QByteArrayView bytes) {
    qsizetype sent = 0;
    // The socket blocks, so this waits for a slow reader. After closeInput() an empty write still
    // returns true and any other returns false.
    while (input_ >= 0 && sent < bytes.size()) {
        const ssize_t count = ::send(input_, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count > 0)
            sent += count;
        else if (count < 0 && errno != EINTR)
            return false;
    }
    return sent == bytes.size();
}

void ProcessRunner::Channel::closeInput() {
    // Left at -1, so that a second call, such as the destructor's, closes nothing.
    if (input_ >= 0) ::close(std::exchange(input_, -1));
}

// The caller holds mutex_, which keeps the look, the reaping and any signal in one piece.
bool ProcessRunner::Channel::reapIfExited() {
    if (reaped_) return true;
    // Looked at without reaping, so the group is forgotten while it is still the child's.
    siginfo_t ended{};
    int looked = 0;
    while ((looked = ::waitid(P_PID, id_t(pid_), &ended, WEXITED | WNOHANG | WNOWAIT)) < 0 && errno == EINTR) {}
    // With WNOHANG a child still running also gives 0; only si_pid, left at the zero set above,
    // tells the two apart.
    if (looked == 0 && ended.si_pid == 0) return false;
    ProgramEnd::forgetChild(pid_);
    int status = 0;
    pid_t result;
    while ((result = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {}
    // ECHILD means there is no such child left to wait for: it counts as reaped, and status_ stays
    // as it was.
    reaped_ = result == pid_ || (result < 0 && errno == ECHILD);
    if (result == pid_) status_ = exitStatus(status);
    return reaped_;
}

bool ProcessRunner::Channel::hasExited() {
    std::lock_guard lock(mutex_);
    return reapIfExited();
}

int ProcessRunner::Channel::waitForExit() {
    // Waits without reaping, so a signal sent meanwhile still finds the child's own group.
    siginfo_t info{};
    while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
    // Locked only after the wait, since holding the mutex throughout would block signalGroup()
    // until the child ended by itself. On a later call waitid() fails at once and the stored
    // status is returned.
    std::lock_guard lock(mutex_);
    reapIfExited();
    return status_;
}

void ProcessRunner::Channel::signalGroup(int signal) {
    std::lock_guard lock(mutex_);
    // Once reaped the id may be someone else's.
    if (!reapIfExited()) ::kill(-pid_, signal);
}

// The state exists before any child does, so a run can be abandoned before it starts.
ProcessRunner::Run::Run() : state_(std::make_shared<State>()) {}

void ProcessRunner::Run::abandon() {
    // A Run that was moved from holds no state. Otherwise an abandon during the start waits for
    // the lock and then finds the child, and one after pid is back at -1 kills nothing.
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->abandoned = true;
    state_->killGroup();
}

// For a run from start() this turns true only when the callback's turn comes on the executor, for
// an abandoned run as well.
bool ProcessRunner::Run::isFinished() const { return state_ && state_->finished; }

ProcessRunner::Run ProcessRunner::start(Request request, std::function<void(Outcome)> done, MainExecutor& executor) {
    Run run;
    // The thread owns the request and a share of the state, so dropping the returned Run does not
    // stop the child.
    ProgramEnd::startThread([state = run.state_, request = std::move(request), done = std::move(done),
                             executor = executor.handle()]() mutable {
        auto outcome = ProcessRunner::run(request, state.get());
        executor.post([state, outcome = std::move(outcome), done = std::move(done)]() mutable {
            // Set before done runs, so done already sees the run as finished.
            state->finished = true;
            bool abandoned = false;
            {
                // The lock is released before done is called, so done may itself call abandon() on
                // this run without a deadlock.
                std::lock_guard lock(state->mutex);
                abandoned = state->abandoned;
            }
            if (!abandoned) done(std::move(outcome));
        });
    });
    return run;
}

}  // namespace Platform
