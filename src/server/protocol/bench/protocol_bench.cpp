#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "server/protocol/attach_frame.h"
#include "server/protocol/control_event.h"
#include "server/protocol/control_request.h"
#include "server/protocol/handoff.h"

using namespace protocol;

namespace {

const std::string kPrompt =
    R"({"type":"prompt","id":"p-1842","session":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","text":"fix the failing test in src/parser.rs and run cargo test","submit":true})";

const std::string kKeys =
    R"({"type":"keys","id":"k-77","session":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","keys":["down","down","enter"],"screen":["Do you want to proceed?"]})";

ControlEvent sessions_event() {
    ControlEvent::Sessions sessions;
    for (int i = 0; i < 20; ++i) {
        SessionInfo info;
        info.id = "7C9E6679-7425-40DE-944B-E07FC1F9" + std::to_string(1000 + i);
        info.foreground = 4000 + i;
        info.process = ProcessInfo{"claude", "/usr/local/bin/claude", {"claude", "--resume"}};
        info.directory = "/home/user/projects/web";
        info.title = "claude — web";
        info.project = "P-" + std::to_string(i);
        sessions.sessions.push_back(std::move(info));
    }
    return ControlEvent{std::move(sessions)};
}

void BM_DecodePrompt(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ControlRequest::deserialize(kPrompt));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPrompt.size()));
}
BENCHMARK(BM_DecodePrompt);

void BM_DecodeKeys(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ControlRequest::deserialize(kKeys));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kKeys.size()));
}
BENCHMARK(BM_DecodeKeys);

void BM_EncodeSessions(benchmark::State& state) {
    const ControlEvent event = sessions_event();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto line = event.serialize();
        bytes += line.size();
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_EncodeSessions);

void BM_DecodeSessions(benchmark::State& state) {
    const std::string line = sessions_event().serialize();
    for (auto _ : state) benchmark::DoNotOptimize(ControlEvent::deserialize(line));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_DecodeSessions);

void BM_EncodeOutputFrame(benchmark::State& state) {
    const AttachFrame frame{AttachFrame::Output{std::string(static_cast<std::size_t>(state.range(0)), 'x')}};
    for (auto _ : state) benchmark::DoNotOptimize(frame.encode());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeOutputFrame)->Arg(4096)->Arg(65536);

// Checking a hand-off file before its sessions are adopted: the screens' snapshots are most
// of its bytes (eight of 16 MiB each here, as large coloured histories make them).
void BM_OpenHandoff(benchmark::State& state) {
    char dir_template[] = "/tmp/handoff-bench-XXXXXX";
    const std::string dir = ::mkdtemp(dir_template);
    const std::string kept = dir + "/kept.json", path = dir + "/handoff.json";
    auto writer = HandoffWriter::open(kept, Handoff{kHandoffVersion, -1, -1, -1, {}});
    const std::string piece(48u << 10, 'x');
    for (int i = 0; i < 8; ++i) {
        SessionHandoff record;
        record.id = "S" + std::to_string(i);
        record.size = {1000, 500, 0, 0};
        int left = 256;
        if (!writer || !writer->write(record, [&] { return left-- > 0 ? piece : std::string(); })) break;
    }
    struct stat written{};
    if (!writer || !writer->finish() || ::stat(kept.c_str(), &written) != 0) state.SkipWithError("no file");
    for (auto _ : state) {
        state.PauseTiming();
        ::link(kept.c_str(), path.c_str());  // opening removes it
        state.ResumeTiming();
        if (!HandoffReader::open(path)) state.SkipWithError("unreadable");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * written.st_size);
    ::unlink(kept.c_str());
    ::rmdir(dir.c_str());
}
BENCHMARK(BM_OpenHandoff)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
