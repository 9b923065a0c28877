// The import sheet with many aliases: the longest main-thread turn ("stall_ms") from opening the
// sheet until its list is filled, then over a keystroke of the filter each iteration.

#include "Files/bench/MainThreadStalls.h"
#include "Remote/Views/SSHConfigImporter.h"
#include "TestSupport/RecordingRemoteMachineAccess.h"

#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

void ImportSheetWithAliases(benchmark::State& state) {
    RecordingRemoteMachineAccess machines;
    for (int i = 0; i < state.range(0); ++i) machines.configHosts << QStringLiteral("host-%1").arg(i);
    MainThreadStalls::longest = 0;
    SSHConfigImporter* sheet = nullptr;
    MainThreadStalls::timedTurn([&] {
        sheet = new SSHConfigImporter(machines);
        sheet->show();
    });
    MainThreadStalls::spinUntil([&] { return !sheet->aliases().isEmpty(); });
    const char keys[] = {'1', '2', '3', '4'};
    int typed = 0;
    for (auto _ : state) {
        MainThreadStalls::timedTurn([&] { QTest::keyClick(sheet->filterField(), keys[typed++ % 4]); });
        if (typed % 4 == 0) sheet->filterField()->clear();
    }
    delete sheet;
    MainThreadStalls::report(state);
}
BENCHMARK(ImportSheetWithAliases)->Arg(5'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
