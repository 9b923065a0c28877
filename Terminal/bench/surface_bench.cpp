// Terminal surfaces in a window: the throughput of `cat` of 200 MB of recorded program output
// in process, through the attach client and the daemon, and in xterm beside them; the main
// thread's longest turn beside a program reporting at full speed, and beside one flooding it with
// queries and clipboard requests; and the memory a surface
// with a long history takes, and what releasing it gives back.
// Run under one X server: xvfb-run -a build/bench/Terminal_bench

#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/bench/surface_bench_support.h"
#include "Platform/tests/ReportFlood.h"
#include "TestSupport/PeakMemory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace surface_bench;

const QString data = QStringLiteral(TOLVA_SOURCE_DIR "/vt/bench/data/");
const QStringList recordings = {data + QStringLiteral("coloured_listing.vt"), data + QStringLiteral("plain_lines.vt"),
                                data + QStringLiteral("full_screen_redraws.vt")};
constexpr qint64 targetBytes = 200LL * 1000 * 1000;

qint64 recordedBytes() {
    qint64 total = 0;
    for (const QString& file : recordings) total += QFile(file).size();
    return total;
}

int repeats() { return int((targetBytes + recordedBytes() - 1) / recordedBytes()); }

// The recordings, over and over until 200 MB went by, then a sentinel the command line itself
// does not show.
QString catCommand() {
    return QStringLiteral("for i in $(seq %1); do cat %2; done; printf '\\033[0m\\033[2J\\033[H%s%s\\n' DO NE")
        .arg(repeats())
        .arg(recordings.join(QLatin1Char(' ')));
}

// A surface view filling a shown window of 120 × 40 cells or so.
struct Shown {
    Shown(const std::optional<QString>& command, QMap<QString, QString> environment = {}) {
        environment.insert(QStringLiteral("HOME"), home.path());
        view = std::make_unique<TerminalSurfaceView>(QUrl::fromLocalFile(home.path()), environment, command);
        window.resize(1000, 700);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view.get());
        window.show();
    }
    ~Shown() { view->freeSurface(); }
    bool screenHas(const QString& text) const {
        return view->surface() && view->surface()->screenText().contains(text);
    }
    QTemporaryDir home;
    QWidget window;
    std::unique_ptr<TerminalSurfaceView> view;
};

