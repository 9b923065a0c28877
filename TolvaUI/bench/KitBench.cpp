/*
 * Times the monospaced family list beside a run of fc-list, and weighs what the animated
 * indicators cost a running event loop. The first two report time per call in milliseconds. The
 * third gives its result in two counters, cpu_seconds and ticks, since its own run time is mostly
 * the ten seconds it waits. Its run with no indicators shows the cost of the idle loop, to hold
 * against the other.
 */
#include "Platform/Desktop/DesktopSettings.h"
#include "Platform/Async/MainExecutor.h"
#include "TolvaUI/Fonts/MonospacedFonts.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

// The font menu's family list.
void familiesOfTheKit(benchmark::State& state) {
    MonospacedFonts::families();  // registration happens once, outside the measure
    for (auto _ : state) benchmark::DoNotOptimize(MonospacedFonts::families());
}
BENCHMARK(familiesOfTheKit)->Unit(benchmark::kMillisecond);

// The same question put to fontconfig's own tool, for comparison.
void familiesOfFcList(benchmark::State& state) {
    for (auto _ : state) {
        QProcess list;
        list.start("fc-list", {":spacing=mono", "family"});
        list.waitForFinished();
        benchmark::DoNotOptimize(list.readAll());
    }
}
BENCHMARK(familiesOfFcList)->Unit(benchmark::kMillisecond);

// Processor time the program spends in ten seconds of its event loop with the
// indicators shown (0 and 0: nothing ticks).
void indicatorsForTenSeconds(benchmark::State& state) {
    const int dots = int(state.range(0));
    const int arcs = int(state.range(1));
    IndicatorClock& clock = IndicatorClock::shared();
    for (auto _ : state) {
        QWidget window;
        auto* grid = new QGridLayout(&window);
        for (int i = 0; i < dots; ++i) {
            auto* dot = new BreathingDot(Qt::blue, 0, clock, Platform::DesktopSettings::system());
            dot->setFixedSize(8, 8);
            // Twenty to a row: dot 45 goes to row 2, column 5. The 200 dots fill rows 0 to 9, so
            // the arcs, which start at row 20, share no cell with them.
            grid->addWidget(dot, i / 20, i % 20);
        }
        for (int i = 0; i < arcs; ++i) {
            auto* arc = new SpinningArc(Qt::red, 2, clock);
            arc->setFixedSize(16, 16);
            grid->addWidget(arc, 20 + i / 20, i % 20);
        }
        window.show();
        const quint64 ticksBefore = clock.tickCount();
        // std::clock counts the processor time of the process, so the time the loop spends asleep
        // adds almost nothing.
        const std::clock_t cpuBefore = std::clock();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["cpu_seconds"] = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        state.counters["ticks"] = double(clock.tickCount() - ticksBefore);
    }
}
BENCHMARK(indicatorsForTenSeconds)->Args({200, 20})->Args({0, 0})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
