#pragma once

// The longest the main thread is held at once while a benchmark drives a view: each turn of
// work is timed, and a wait spins the event loop in short turns, each timed too. Beside it,
// the most memory the process held since the last report.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

#include "TestSupport/PeakMemory.h"

#include <algorithm>
#include <chrono>

namespace MainThreadStalls {

// The longest turn so far, in milliseconds.
inline double longest = 0;

template <class Work>
void timedTurn(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    longest =
        std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

template <class Condition>
void spinUntil(Condition condition) {
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (!condition() && !bound.hasExpired())
        timedTurn([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); });
}

// The longest turn as the benchmark's "stall_ms" and the peak memory as "peak_mib", and a
// fresh count of both for the next one.
inline void report(benchmark::State& state) {
    state.counters["stall_ms"] = longest;
    state.counters["peak_mib"] = PeakMemory::peakMegabytes();
    longest = 0;
    PeakMemory::mark();
}

}  // namespace MainThreadStalls
