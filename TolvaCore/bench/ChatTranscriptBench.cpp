// Cost of following a chat: every batch re-reads all held rows, so a long transcript's
// backlog and each appended row pay for the whole list. Transcripts of 50,000 items.

#include "Platform/FakeMainExecutor.h"
#include "Platform/FutureWatch.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Chat/ChatTranscript.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t itemCount = 50000;

JSON decoded(const std::string& line) { return JSON::decode(QByteArrayView(line.data(), line.size())).value(); }

// A prompt, a reply with a command, and the command's result: four items per turn.
std::vector<TranscriptRow> claudeRows() {
    std::vector<TranscriptRow> rows;
    for (std::size_t turn = 0; rows.size() * 4 / 3 < itemCount; ++turn) {
        const std::string id = "toolu_" + std::to_string(turn);
        const std::string stamp = R"("timestamp":"2026-03-01T12:00:00.000Z")";
        for (const std::string& line : {
                 R"({"type":"user",)" + stamp + R"(,"message":{"content":"Run the tests of module )" + std::to_string(turn) + R"("}})",
                 R"({"type":"assistant",)" + stamp + R"(,"message":{"content":[{"type":"text","text":"Running them now."},{"type":"tool_use","id":")" +
                     id + R"(","name":"Bash","input":{"command":"ctest -j5","description":"Run tests"}}]}})",
                 R"({"type":"user",)" + stamp + R"(,"message":{"content":[{"type":"tool_result","tool_use_id":")" + id +
                     R"(","content":"100% tests passed, 0 tests failed out of 42"}]},"toolUseResult":{"stdout":"100% tests passed","stderr":""}})",
             })
            rows.push_back({quint64(rows.size()) * 200, decoded(line)});
    }
    return rows;
}

// A prompt, reasoning, a command and an answer: four items per turn.
std::vector<TranscriptRow> codexRows() {
    std::vector<TranscriptRow> rows;
    for (std::size_t turn = 0; rows.size() < itemCount; ++turn) {
        const std::string stamp = R"({"timestamp":"2026-03-01T12:00:00.000Z","type":"event_msg","payload":)";
        for (const std::string& payload : {
                 R"({"type":"user_message","message":"Fix module )" + std::to_string(turn) + R"("})",
                 std::string(R"({"type":"agent_reasoning","text":"Looking at the failing test."})"),
                 R"({"type":"exec_command_end","call_id":"call_)" + std::to_string(turn) +
                     R"(","command":["bash","-lc","make test"],"exit_code":0,"aggregated_output":"all passed"})",
                 std::string(R"({"type":"agent_message","message":"Fixed."})"),
             })
            rows.push_back({quint64(rows.size()) * 200, decoded(stamp + payload + "}")});
    }
    return rows;
}

std::vector<TranscriptRow> rowsFor(AgentKind agent) { return agent == AgentKind::claude ? claudeRows() : codexRows(); }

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

// A connection that only hands the test the transcript's handler.
class HeldTranscript final : public ChatConnection {
public:
    TranscriptHandler handler;
    QString openTranscript(const QUuid&, AgentKind, const QString&, TranscriptHandler given) override {
        handler = std::move(given);
        return QStringLiteral("token");
    }
    void loadOlder(const QString&, quint32, quint64) override {}
    void closeTranscript(const QString&) override {}
    QFuture<std::optional<QString>> sendPrompt(const QString&, const QUuid&) override { return none(); }
    QFuture<std::optional<QString>> typeText(const QString&, const QUuid&) override { return none(); }
    QFuture<ChatDrop> drop(const QByteArray&, const QString&, const QUuid&) override {
        return Platform::finished(ChatDrop::failed(QString()));
    }
    QFuture<std::optional<QByteArray>> transcriptImage(const QUuid&, const QString&, quint64, int) override {
        return Platform::finished<std::optional<QByteArray>>(std::nullopt);
    }
    QFuture<std::vector<ChatCompletion>> complete(ChatCompletion::Kind, const QString&, AgentKind, const QUuid&) override {
        return Platform::finished(std::vector<ChatCompletion>());
    }
    QFuture<std::optional<QString>> sendKeys(const QStringList&, const QUuid&, const QStringList&) override { return none(); }
    QFuture<std::optional<QString>> readScreen(const QUuid&) override { return none(); }

private:
    static QFuture<std::optional<QString>> none() { return Platform::finished<std::optional<QString>>(std::nullopt); }
};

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
    const JSON line = JSON::decode(QByteArrayView(R"({"type":"system","subtype":"away_summary","content":"x"})")).value();
    quint64 at = next;
    for (auto _ : state) {
        connection.handler(ChatTranscriptEvent::batch({TranscriptBatch::Kind::append, 1, {{at, line}}, 0, false}));
        at += 200;
    }
}
BENCHMARK_CAPTURE(conversationAppend, claude, AgentKind::claude)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_CAPTURE(conversationAppend, codex, AgentKind::codex)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
