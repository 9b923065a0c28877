// Connecting to a real daemon that holds 100 sessions and a full event log, until the
// handle knows them all, beside the floor: a plain reader of the same connection's lines.

#include "TestSupport/FakeMainExecutor.h"
#include "Terminal/Daemon/CachedBuild.h"
#include "Terminal/Daemon/ControlRequests.h"
#include "Terminal/Daemon/TerminalDaemon.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both the number of sessions created and the number the handle must know before an iteration
// ends.
constexpr int sessionCount = 100;

// A daemon in a temporary folder with its sessions, created through its own control requests.
class DaemonWithSessions {
public:
    // Returns only after the daemon has reported every session created, so the benchmarks start
    // with all of them present.
    DaemonWithSessions() {
        const QString tolvad = QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolvad");
        QProcess::execute(tolvad,
                          {QStringLiteral("server"), QStringLiteral("--detach"), QStringLiteral("--dir"), path()});
        const auto fd = DaemonLink::connect(socket());
        if (!fd) throw std::runtime_error("the daemon did not start");
        control_ = *fd;
        // The layout and each create request carry this same id, and the layout is sent first so
        // that the project is named before any session refers to it.
        const std::string project = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
        protocol::ControlRequest::Layout layout;
        layout.projects.push_back({project, "bench", QDir::tempPath().toStdString(), {}, false, {}, {}, {}});
        write(protocol::Hello{protocol::Hello::Control{}}.serialize());
        write(protocol::ControlRequest{layout}.serialize());
        for (int i = 0; i < sessionCount; ++i) {
            protocol::ControlRequest::Create create;
            create.id = std::to_string(i);
            create.project = project;
            write(protocol::ControlRequest{create}.serialize());
        }
        // Each session's shell prints a prompt and reports it, filling the event log.
        int created = 0;
        // Holds what has been read but not yet handled, since a read can end in the middle of a
        // line. Each pass drops one whole line, so the test always looks at the start of a line
        // and the unfinished rest waits for the next read.
        std::string pending;
        char buffer[65536];
        while (created < sessionCount) {
            const ssize_t count = ::read(control_, buffer, sizeof buffer);
            if (count <= 0) throw std::runtime_error("the daemon went away");
            pending.append(buffer, std::size_t(count));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                if (pending.starts_with("{\"type\":\"created\"")) ++created;
        }
        // The loop above counts only created events, which say nothing of prompts, so the shells
        // get a fixed second for theirs.
        QThread::sleep(1);
    }
    // The daemon was started detached and does not end with this process, so it is told to shut
    // down. The folder is removed after this body, when `directory_` is destroyed.
    ~DaemonWithSessions() {
        write(protocol::ControlRequest{protocol::ControlRequest::Shutdown{}}.serialize());
        ::close(control_);
    }
    QString path() const { return directory_.path(); }
    QString socket() const { return QDir(path()).filePath(QStringLiteral("daemon.sock")); }

private:
    // Taken by value to append the newline that ends each request. MSG_NOSIGNAL turns a closed
    // connection into an error instead of a SIGPIPE, and a partial send counts as a failure.
    void write(std::string line) {
        line.push_back('\n');
        if (::send(control_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
            throw std::runtime_error("the daemon did not take a request");
    }
    QTemporaryDir directory_{QStringLiteral("/tmp/tolva-bench-XXXXXX")};
    int control_ = -1;
};

// Started on first use and shared by both benchmarks, so either can run alone and both read from
// the same daemon.
DaemonWithSessions& daemon() {
    static DaemonWithSessions shared;
    return shared;
}

void BM_HandleConnectsAndKnowsEverySession(benchmark::State& state) {
    // The executable's digest is taken once per application, not once per connection.
    auto build = std::make_shared<CachedBuild>(QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolvad"));
    // Fills the cache before the loop, and the next line starts the daemon, so neither cost is
    // timed.
    build->value();
    daemon();
    for (auto _ : state) {
        // Declared before the handle, which is given its address, so it is destroyed after it.
        Platform::FakeMainExecutor executor;
        TerminalDaemon::Options options;
        options.executor = &executor;
        options.expectedBuild = [build] { return build->value(); };
        TerminalDaemon handle(QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolvad"), daemon().path(),
                              {DaemonLauncher::Spawn{}}, std::move(options));
        bool replayed = false;
        // Connected before `start()` so that no early signal is missed. The flag alone does not
        // end the wait: the handle must also list all 100 sessions. The loop runs posted work
        // without sleeping, which would add its own delay to the result.
        QObject::connect(&handle, &TerminalDaemon::onForegroundChange,
                         [&](const QUuid&) { replayed = handle.isConnected(); });
        handle.start([](const QByteArray&, bool) {});
        while (!(replayed && handle.sessions().size() == sessionCount)) executor.runPosted();
        // Taken before `disconnect()` so that its end can be waited for afterwards. The last
        // `runPosted()` then runs what was posted meanwhile, while the handle and executor still
        // exist. This teardown is part of the measured time.
        const auto link = handle.link();
        handle.disconnect();
        link->waitUntilFinished(std::chrono::seconds(30));
        executor.runPosted();
    }
}
// Wall-clock time, because much of the wait is for the daemon, whose work does not show in this
// process's CPU time.
BENCHMARK(BM_HandleConnectsAndKnowsEverySession)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same hello and lines read until the replay ends, decoding nothing.
void BM_PlainLineReaderOfTheSameConnection(benchmark::State& state) {
    // Connects anew in each iteration, as the benchmark above does, so both times include the
    // connection itself.
    for (auto _ : state) {
        const auto fd = DaemonLink::connect(daemon().socket());
        const std::string hello = protocol::Hello{protocol::Hello::Control{}}.serialize() + "\n";
        ::send(*fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        std::string pending;
        char buffer[262144];
        bool done = false;
        while (!done) {
            const ssize_t count = ::read(*fd, buffer, sizeof buffer);
            if (count <= 0) break;
            pending.append(buffer, std::size_t(count));
            // Once set, `done` stays set while the remaining whole lines of the same read are
            // dropped.
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                done = done || pending.starts_with("{\"type\":\"replayed\"}");
        }
        ::close(*fd);
    }
}
BENCHMARK(BM_PlainLineReaderOfTheSameConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
