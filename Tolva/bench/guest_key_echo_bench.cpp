// Key to echo in a linked Mac's session: a key typed into the terminal's surface, then its
// screen read until it changes; median and 99th percentile over 200 keys. Through the guest
// terminal (attach client, bridge, machine link, the other daemon) beside the same attach
// client on that daemon's own socket, both on one real tolvad running `cat`.

#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/Surface/TerminalSession.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/Surface/TerminalView.h"
#include "Terminal/bench/surface_bench_support.h"
#include "Tolva/tests/LinkedStudio.h"

#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int keys = 200;

// Types "a" and Backspace in turn (the line never fills) and times each echo.
void echo(benchmark::State& state, QWidget& window, TerminalSurfaceView& view) {
    window.resize(600, 300);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return state.SkipWithError("no window");
    view.setFocus();
    const auto shown = [&] { return view.surface() ? view.surface()->screenText() : QString(); };
    if (!LinkTesting::eventually([&] { return !shown().trimmed().isEmpty(); })) return state.SkipWithError("no prompt");
    QTest::keyClicks(&view, QStringLiteral("printf '%s%s\\n' REA DY; exec cat"));
    QTest::keyClick(&view, Qt::Key_Return);
    if (!LinkTesting::eventually([&] { return shown().contains("READY"); }))
        return state.SkipWithError("cat did not start");
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int i = 0; i < keys; ++i) {
            const QString before = shown();
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(&view, i % 2 ? Qt::Key_Backspace : Qt::Key_A);
            // Looked at every millisecond, the application's loop turning in between.
            if (!surface_bench::waitFor([&] { return shown() != before; }, 5000)) return state.SkipWithError("no echo");
            latencies.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
}

void BM_GuestKeyEchoThroughTheLink(benchmark::State& state) {
    LinkedStudio studio;
    const auto target = studio.start();
    TerminalSession* terminal = target ? studio.linked->terminal(*target) : nullptr;
    if (!terminal || !terminal->view()) return state.SkipWithError("no guest terminal");
    QWidget window;
    (new QVBoxLayout(&window))->addWidget(new TerminalView(*terminal));
    echo(state, window, *terminal->view());
}
BENCHMARK(BM_GuestKeyEchoThroughTheLink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_GuestKeyEchoOnTheDaemonItself(benchmark::State& state) {
    LinkedStudio studio;
    const auto target = studio.start();
    if (!target) return state.SkipWithError("no session");
    QTemporaryDir home;
    QWidget window;
    auto* view = new TerminalSurfaceView(
        QUrl::fromLocalFile(home.path()), {{QStringLiteral("HOME"), home.path()}},
        TerminalDaemon::guestAttachCommand(LinkedStudio::tolvad(), studio.daemon.directory(), target->session));
    (new QVBoxLayout(&window))->addWidget(view);
    echo(state, window, *view);
    view->freeSurface();
}
BENCHMARK(BM_GuestKeyEchoOnTheDaemonItself)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
