// Following transcripts as a chat does: the first backlog page of a very large Claude
// transcript, and the rate at which lines an agent appends are delivered as rows.

#include "server/runtime/runtime.h"
#include "server/tests/transcript_pages.h"
#include "server/transcript/subscription.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace server;
using protocol::ControlEvent;
namespace fs = std::filesystem;

constexpr std::uint64_t large_transcript_bytes = 1ull << 30;  // 1 GiB

// A folder of its own under the temporary directory, removed at the end.
struct BenchDir {
    fs::path path = fs::temp_directory_path() / ("tolvad-transcript-bench-" + std::to_string(::getpid()));
    BenchDir() { fs::create_directories(path); }
    ~BenchDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// One Claude entry of about 1 KiB, the child of the one before it.
std::string claude_line(std::uint64_t n) {
    static const std::string padding(900, 'x');
    const std::string uuid = "u" + std::to_string(n);
    const std::string parent = n == 0 ? "null" : "\"u" + std::to_string(n - 1) + "\"";
    const char* type = n % 2 ? "assistant" : "user";
    return std::string(R"({"type":")") + type + R"(","uuid":")" + uuid + R"(","parentUuid":)" + parent +
           R"(,"sessionId":"s","cwd":"/work","message":{"role":")" + type + R"(","content":"line )" +
           std::to_string(n) + " " + padding + "\"}}\n";
}

// `count` entries numbered from `next` on, which moves past them.
std::string entries(std::uint64_t& next, std::uint64_t count) {
    std::string out;
    for (std::uint64_t i = 0; i < count; ++i) out += claude_line(next++);
    return out;
}

void append(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Follower {
    runtime::Runtime runtime{2, 4};
    runtime::Channel<ControlEvent> events = runtime::bounded_channel<ControlEvent>(runtime.executor(), 16);
    std::optional<transcript::OpenTranscript> open;

    ~Follower() {
        open.reset();
        runtime.shutdown();
    }
    void start(const fs::path& path) {
        open.emplace(transcript::open_transcript(runtime.executor(), "bench", path.string(), transcript::Format::claude,
                                                 {{path.string()}, std::nullopt}, std::nullopt, events.sender,
                                                 std::make_shared<transcript_test::EventPages>(events.sender)));
    }
    ControlEvent::Transcript next_page() {
        auto event = runtime.block_on(
            [this]() -> runtime::Task<std::optional<ControlEvent>> { co_return co_await events.receiver.receive(); }());
        if (!event) throw std::runtime_error("the follower ended");
        return std::get<ControlEvent::Transcript>(std::move(event->value));
    }
};

void BM_FirstBacklogPageOfLargeTranscript(benchmark::State& bench) {
    BenchDir dir;
    const fs::path path = dir.path / "large.jsonl";
    std::uint64_t next = 0;
    while (!fs::exists(path) || fs::file_size(path) < large_transcript_bytes) append(path, entries(next, 4096));
    for (auto _ : bench) {
        Follower follower;
        follower.start(path);
        const auto page = follower.next_page();
        benchmark::DoNotOptimize(page.rows.size());
    }
    bench.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
    bench.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
}
BENCHMARK(BM_FirstBacklogPageOfLargeTranscript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_AppendedLinesDelivered(benchmark::State& bench) {
    BenchDir dir;
    const fs::path path = dir.path / "growing.jsonl";
    constexpr std::uint64_t batch = 20000;  // about 20 MiB, delivered in pages of at most 500 rows
    std::uint64_t next = 0;
    append(path, entries(next, 10));
    Follower follower;
    follower.start(path);
    follower.next_page();  // the backlog
    for (auto _ : bench) {
        bench.PauseTiming();
        const std::string lines = entries(next, batch);
        bench.ResumeTiming();
        append(path, lines);  // as one write, so the time is the poll's wait and the reading
        for (std::uint64_t delivered = 0; delivered < batch;) delivered += follower.next_page().rows.size();
    }
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations() * batch));
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * batch * claude_line(1).size()));
    bench.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_AppendedLinesDelivered)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
