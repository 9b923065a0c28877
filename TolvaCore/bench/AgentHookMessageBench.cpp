// Decoding cost of hook messages (one per agent hook call) and of large JSON documents
// (transcript rows share the JSON value). The module's benchmark main is in ProjectStoreBench.cpp.

#include "TolvaCore/Agents/AgentActivity.h"
#include "TolvaCore/Agents/AgentHookMessage.h"
#include "TolvaCore/Json/JSON.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const QByteArray toolMessage =
    R"({"version":1,"agent":"claude","session":"0F6C3B1E-2A4D-4B8E-9C11-7D2E5A6B3C40","pid":4242})"
    "\n"
    R"({"session_id":"7c1d","transcript_path":"/home/u/.claude/projects/p/7c1d.jsonl","cwd":"/home/u/src/app",)"
    R"("hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"cargo test --workspace)"
    R"( -- --nocapture","description":"Run the tests"}})";

void decodeToolMessage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(AgentHookMessage::decode(toolMessage));
    state.SetBytesProcessed(state.iterations() * toolMessage.size());
}
BENCHMARK(decodeToolMessage);

void reduceTurn(benchmark::State& state) {
    const auto started = AgentHookMessage::decode(toolMessage)->event;
    AgentEvent finished = started;
    finished.kind = AgentEvent::TurnFinished{"## Done\n\nAll **tests** pass."};
    for (auto _ : state) {
        auto activity = AgentActivity::reduce(std::nullopt, started, false);
        activity = AgentActivity::reduce(activity, finished, false);
        benchmark::DoNotOptimize(activity);
    }
}
BENCHMARK(reduceTurn);

// A document of state.range(0) records, each an object with text, numbers and a list.
void decodeLargeDocument(benchmark::State& state) {
    std::string text = "[";
    for (int i = 0; i < state.range(0); ++i) {
        if (i) text += ',';
        text += R"({"type":"assistant","uuid":"u)" + std::to_string(i) +
                R"(","message":{"content":[{"type":"text","text":"Some reply text with \"quotes\" and é"}],)"
                R"("usage":{"input_tokens":1234,"output_tokens":56.5}}})";
    }
    text += "]";
    const QByteArray bytes = QByteArray::fromStdString(text);
    for (auto _ : state) benchmark::DoNotOptimize(JSON::decode(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(decodeLargeDocument)->Arg(100)->Arg(10000);

}  // namespace
