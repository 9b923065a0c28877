#pragma once

#include "Platform/MainExecutor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace Platform {

// The application's one way to run a child program (git, ssh, systemctl, tar ...). The child
// runs in its own process group with close-on-exec pipes for its standard streams, which
// are drained together so that neither side can stall on a full pipe. At the time-out the
// group is asked to end (SIGTERM) and killed (SIGKILL) when it is still there after the
// grace time, so a child that ignores SIGTERM cannot hold its run for ever.
class ProcessRunner {
public:
    static constexpr std::chrono::seconds terminationGrace{2};

    struct Request {
        QString program;  // looked up on PATH when it holds no "/"
        QStringList arguments;
        std::optional<QString> directory;        // none: ours
        std::optional<QStringList> environment;  // "NAME=value" entries; none: ours
        std::optional<QByteArray> input;         // none: /dev/null
        std::optional<std::chrono::milliseconds> timeout;
    };
    struct Result {
        int status = 0;  // exit status, or the number of the signal that ended the child
        QByteArray output;
        QByteArray error;
        bool timedOut = false;  // the group was signalled at the time-out
    };
    // The error says why the program could not start.
    using Outcome = std::expected<Result, QString>;

    // A run started with start(). Abandoning it kills its process group; its callback then
    // never runs. Copies share the run.
    class Run {
    public:
        void abandon();
        bool isFinished() const;

    private:
        friend class ProcessRunner;
        struct State;
        std::shared_ptr<State> state_;
    };

    // A child kept running with its standard input and output open to us, for exchanges of
    // lines; its standard error goes to /dev/null. The request's input and time-out play no
    // part. Dropping the channel kills the child's group and reaps the child.
    class Channel {
    public:
        static std::expected<std::unique_ptr<Channel>, QString> open(const Request& request);
        ~Channel();
        Channel(const Channel&) = delete;
        Channel& operator=(const Channel&) = delete;

        // Writes every byte; false once the child no longer reads (never a SIGPIPE).
        bool write(QByteArrayView bytes);
        void closeInput();
        // The read end of the child's standard output, non-blocking, for poll().
        int output() const { return output_; }
        // Reaps the child once it has exited.
        bool hasExited();
        void signalGroup(int signal);

    private:
        Channel(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output), reaped_(false) {}
        pid_t pid_;
        int input_;
        int output_;
        bool reaped_;
    };

    // Blocks the calling thread until the child has exited (or was killed at the time-out).
    static Outcome run(const Request& request);
    // Runs on a thread of its own; `done` runs once, on the executor's thread.
    static Run start(Request request, std::function<void(Outcome)> done,
                     MainExecutor& executor = MainExecutor::main());

private:
    static Outcome run(const Request& request, Run::State* state);
    // Starts the program in a process group of its own with the given standard streams (-1:
    // /dev/null); 0 or the error number.
    static int spawn(const Request& request, int input, int output, int error, Run::State* state, pid_t& pid);
};

}  // namespace Platform
