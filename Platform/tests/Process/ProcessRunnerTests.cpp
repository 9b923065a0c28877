/*
 * Runs real shell scripts through ProcessRunner and checks what comes back and which processes are
 * left. A request takes one of three ways: run() blocks until the outcome is there,
 * Channel::open() hands the caller the child's streams, and start() answers through an executor
 * whose posted work the test has to run. Where a test must find a process afterwards, the script
 * reports its pid in a file or on the error stream. The tests at the end cover writeAll on a
 * socket and a file, and the login session's id.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Desktop/LoginSession.h"
#include "Platform/Process/ProcessRunner.h"
#include "Platform/Files/WriteAll.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Platform::ProcessRunner;

namespace {

// The fields are filled by position, so a change to their order in Request must be followed here.
// The tests then set by name what they need beyond the script.
ProcessRunner::Request shell(const QString& script) {
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, {}, {}, {}, {}};
}

// Signal 0 is delivered to nobody; it only asks whether the pid exists. A zombie still does, so
// this turns false only once the process has been reaped.
bool processExists(pid_t pid) { return ::kill(pid, 0) == 0; }

}  // namespace

TEST(ProcessRunner, KeepsStatusOutputAndErrorApart) {
    struct Case {
        const char* script;
        int status;
        QByteArray output, error;
    };
    // An exit gives its code and a death by signal the bare signal number: the shell that sends
    // itself SIGTERM gives 15, not 143.
    const Case cases[] = {
        {"printf out; printf err >&2", 0, "out", "err"},
        {"exit 3", 3, "", ""},
        {"kill -TERM $$", SIGTERM, "", ""},
    };
    for (const auto& c : cases) {
        const auto outcome = ProcessRunner::run(shell(c.script));
        ASSERT_TRUE(outcome) << c.script;
        EXPECT_EQ(outcome->status, c.status) << c.script;
        EXPECT_EQ(outcome->output, c.output) << c.script;
        EXPECT_EQ(outcome->error, c.error) << c.script;
        EXPECT_FALSE(outcome->timedOut);
    }
}

TEST(ProcessRunner, DrainsBothStreamsWhileFeedingInput) {
    // Far more than a pipe holds on each stream, so a runner that drains one stream at a
    // time, or writes all input first, would stall.
    const QByteArray input(3 * 1024 * 1024, 'x');
    // tee copies its input to both streams, so each of them has to carry all 3 MiB while the input
    // is still being written.
    auto request = shell("tee /dev/stderr");
    request.input = input;
    const auto outcome = ProcessRunner::run(request);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, 0);
    EXPECT_EQ(outcome->output, input);
    EXPECT_EQ(outcome->error, input);
}

TEST(ProcessRunner, AChildThatStopsReadingItsInputDoesNotBringUsDown) {
    // The shell closes its input at once, so most of the 8 MiB has no reader. Writing then fails
    // with EPIPE, and the SIGPIPE that comes with it would by default end the test program.
    auto request = shell("exec 0<&-; printf done");
    request.input = QByteArray(8 * 1024 * 1024, 'y');
    const auto outcome = ProcessRunner::run(request);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->output, "done");
}

TEST(ProcessRunner, RunsWithTheGivenDirectoryAndEnvironmentOnly) {
    QTemporaryDir dir;
    auto request = shell("pwd; echo \"$ONLY:${HOME:-unset}\"");
    request.directory = dir.path();
    // The list replaces the environment instead of adding to it, which is why HOME comes out as
    // "unset".
    request.environment = QStringList{QStringLiteral("ONLY=here")};
    const auto outcome = ProcessRunner::run(request);
    ASSERT_TRUE(outcome);
    // Without PWD in its environment the shell works out its directory itself, with links
    // resolved, so the expected path must be the canonical one.
    EXPECT_EQ(outcome->output, QFile::encodeName(QDir(dir.path()).canonicalPath()) + "\nhere:unset\n");
}

TEST(ProcessRunner, StreamsBetweenFilesWithoutHoldingThem) {
    QTemporaryDir dir;
    QFile source(dir.filePath("in")), target(dir.filePath("out"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("from the file");
    source.close();
    // Opened anew so that the descriptor stands at the start of the file. Both files stay open
    // through the run, which uses their bare descriptors.
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    auto request = shell("cat; printf ' and more'");
    request.input = QByteArray("ignored: the file wins");
    request.inputFile = source.handle();
    request.outputFile = target.handle();
    const auto outcome = ProcessRunner::run(request);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, 0);
    EXPECT_TRUE(outcome->output.isEmpty());
    // The child wrote through the descriptor, past this QFile, so the file is opened again to read
    // what arrived.
    target.close();
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "from the file and more");
}

TEST(ProcessRunner, HoldsTheHeadOfTheOutputAndTheTailOfTheErrorWithinTheirLimits) {
    // A child that writes without end must not make us hold all of it.
    auto request =
        shell("head -c 300000 /dev/zero | tr '\\0' o; head -c 300000 /dev/zero | tr '\\0' e >&2; echo last >&2");
    // The script writes 300000 times 'o', of which the first 100000 stay. Its error stream is
    // 300000 times 'e' and then "last" with a newline, of which the final 1000 bytes stay: 995 'e'
    // and those 5.
    request.outputLimit = 100000;
    request.errorLimit = 1000;
    const auto outcome = ProcessRunner::run(request);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, 0);
    EXPECT_EQ(outcome->output, QByteArray(100000, 'o'));
    EXPECT_TRUE(outcome->outputCut);
    EXPECT_EQ(outcome->error.size(), 1000);
    EXPECT_TRUE(outcome->error.endsWith("eeelast\n"));
    EXPECT_FALSE(ProcessRunner::run(shell("printf short"))->outputCut);
}

TEST(ProcessRunner, AKeptChildCanHandItsErrorStreamOnlyAndBeAwaited) {
    auto channel = ProcessRunner::Channel::open(shell("printf 'said this' >&2; exit 4"),
                                                {.input = false, .output = false, .error = true});
    ASSERT_TRUE(channel);
    QByteArray error;
    char buffer[256];
    // read() gives 0 once every copy of the write end is closed. Emptying the stream comes before
    // the wait, since a child blocked on a full pipe would never exit.
    for (ssize_t count; (count = ::read((*channel)->error(), buffer, sizeof buffer)) > 0;) error.append(buffer, count);
    EXPECT_EQ(error, "said this");
    EXPECT_EQ((*channel)->output(), -1);
    EXPECT_EQ((*channel)->waitForExit(), 4);
    EXPECT_TRUE((*channel)->hasExited());
    // Reaped: no group is signalled any more.
    (*channel)->signalGroup(SIGKILL);
    // The status is remembered: asking again after the child was reaped gives the same 4.
    EXPECT_EQ((*channel)->waitForExit(), 4);
}

TEST(ProcessRunner, AProgramThatCannotStartIsAnError) {
    const auto outcome = ProcessRunner::run({QStringLiteral("/nonexistent/program"), {}, {}, {}, {}, {}});
    // A program that never started has no outcome at all, so it cannot be mistaken for one that
    // ran and failed.
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().contains("/nonexistent/program"));
}

TEST(ProcessRunner, TheTimeOutEndsTheWholeGroupFirstGentlyThenForcibly) {
    struct Case {
        const char* name;
        const char* script;  // %1: where the shell writes its background child's pid
        int status;
    };
    const Case cases[] = {
        {"SIGTERM suffices", "sleep 300 & echo $! > '%1'; wait", SIGTERM},
        // The shell ignores SIGTERM, and so does its background child, until SIGKILL comes.
        {"SIGTERM ignored", "trap '' TERM; sleep 300 & echo $! > '%1'; while :; do wait; done", SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("grandchild");
        auto request = shell(QString::fromUtf8(c.script).arg(pidFile));
        request.timeout = 300ms;
        const auto outcome = ProcessRunner::run(request);
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome->timedOut);
        EXPECT_EQ(outcome->status, c.status) << "the signal's own number, not 128 + it";
        QFile file(pidFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const pid_t grandchild = file.readAll().trimmed().toInt();
        // The grandchild is no child of this process: whoever adopts it reaps it, a moment after
        // the signal, so this looks repeatedly instead of once.
        EXPECT_TRUE(Testing::until([&] { return !processExists(grandchild); }));
    }
}

TEST(ProcessRunner, ChildrenLeftRunningDoNotHoldTheResultBack) {
    struct Case {
        const char* name;
        const char* script;
        std::chrono::milliseconds timeout;
        bool timedOut;
    };
    // The background sleep keeps the output pipe open after the shell exits; a detached one
    // (a session of its own) is out of reach of the group's signals even at the time-out.
    const Case cases[] = {
        {"in the group", "sleep 300 & echo $! >&2; printf started", 120s, false},
        {"detached, after the time-out", "setsid sleep 300 & echo $! >&2; printf started; sleep 300", 300ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script puts the background sleep's pid on the error stream, so that the round can
        // kill it at its end.
        auto request = shell(QString::fromUtf8(c.script));
        request.timeout = c.timeout;
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = ProcessRunner::run(request);
        ASSERT_TRUE(outcome);
        // What was written before the shell ended must be there although the output pipe never
        // came to its end.
        EXPECT_EQ(outcome->output, "started");
        EXPECT_EQ(outcome->timedOut, c.timedOut);
        // The bound lies below both the first case's 120 s time-out and the 300 s sleeps, so a
        // runner that waited for either would fail.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
        ::kill(pid_t(outcome->error.trimmed().toInt()), SIGKILL);
    }
}

TEST(ProcessRunner, TheCallbackFormAnswersOnceOnTheExecutorAndAbandoningKills) {
    Platform::FakeMainExecutor executor;
    std::optional<ProcessRunner::Outcome> answer;
    const auto run =
        ProcessRunner::start(shell("printf hi"), [&](ProcessRunner::Outcome outcome) { answer = outcome; }, executor);
    // The answer comes as work posted to the executor, so it would never arrive if that work were
    // not run between looks.
    ASSERT_TRUE(Testing::until([&] {
        executor.runPosted();
        return answer.has_value();
    }));
    EXPECT_TRUE(run.isFinished());
    // Two layers: the optional says that the callback ran, the outcome inside it that the program
    // could be started.
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->output, "hi");

    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    bool called = false;
    // The pid is written under another name and then moved into place, so the file is complete as
    // soon as it exists. exec keeps the pid, so the number names the sleep itself.
    auto abandoned = ProcessRunner::start(
        shell(QStringLiteral("echo $$ > '%1.tmp'; mv '%1.tmp' '%1'; exec sleep 300").arg(pidFile)),
        [&](ProcessRunner::Outcome) { called = true; }, executor);
    ASSERT_TRUE(Testing::until([&] { return QFile::exists(pidFile); }));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t child = file.readAll().trimmed().toInt();
    abandoned.abandon();
    // The posted work keeps being run until the end, so a callback posted despite the abandoning
    // would have its chance to set `called`.
    EXPECT_TRUE(Testing::until([&] {
        executor.runPosted();
        return abandoned.isFinished();
    }));
    // Looked at once, without waiting: finished has to mean that the child is reaped, not merely
    // killed.
    EXPECT_FALSE(processExists(child));
    EXPECT_FALSE(called);
}

TEST(WriteAll, WritesEverythingAndFailsWithoutSignalWhenThePeerIsGone) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // 4 MiB is far more than the socket buffers, so writeAll could not finish without a reader and
    // has to carry on after partial writes.
    std::thread reader([fd = fds[1]] {
        char buffer[65536];
        std::size_t total = 0;
        // Counts bytes instead of waiting for the end of the stream, which would not come while
        // fds[0] stays open.
        while (total < 4 * 1024 * 1024) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0) break;
            total += std::size_t(count);
        }
    });
    EXPECT_TRUE(Platform::writeAll(QByteArray(4 * 1024 * 1024, 'z'), fds[0]));
    // The thread reads from fds[1], so it must be done before that end is closed.
    reader.join();
    ::close(fds[1]);
    // Without MSG_NOSIGNAL this would end the test program with SIGPIPE.
    EXPECT_FALSE(Platform::writeAll(QByteArray("late"), fds[0]));
    ::close(fds[0]);

    QTemporaryDir dir;
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // send() refuses a descriptor that is not a socket, so a plain file needs a way of its own
    // through writeAll.
    EXPECT_TRUE(Platform::writeAll(QByteArray("file bytes"), file.handle()));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "file bytes");
}

TEST(LoginSession, ReadsTheKernelsSessionOfThisProcess) {
    QFile file(QStringLiteral("/proc/self/sessionid"));
    if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "this kernel keeps no audit session id";
    const quint32 kernel = file.readAll().trimmed().toUInt();
    const auto session = Platform::currentLoginSession();
    // For this one value no session is expected; any other number must come back unchanged.
    if (kernel == 4294967295u)
        EXPECT_FALSE(session);
    else
        EXPECT_EQ(session, kernel);
}
