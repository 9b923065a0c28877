// Write throughput of the engine against libvterm alone on the same bytes, and the
// memory of a terminal holding its full scrollback.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <vterm.h>

#include "vt/terminal.h"

namespace {

constexpr int COLS = 120;
constexpr int ROWS = 40;
constexpr std::size_t CHUNK = 65536;  // what the session reader hands over at most
constexpr std::size_t TARGET = 8 * 1024 * 1024;

const char* const WORDS[] = {"the", "session", "daemon", "terminal", "screen", "output", "agent", "project",
                             "commit", "branch", "worktree", "return", "value", "const", "struct", "include"};

// Plain text lines, as from cat or a compiler.
std::string plain_lines() {
    std::mt19937 random(1);
    std::string out;
    while (out.size() < TARGET) {
        int length = 20 + static_cast<int>(random() % 90);
        std::string line;
        while (static_cast<int>(line.size()) < length) (line += WORDS[random() % 16]) += ' ';
        out += line + "\r\n";
    }
    return out;
}

// Coloured listings, as from ls --color -l.
std::string coloured_listing() {
    std::mt19937 random(2);
    const char* const colours[] = {"01;34", "01;32", "01;36", "00", "01;35", "40;31;01", "38;5;208", "01;33"};
    std::string out;
    while (out.size() < TARGET) {
        out += "-rw-r--r-- 1 user user " + std::to_string(random() % 100000) + " Dec 18 12:" +
               std::to_string(10 + random() % 50) + " \x1b[0m\x1b[" + colours[random() % 8] + "m" +
               WORDS[random() % 16] + "_" + WORDS[random() % 16] + "." + WORDS[random() % 16] + "\x1b[0m\r\n";
    }
    return out;
}

// A full-screen program redrawing: cursor moves, pens and erases on the alternate screen.
std::string full_screen_redraws() {
    std::mt19937 random(3);
    std::string out = "\x1b[?1049h\x1b[?25l";
    while (out.size() < TARGET) {
        out += "\x1b[H";
        for (int row = 1; row <= ROWS; ++row) {
            out += "\x1b[" + std::to_string(row) + ";1H\x1b[" + std::to_string(30 + random() % 8) + ";" +
                   std::to_string(40 + random() % 8) + "m";
            std::string line;
            while (line.size() < COLS - 10) (line += WORDS[random() % 16]) += ' ';
            out += line.substr(0, COLS - 10) + "\x1b[0m\x1b[K";
        }
        out += "\x1b[" + std::to_string(ROWS) + ";1H\x1b[7m status " + std::to_string(random()) + "\x1b[0m";
    }
    return out + "\x1b[?25h\x1b[?1049l";
}

const std::string& stream(int kind) {
    static const std::string streams[] = {plain_lines(), coloured_listing(), full_screen_redraws()};
    return streams[kind];
}

const char* const KINDS[] = {"plain_lines", "coloured_listing", "full_screen_redraws"};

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
    for (auto _ : state) feed(bytes, [&](std::string_view chunk) { vterm_input_write(vt, chunk.data(), chunk.size()); });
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

// Prints the two write benchmarks side by side once they have run.
class SideBySide : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, the median stands for the kind.
            auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end() || !(run.aggregate_name.empty() || run.aggregate_name == "median"))
                continue;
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
