#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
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
    static constexpr qsizetype defaultLimit = qsizetype(64) << 20;

    struct Request {
        QString program;  // looked up on PATH when it holds no "/"
        QStringList arguments;
        std::optional<QString> directory;        // none: ours
        std::optional<QStringList> environment;  // "NAME=value" entries; none: ours
        std::optional<QByteArray> input;         // none: /dev/null
        std::optional<std::chrono::milliseconds> timeout;
        // Descriptors the child reads its standard input from or writes its standard output to,
        // instead of our pipes; they stay open for the caller. An input file wins over input.
        std::optional<int> inputFile = {};
        std::optional<int> outputFile = {};
        // What a child that writes without end can make us hold: the first outputLimit bytes of
        // its output and the last errorLimit bytes of its error; the rest is read and dropped.
        qsizetype outputLimit = defaultLimit;
        qsizetype errorLimit = defaultLimit;
    };
    struct Result {
        int status = 0;  // exit status, or the number of the signal that ended the child
        QByteArray output;
        QByteArray error;
        bool timedOut = false;   // the group was signalled at the time-out
        bool outputCut = false;  // output beyond the limit was dropped
    };
    // The error says why the program could not start.
    using Outcome = std::expected<Result, QString>;

    // A run started with start(). Abandoning it kills its process group; its callback then
    // never runs. Copies share the run.
    class Run {
    public:
        // A run for run(request, run), started on the calling thread.
        Run();
        void abandon();
        bool isFinished() const;

    private:
        friend class ProcessRunner;
        struct State;
        std::shared_ptr<State> state_;
    };

    // A child kept running with the chosen standard streams open to us (the others are
    // /dev/null): by default its input and output, for exchanges of lines. The request's input,
    // files, limits and time-out play no part. Dropping the channel kills the child's group and
    // reaps the child.
    class Channel {
    public:
        struct Streams {
            bool input = true;
            bool output = true;
            bool error = false;
        };
        static std::expected<std::unique_ptr<Channel>, QString> open(const Request& request, Streams streams);
        static std::expected<std::unique_ptr<Channel>, QString> open(const Request& request) {
            return open(request, Streams{});
        }
        ~Channel();
        Channel(const Channel&) = delete;
        Channel& operator=(const Channel&) = delete;

        // Writes every byte; false once the child no longer reads (never a SIGPIPE).
        bool write(QByteArrayView bytes);
        void closeInput();
        // The read end of the child's standard output, non-blocking, for poll().
        int output() const { return output_; }
        // The read end of the child's standard error, blocking, for a reader thread of its own.
        int error() const { return error_; }
        qint32 processID() const { return pid_; }
        // Reaps the child once it has exited.
        bool hasExited();
        // Blocks until the child has exited; its exit status or the number of its signal.
        int waitForExit();
        void signalGroup(int signal);

    private:
        Channel(pid_t pid, int input, int output, int error)
            : pid_(pid), input_(input), output_(output), error_(error) {}
        pid_t pid_;
        int input_;
        int output_;
        int error_;
        // Guards the reaping, so a signal never reaches a group whose id was given away.
        std::mutex mutex_;
        bool reaped_ = false;
        int status_ = -1;
        bool reapIfExited();
    };

    // Blocks the calling thread until the child has exited (or was killed at the time-out).
    static Outcome run(const Request& request);
    // The same, while another thread may abandon the run: the child's group is then killed, or
    // the child never starts.
    static Outcome run(const Request& request, const Run& run);
    // Runs on a thread of its own; `done` runs once, on the executor's thread.
    static Run start(Request request, std::function<void(Outcome)> done, MainExecutor& executor = MainExecutor::main());

private:
    static Outcome run(const Request& request, Run::State* state);
    // Starts the program in a process group of its own with the given standard streams (-1:
    // /dev/null); 0 or the error number.
    static int spawn(const Request& request, int input, int output, int error, Run::State* state, pid_t& pid);
};

}  // namespace Platform
