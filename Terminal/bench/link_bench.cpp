// The daemon link's reading side: splitting the stream into lines and decoding them.

#include "TolvaCore/Daemon/LineSplitter.h"
#include "Terminal/Daemon/LinkWireEvent.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

constexpr std::size_t chunk = 256 * 1024;

// One line of just under 64 MiB arriving in 256 KiB reads, as the link reads a large event.
void BM_SplitA64MiBLine(benchmark::State& state) {
    std::string stream(LineSplitter::maximumPending, 'a');
    stream.back() = '\n';
    for (auto _ : state) {
        LineSplitter splitter;
        std::size_t lines = 0;
        for (std::size_t at = 0; at < stream.size(); at += chunk)
            splitter.feed(std::string_view(stream).substr(at, chunk), [&](std::string_view) { ++lines; });
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
}
BENCHMARK(BM_SplitA64MiBLine)->Unit(benchmark::kMillisecond);

// The floor: finding the same line feed with memchr over the same reads, keeping nothing.
void BM_FindLineFeedsOnly(benchmark::State& state) {
    std::string stream(LineSplitter::maximumPending, 'a');
    stream.back() = '\n';
    for (auto _ : state) {
        std::size_t lines = 0;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t length = std::min(chunk, stream.size() - at);
            for (const char* p = stream.data() + at;
                 (p = static_cast<const char*>(std::memchr(p, '\n', length - std::size_t(p - stream.data() - at))));
                 ++p)
                ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
}
BENCHMARK(BM_FindLineFeedsOnly)->Unit(benchmark::kMillisecond);

// A session list of 100 sessions, decoded and translated into the handle's table.
void BM_DecodeSessionsOf100(benchmark::State& state) {
    std::string line = R"({"type":"sessions","sessions":[)";
    for (int i = 0; i < 100; ++i) {
        if (i) line += ',';
        line +=
            R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F9)" + std::to_string(1000 + i) +
            R"(","foreground":4242,"process":{"name":"claude","executable":"/usr/local/bin/claude","arguments":["claude","--resume"]},)"
            R"("directory":"/home/user/projects/web","title":"claude — web","project":"3F2504E0-4F89-11D3-9A0C-0305E82C3301"})";
    }
    line += "]}";
    for (auto _ : state) {
        const auto decoded = LinkWireEvent::decode(QByteArrayView(line.data(), qsizetype(line.size())));
        benchmark::DoNotOptimize(LinkWireEvent::translate(*decoded));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(line.size()));
}
BENCHMARK(BM_DecodeSessionsOf100);

}  // namespace
