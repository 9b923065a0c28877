// Cost of following a chat: every batch re-reads all held rows, so a long transcript's
// backlog and each appended row pay for the whole list. Transcripts of 50,000 items.

#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Chat/ChatTranscript.h"
#include "TolvaCore/bench/GeneratedChats.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace GeneratedChats;

void backlog(benchmark::State& state, AgentKind agent) {
    const TranscriptBatch batch{TranscriptBatch::Kind::backlog, 1, rowsFor(agent), 0, false};
    for (auto _ : state) {
        ChatTranscript transcript(agent, false);
        transcript.apply(batch);
        benchmark::DoNotOptimize(transcript.items.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(batch.rows.size()));
}
BENCHMARK_CAPTURE(backlog, claude, AgentKind::claude)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(backlog, codex, AgentKind::codex)->Unit(benchmark::kMillisecond);

// One appended row on a held transcript of 50,000 items: a frame's budget is 16 ms. The held
// lists are full, so each append also pays for growing them.
void appendOneRow(benchmark::State& state, AgentKind agent) {
    std::vector<TranscriptRow> rows = rowsFor(agent);
    const TranscriptRow last = rows.back();
    rows.pop_back();
    ChatTranscript held(agent, false);
    held.apply({TranscriptBatch::Kind::backlog, 1, rows, 0, false});
    const TranscriptBatch append{TranscriptBatch::Kind::append, 1, {last}, 0, false};
    // Copied and dropped untimed: a chat holds one transcript and keeps it.
    ChatTranscript transcript = held;
    for (auto _ : state) {
        state.PauseTiming();
        transcript = held;
        state.ResumeTiming();
        transcript.apply(append);
        benchmark::DoNotOptimize(transcript.items.data());
    }
}
BENCHMARK_CAPTURE(appendOneRow, claude, AgentKind::claude)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_CAPTURE(appendOneRow, codex, AgentKind::codex)->Unit(benchmark::kMillisecond)->Iterations(200);

// The conversation on top: one observed change and the settling of a pending message per batch.
void conversationBacklog(benchmark::State& state, AgentKind agent) {
    const TranscriptBatch batch{TranscriptBatch::Kind::backlog, 1, rowsFor(agent), 0, false};
    Platform::FakeMainExecutor executor;
    HeldTranscript connection;
    ChatConversation conversation(QUuid::createUuid(), agent, QStringLiteral("/t.jsonl"), &connection, executor);
    conversation.start();
    for (auto _ : state) connection.handler(ChatTranscriptEvent::batch(batch));
    state.SetItemsProcessed(state.iterations() * qint64(batch.rows.size()));
}
BENCHMARK_CAPTURE(conversationBacklog, claude, AgentKind::claude)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(conversationBacklog, codex, AgentKind::codex)->Unit(benchmark::kMillisecond);

// One appended row reaching a conversation that holds 50,000 items and waits for its message.
void conversationAppend(benchmark::State& state, AgentKind agent) {
    std::vector<TranscriptRow> rows = rowsFor(agent);
    Platform::FakeMainExecutor executor;
    HeldTranscript connection;
    ChatConversation conversation(QUuid::createUuid(), agent, QStringLiteral("/t.jsonl"), &connection, executor);
    conversation.start();
    const quint64 next = rows.back().at + 200;
    connection.handler(ChatTranscriptEvent::batch({TranscriptBatch::Kind::backlog, 1, std::move(rows), 0, false}));
    conversation.setDraft(QStringLiteral("waiting for this"));
    Platform::launch(&conversation, conversation.send(false));
    executor.runPosted();
    const JSON line =
        JSON::decode(QByteArrayView(R"({"type":"system","subtype":"away_summary","content":"x"})")).value();
    quint64 at = next;
    for (auto _ : state) {
        connection.handler(ChatTranscriptEvent::batch({TranscriptBatch::Kind::append, 1, {{at, line}}, 0, false}));
        at += 200;
    }
}
BENCHMARK_CAPTURE(conversationAppend, claude, AgentKind::claude)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_CAPTURE(conversationAppend, codex, AgentKind::codex)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
