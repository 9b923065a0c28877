// Write throughput of the engine against libvterm alone on the same bytes, and the
// memory of a terminal holding its full scrollback.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <vterm.h>

#include "vt/terminal.h"

namespace {

constexpr int COLS = 120;
constexpr int ROWS = 40;
constexpr std::size_t CHUNK = 65536;  // what the session reader hands over at most

// Output recorded from real programs on a COLS x ROWS terminal (data/record.sh):
// a plain log, a coloured ls -l, top redrawing its screen.
const char* const KINDS[] = {"plain_lines", "coloured_listing", "full_screen_redraws"};

std::string read_stream(const char* kind) {
    const std::string path = std::string(TOLVA_SOURCE_DIR) + "/vt/bench/data/" + kind + ".vt";
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (content.str().empty()) std::fprintf(stderr, "no benchmark stream at %s\n", path.c_str());
    return content.str();
}

const std::string& stream(int kind) {
    static const std::string streams[] = {read_stream(KINDS[0]), read_stream(KINDS[1]), read_stream(KINDS[2])};
    return streams[kind];
}

template <typename Write>
void feed(const std::string& bytes, Write&& write) {
    for (std::size_t at = 0; at < bytes.size(); at += CHUNK) write(std::string_view(bytes).substr(at, CHUNK));
}

void BM_Engine(benchmark::State& state) {
    const std::string& bytes = stream(static_cast<int>(state.range(0)));
    auto terminal = std::move(*vt::Terminal::create(COLS, ROWS));
    for (auto _ : state) feed(bytes, [&](std::string_view chunk) { terminal->write(chunk); });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(KINDS[state.range(0)]);
}

// libvterm with its screen, fed the kind's bytes; `callbacks` may keep its scrollback.
void run_libvterm(benchmark::State& state, const VTermScreenCallbacks* callbacks, void* user) {
    const std::string& bytes = stream(static_cast<int>(state.range(0)));
    VTerm* vt = vterm_new(ROWS, COLS);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    if (callbacks) vterm_screen_set_callbacks(screen, callbacks, user);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    for (auto _ : state)
        feed(bytes, [&](std::string_view chunk) { vterm_input_write(vt, chunk.data(), chunk.size()); });
    vterm_free(vt);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(KINDS[state.range(0)]);
}

void BM_Libvterm(benchmark::State& state) { run_libvterm(state, nullptr, nullptr); }

// libvterm keeping its scrollback the plainest way: a copy of every row it hands over,
// about as many rows as the engine keeps within its byte limit.
void BM_LibvtermWithScrollback(benchmark::State& state) {
    std::deque<std::vector<VTermScreenCell>> rows;
    VTermScreenCallbacks callbacks{};
    callbacks.sb_pushline = [](int cols, const VTermScreenCell* cells, void* user) {
        auto& kept = *static_cast<std::deque<std::vector<VTermScreenCell>>*>(user);
        kept.emplace_back(cells, cells + cols);
        if (kept.size() > 16'000) kept.pop_front();
        return 1;
    };
    run_libvterm(state, &callbacks, &rows);
}

BENCHMARK(BM_Engine)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libvterm)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibvtermWithScrollback)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Heap held by one terminal whose scrollback is full (the default 10 MB limit).
void BM_FullScrollbackMemory(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t before = mallinfo2().uordblks;
        auto terminal = std::move(*vt::Terminal::create(COLS, ROWS));
        const std::string& lines = stream(1);
        std::size_t last_rows = 0;
        // Write until dropping old rows keeps the row count steady.
        for (int round = 0; round < 50; ++round) {
            feed(lines, [&](std::string_view chunk) { terminal->write(chunk); });
            if (terminal->scrollback_rows() == last_rows) break;
            last_rows = terminal->scrollback_rows();
        }
        std::size_t after = mallinfo2().uordblks;
        state.counters["heap_bytes"] = static_cast<double>(after - before);
        state.counters["scrollback_bytes"] = static_cast<double>(terminal->scrollback_bytes());
        state.counters["scrollback_rows"] = static_cast<double>(terminal->scrollback_rows());
    }
}
BENCHMARK(BM_FullScrollbackMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Heap held by a terminal whose full scrollback of coloured listing rows is rewrapped to a
// narrower width, and the lines it keeps there and back at its own width.
void BM_NarrowedScrollbackMemory(benchmark::State& state) {
    const auto cols = static_cast<std::uint16_t>(state.range(0));
    for (auto _ : state) {
        std::size_t before = mallinfo2().uordblks;
        auto terminal = std::move(*vt::Terminal::create(COLS, ROWS));
        feed(stream(1), [&](std::string_view chunk) { terminal->write(chunk); });
        feed(stream(1), [&](std::string_view chunk) { terminal->write(chunk); });
        const auto rows = static_cast<double>(terminal->scrollback_rows());
        terminal->resize(cols, ROWS, 0, 0);
        state.counters["heap_bytes"] = static_cast<double>(mallinfo2().uordblks - before);
        state.counters["scrollback_bytes"] = static_cast<double>(terminal->scrollback_bytes());
        terminal->resize(COLS, ROWS, 0, 0);
        state.counters["rows_kept"] = static_cast<double>(terminal->scrollback_rows()) / rows;
    }
}
BENCHMARK(BM_NarrowedScrollbackMemory)->Arg(40)->Arg(11)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// One resize between two widths of a terminal whose scrollback is full of
// coloured listing rows: every row of the history is rewrapped.
void BM_ResizeFullScrollback(benchmark::State& state) {
    auto terminal = std::move(*vt::Terminal::create(COLS, ROWS));
    feed(stream(1), [&](std::string_view chunk) { terminal->write(chunk); });
    feed(stream(1), [&](std::string_view chunk) { terminal->write(chunk); });
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        terminal->resize(narrow ? COLS - 37 : COLS, ROWS, 0, 0);
    }
    state.counters["scrollback_rows"] = static_cast<double>(terminal->scrollback_rows());
}
BENCHMARK(BM_ResizeFullScrollback)->Unit(benchmark::kMillisecond);

// Prints the two write benchmarks side by side once they have run.
class SideBySide : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, the median stands for the kind.
            auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end() || !(run.aggregate_name.empty() || run.aggregate_name == "median")) continue;
            std::string name = run.run_name.function_name;
            rates_[name][run.report_label] = rate->second;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-22s %12s %14s %8s %22s %8s\n", "output", "engine MB/s", "libvterm MB/s", "ratio",
                    "libvterm+scrollback MB/s", "ratio");
        for (const char* kind : KINDS) {
            double engine = rates_["BM_Engine"][kind], alone = rates_["BM_Libvterm"][kind];
            double kept = rates_["BM_LibvtermWithScrollback"][kind];
            if (engine == 0 || alone == 0 || kept == 0) continue;
            std::printf("%-22s %12.1f %14.1f %7.0f%% %22.1f %7.0f%%\n", kind, engine / 1e6, alone / 1e6,
                        100 * engine / alone, kept / 1e6, 100 * engine / kept);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SideBySide reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
