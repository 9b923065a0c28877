// The daemon's memory under floods of workspace requests from clients that do not read their
// answers: line counts of large files, git greps with large output and listings of a folder
// of 200,000 files. Each flood runs against a fresh daemon; the counters give its resident
// size before, while every request has begun to answer, and at its peak.

#include "server/tests/daemon_process.h"
#include "server/tests/workspace_client.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tolvad_test::Client;
namespace fs = std::filesystem;

long peak_resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return 0;
}

std::string workspace_hello(const nlohmann::json& request) {
    return nlohmann::json{{"role", "workspace"}, {"protocol", 1}, {"request", request}}.dump() + "\n";
}

// A text head, then a hole: counted as text, costing no disk.
void sparse_text_file(const fs::path& path, std::uint64_t size) {
    files_test::write_file(path, std::string(8192, 'a') + "\n");
    fs::resize_file(path, size);
}

// Sends `request` on `clients` connections at once and waits for the first byte of each
// answer; every answer is then read to its end.
void flood(benchmark::State& state, const nlohmann::json& request, int clients) {
    for (auto _ : state) {
        tolvad_test::Daemon daemon({"TOLVAD_PLAIN_ENVIRONMENT=1"});
        Client keeper(daemon.socket());  // an application connection keeps the idle daemon running
        keeper.send(R"({"role":"control","protocol":1})"
                    "\n");
        const pid_t pid = daemon.process().pid();
        const long before = tolvad_test::resident_kib(pid);
        std::vector<std::unique_ptr<Client>> waiting;
        for (int i = 0; i < clients; ++i) {
            waiting.push_back(std::make_unique<Client>(daemon.socket()));
            waiting.back()->send(workspace_hello(request));
        }
        std::vector<std::string> first;
        for (auto& client : waiting) first.push_back(client->bytes(1, 600s).value_or(""));
        const long held = tolvad_test::resident_kib(pid);
        int refused = 0;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            const auto line = waiting[i]->line(600s);
            if (line && (first[i] + *line).find("\"error\"") != std::string::npos) ++refused;
            std::vector<char> chunk(1 << 20);
            while (::read(waiting[i]->fd(), chunk.data(), chunk.size()) > 0) {}
        }
        state.SetIterationTime(1);
        state.counters["resident_KiB_before"] = static_cast<double>(before);
        state.counters["resident_KiB_answering"] = static_cast<double>(held);
        state.counters["resident_KiB_peak"] = static_cast<double>(peak_resident_kib(pid));
        state.counters["refused"] = refused;
    }
}

files_test::TempDir& files() {
    static files_test::TempDir folder;
    return folder;
}

// Three requests for a 400 MiB file and a 60 MiB one, with no limit of their own.
void BM_LineCountsFlood(benchmark::State& state) {
    const fs::path large = files() / "large.txt";
    const fs::path medium = files() / "medium.txt";
    sparse_text_file(large, 400ull << 20);
    sparse_text_file(medium, 60ull << 20);
    flood(state, {{"op", "line_counts"}, {"paths", {large.string(), medium.string()}}, {"limit", 1ull << 40}}, 3);
}
BENCHMARK(BM_LineCountsFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Twenty greps whose output is about 38 MiB each: three files of 200 matching lines of 64 KiB.
void BM_GrepFlood(benchmark::State& state) {
    const fs::path repository = files() / "repository";
    fs::create_directories(repository);
    if (std::system(("git init -q '" + repository.string() + "'").c_str()) != 0) return state.SkipWithError("no git");
    const std::string line = std::string(64 << 10, 'g') + "\n";
    for (int file = 0; file < 3; ++file) {
        std::ofstream out(repository / ("match-" + std::to_string(file) + ".txt"), std::ios::binary);
        for (int i = 0; i < 200; ++i) out << line;
    }
    flood(state,
          {{"op", "git"},
           {"dir", repository.string()},
           {"args", {"grep", "-n", "-z", "-I", "--no-color", "--max-count=200", "--untracked", "-F", "-e", "g", "--"}},
           {"operation", false}},
          20);
}
BENCHMARK(BM_GrepFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Thirty listings of a folder of 200,000 files.
void BM_ListFlood(benchmark::State& state) {
    const fs::path folder = files() / "many";
    fs::create_directories(folder);
    for (int i = 0; i < 200'000; ++i) std::ofstream(folder / ("file-" + std::to_string(i) + ".txt")).close();
    flood(state, {{"op", "list"}, {"path", folder.string()}}, 30);
}
BENCHMARK(BM_ListFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