void catThrough(benchmark::State& state, const std::function<QString()>& command,
                const QMap<QString, QString>& environment = {}) {
    for (auto _ : state) {
        Shown shown(command(), environment);
        // The screen's text is read under the terminal's lock, which the reader then waits
        // for: looked at every 50 ms, a few ms late at most in some 10 s.
        if (!waitFor([&] { return shown.screenHas(QStringLiteral("DONE")); }, 600000, 50)) {
            state.SkipWithError("no sentinel");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * repeats() * recordedBytes());
}

void BM_CatInProcess(benchmark::State& state) { catThrough(state, catCommand); }
BENCHMARK(BM_CatInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Each iteration attaches a new session of a daemon in its own folder, which types the command.
void BM_CatThroughAttachAndDaemon(benchmark::State& state) {
    QTemporaryDir folder(QStringLiteral("/tmp/tolva-bench-XXXXXX"));
    const Daemon daemon(folder.path());
    catThrough(state, [&] { return daemon.attachCommand(); },
               // The shell integration's first report lets the daemon type the command at once.
               {{QStringLiteral("TOLVA_STARTUP_COMMAND"), catCommand()},
                {QStringLiteral("GHOSTTY_RESOURCES_DIR"), shellResources}});
}
BENCHMARK(BM_CatThroughAttachAndDaemon)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// xterm's own pace on the same X server, timed to the command's end.
void BM_CatInXterm(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server");
        return;
    }
    for (auto _ : state) {
        QProcess xterm;
        xterm.start(QStringLiteral("xterm"),
                    {QStringLiteral("-geometry"), QStringLiteral("120x40"), QStringLiteral("-e"), QStringLiteral("sh"),
                     QStringLiteral("-c"), catCommand()});
        if (!xterm.waitForFinished(600000)) state.SkipWithError("xterm did not finish");
    }
    state.SetBytesProcessed(state.iterations() * repeats() * recordedBytes());
}
BENCHMARK(BM_CatInXterm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Posts an event and runs the loop until it is served: how long it waited behind what the loop
// had queued before it, in nanoseconds.
qint64 probeTurn() {
    QElapsedTimer posted;
    posted.start();
    qint64 waited = -1;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { waited = posted.nsecsElapsed(); }, Qt::QueuedConnection);
    while (waited < 0) QCoreApplication::processEvents();
    return waited;
}

// The main thread's longest turn beside a program reporting without pause (finished
// commands, progress, pointer shapes, titles): events posted one after another, each waiting
// for what the loop has queued before it, until 500 went and 100 titles were heard.
void BM_LongestMainTurnBesideReports(benchmark::State& state) {
    for (auto _ : state) {
        Shown shown(QString::fromStdString(Testing::reportFlood(0)));
        int titles = 0;
        QObject::connect(shown.view.get(), &TerminalSurfaceView::onTitleChange, [&] { ++titles; });
        if (!waitFor([&] { return shown.view->surface() && shown.view->surface()->foreground_pid() != 0; })) {
            state.SkipWithError("no program");
            return;
        }
        QFile(shown.home.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
        if (!waitFor([&] { return titles > 0; })) {
            state.SkipWithError("no reports");
            return;
        }
        qint64 longest = 0, total = 0;
        int probes = 0;
        for (; probes < 500 || titles < 100; ++probes) {
            const qint64 waited = probeTurn();
            longest = std::max(longest, waited);
            total += waited;
        }
        state.counters["longest_turn_ms"] = double(longest) / 1e6;
        state.counters["mean_turn_ms"] = double(total) / probes / 1e6;
        state.counters["probes"] = probes;
        state.counters["titles_heard"] = titles;
    }
}
BENCHMARK(BM_LongestMainTurnBesideReports)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The main thread's longest turn, and the most the process held, while a program floods the
// terminal with one kind of request: 2,000,000 colour queries whose answers it does not read
// until the end, or clipboard reads, or clipboard writes. Each ends once its last line shows.
void longestTurnBesideAFlood(benchmark::State& state, const QString& flood) {
    for (auto _ : state) {
        PeakMemory::Growth growth;
        Shown shown(QStringLiteral("stty raw -echo; until [ -e go ]; do sleep 0.05; done; %1; printf '\\r\\n%s%s' "
                                   "DO NE; sleep 600")
                        .arg(flood));
        if (!waitFor([&] { return shown.view->surface() && shown.view->surface()->foreground_pid() != 0; })) {
            state.SkipWithError("no program");
            return;
        }
        QFile(shown.home.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
        qint64 longest = 0;
        // The screen is read under the terminal's lock, which the reader then waits for: looked
        // at every 50 ms.
        QElapsedTimer sinceLook;
        sinceLook.start();
        for (;;) {
            if (sinceLook.elapsed() >= 50) {
                if (shown.screenHas(QStringLiteral("DONE"))) break;
                sinceLook.restart();
            }
            longest = std::max(longest, probeTurn());
        }
        state.counters["longest_turn_ms"] = double(longest) / 1e6;
        state.counters["peak_growth_mib"] = growth.megabytes();
    }
}

void BM_LongestTurnBesideColourQueriesNeverRead(benchmark::State& state) {
    longestTurnBesideAFlood(state,
                            QStringLiteral("seq -f \"$(printf '%b' '\\033]4;1;?\\007')%.0f\" 1 2000000 | tr -d '\\n'"));
}
BENCHMARK(BM_LongestTurnBesideColourQueriesNeverRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_LongestTurnBesideClipboardReads(benchmark::State& state) {
    longestTurnBesideAFlood(
        state, QStringLiteral("yes \"$(printf '%b' '\\033]52;c;?\\007')\" | head -n 200000 | tr -d '\\n'"));
}
BENCHMARK(BM_LongestTurnBesideClipboardReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_LongestTurnBesideClipboardWrites(benchmark::State& state) {
    longestTurnBesideAFlood(state, QStringLiteral("seq -f \"$(printf '%b' '\\033]52;c;%08.0f\\007')\" 1 2000000"));
}
BENCHMARK(BM_LongestTurnBesideClipboardWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// Twenty surfaces, each with 10,000 lines of history; then each released.
void BM_MemoryPerSurface(benchmark::State& state) {
    constexpr int surfaces = 20;
    for (auto _ : state) {
        const qint64 before = residentBytes();
        std::vector<std::unique_ptr<Shown>> shown;
        for (int i = 0; i < surfaces; ++i)
            shown.push_back(std::make_unique<Shown>(QStringLiteral(
                "seq -f 'history line %g of a long scroll back' 10000; printf '%s%s' DO NE; sleep 600")));
        for (auto& one : shown)
            if (!waitFor([&] { return one->screenHas(QStringLiteral("DONE")); })) state.SkipWithError("no sentinel");
        const qint64 filled = residentBytes();
        for (auto& one : shown) one->view->freeSurface();
        const qint64 released = residentBytes();
        state.counters["bytes_per_surface"] = double(filled - before) / surfaces;
        state.counters["released_per_surface"] = double(filled - released) / surfaces;
    }
}
BENCHMARK(BM_MemoryPerSurface)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
