// Hook messages per second through the application's own socket into the monitor, and the
// once-a-second Codex scan of /proc among 500 processes.

#include "Agents/AgentMonitor.h"
#include "Agents/CodexSessions.h"
#include "TestSupport/FakeMainExecutor.h"

#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Two JSON texts parted by one line feed: first a header with the agent and session, then the
// hook's own report.
const QByteArray message = R"({"version":1,"agent":"claude","session":"0F6C3B1E-2A4D-4B8E-9C11-7D2E5A6B3C40"})"
                           "\n"
                           R"({"session_id":"7c1d","cwd":"/home/u/src/app","hook_event_name":"PreToolUse",)"
                           R"("tool_name":"Bash","tool_input":{"command":"make test","description":"Run the tests"}})";

// Uses one connection per message and returns once the receiver closes it or answers with a byte,
// so the time covers the receiving side and not just the send.
void sendOne(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toUtf8();
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        // Without MSG_NOSIGNAL, a receiver that had gone away would end the benchmark with
        // SIGPIPE.
        [[maybe_unused]] const auto sent = ::send(fd, message.constData(), message.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char byte;
        [[maybe_unused]] const auto closed = ::read(fd, &byte, 1);
    }
    ::close(fd);
}

void hookMessagesIntoMonitor(benchmark::State& state) {
    QTemporaryDir directory;
    Platform::FakeMainExecutor executor;
    AgentMonitor monitor(QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook"), directory.path(), true, executor);
    const QString path = *monitor.socketPath();
    for (auto _ : state) {
        sendOne(path);
        // Runs the work posted to the fake executor on this thread, within the timing.
        executor.runPosted();
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall time, because the sender sleeps in read() and CPU time would leave that wait out.
BENCHMARK(hookMessagesIntoMonitor)->UseRealTime();

void codexScanAmong500Processes(benchmark::State& state) {
    std::vector<pid_t> sleepers;
    for (int i = 0; i < 500; ++i) {
        const pid_t pid = ::fork();
        // The child becomes a sleeping process at once. Should exec fail, _exit leaves without
        // running the exit handlers copied from the benchmark.
        if (pid == 0) {
            ::execlp("sleep", "sleep", "600", nullptr);
            ::_exit(127);
        }
        sleepers.push_back(pid);
    }
    // The processes are started before the timed loop and killed and reaped after it, so only the
    // scan is measured.
    for (auto _ : state) benchmark::DoNotOptimize(CodexSessions::openSessionIDs(sleepers.front()));
    for (const pid_t pid : sleepers) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(codexScanAmong500Processes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
