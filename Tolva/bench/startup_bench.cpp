// Start to the first painted main window with a terminal prompt, cold (the application
// starts its daemon) and warm (the daemon runs already), and quit to the end of the
// application; beside xterm's start to its shell's first output.

#include "Platform/Process/Termination.h"
#include "Tolva/QuitFlow.h"
#include "Tolva/tests/LiveApp.h"

#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Starts the application and waits for its terminal's prompt on a painted window.
void startToPrompt(LiveApp& live, benchmark::State& state) {
    live.start();
    if (!QTest::qWaitForWindowExposed(live.window) || !live.terminal()) state.SkipWithError("no prompt");
}

void BM_ColdStartToPrompt(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto live = std::make_unique<LiveApp>();
        state.ResumeTiming();
        startToPrompt(*live, state);
        state.PauseTiming();
        live.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColdStartToPrompt)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WarmStartToPrompt(benchmark::State& state) {
    LiveApp live;
    startToPrompt(live, state);
    live.stop();
    for (auto _ : state) {
        startToPrompt(live, state);
        state.PauseTiming();
        live.stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WarmStartToPrompt)->Unit(benchmark::kMillisecond)->Iterations(10);

// A quit with nothing running: the daemon is told to shut down, then the application ends.
void BM_QuitToExit(benchmark::State& state) {
    auto& termination = Platform::Termination::shared();
    termination.setHandler(QuitFlow::shouldTerminate);
    for (auto _ : state) {
        state.PauseTiming();
        LiveApp live;
        startToPrompt(live, state);
        state.ResumeTiming();
        if (termination.request(Platform::Termination::Source::user) != Platform::Termination::Reply::now)
            state.SkipWithError("the quit was refused");
        live.stop();
    }
    termination.setHandler({});
}
BENCHMARK(BM_QuitToExit)->Unit(benchmark::kMillisecond)->Iterations(5);

// xterm with a shell that writes to a pipe as soon as it runs.
void BM_XtermStartToShell(benchmark::State& state) {
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (xterm.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs xterm and a display");
        return;
    }
    QTemporaryDir dir;
    const QByteArray fifo = dir.filePath(QStringLiteral("ready")).toUtf8();
    ::mkfifo(fifo.constData(), 0600);
    for (auto _ : state) {
        QProcess process;
        process.start(xterm, {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("printf x > '%1'; sleep 30").arg(QString::fromUtf8(fifo))});
        const int reader = ::open(fifo.constData(), O_RDONLY);
        char byte = 0;
        if (reader < 0 || ::read(reader, &byte, 1) != 1) state.SkipWithError("xterm wrote nothing");
        state.PauseTiming();
        if (reader >= 0) ::close(reader);
        process.kill();
        process.waitForFinished();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_XtermStartToShell)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
