/*
 * Builds long transcripts in memory by formatting JSON lines turn by turn and decoding each into a
 * row, with rowsFor() choosing the format by agent. HeldTranscript then takes the place of a live
 * connection: opening a transcript stores the handler, and the benchmark feeds batches of rows
 * through it by hand. Its other calls do nothing or answer at once with a finished future, so no
 * time goes into waiting for a peer.
 */
#pragma once

// Generated transcripts of 50,000 items in both formats, and a connection that only hands
// the benchmark a subscription's handler, for the chat benchmarks of every module.

#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Chat/ChatConnection.h"
#include "TolvaCore/Chat/TranscriptBatch.h"

#include <functional>
#include <string>
#include <vector>

namespace GeneratedChats {

inline constexpr std::size_t itemCount = 50000;

// Taking value() unchecked relies on the line being valid JSON, so text added to the generators
// must keep its quotes and braces balanced.
inline JSON decoded(const std::string& line) { return JSON::decode(QByteArrayView(line.data(), line.size())).value(); }

// A prompt, a reply with a command, and the command's result: four items per turn.
inline std::vector<TranscriptRow> claudeRows() {
    std::vector<TranscriptRow> rows;
    // Three rows make four items, so the row count is scaled by 4/3 before the comparison. The
    // loop ends after 12,500 turns, with 37,500 rows for 50,000 items.
    for (std::size_t turn = 0; rows.size() * 4 / 3 < itemCount; ++turn) {
        // The call and its result carry the same id, which is what ties them together; a new one
        // per turn keeps the pairs apart.
        const std::string id = "toolu_" + std::to_string(turn);
        const std::string stamp = R"("timestamp":"2026-03-01T12:00:00.000Z")";
        for (
            const std::string& line : {
                R"({"type":"user",)" + stamp + R"(,"message":{"content":"Run the tests of module )" +
                    std::to_string(turn) + R"("}})",
                R"({"type":"assistant",)" + stamp +
                    R"(,"message":{"content":[{"type":"text","text":"Running them now."},{"type":"tool_use","id":")" +
                    id + R"(","name":"Bash","input":{"command":"ctest -j5","description":"Run tests"}}]}})",
                R"({"type":"user",)" + stamp + R"(,"message":{"content":[{"type":"tool_result","tool_use_id":")" + id +
                    R"(","content":"100% tests passed, 0 tests failed out of 42"}]},"toolUseResult":{"stdout":"100% tests passed","stderr":""}})",
            })
            rows.push_back({quint64(rows.size()) * 200, decoded(line)});
    }
    return rows;
}

// A prompt, reasoning, a command and an answer: four items per turn.
inline std::vector<TranscriptRow> codexRows() {
    std::vector<TranscriptRow> rows;
    // Here each row is one item, so 12,500 turns of four rows reach the count without scaling.
    for (std::size_t turn = 0; rows.size() < itemCount; ++turn) {
        // Opens the outer object and stops at the payload; the closing brace is added when the row
        // is decoded.
        const std::string stamp = R"({"timestamp":"2026-03-01T12:00:00.000Z","type":"event_msg","payload":)";
        // The plain literals are wrapped in std::string because a braced list in a range-for needs
        // elements of one type.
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

// Any agent other than claude gets the codex rows.
inline std::vector<TranscriptRow> rowsFor(AgentKind agent) {
    return agent == AgentKind::claude ? claudeRows() : codexRows();
}

// A connection that only hands the test the transcript's handler, and the pictures of its rows
// when it is given them.
class HeldTranscript final : public ChatConnection {
public:
    // Empty until openTranscript() is called, so open the transcript before sending batches
    // through it. A second open replaces the first handler.
    TranscriptHandler handler;
    std::function<std::optional<QByteArray>(quint64 at, int index)> image;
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
    QFuture<std::optional<QByteArray>> transcriptImage(const QUuid&, const QString&, quint64 at, int index) override {
        // With no image function set, each request finishes with no picture.
        return Platform::finished<std::optional<QByteArray>>(image ? image(at, index) : std::nullopt);
    }
    QFuture<std::vector<ChatCompletion>> complete(ChatCompletion::Kind, const QString&, AgentKind,
                                                  const QUuid&) override {
        return Platform::finished(std::vector<ChatCompletion>());
    }
    QFuture<std::optional<QString>> sendKeys(const QStringList&, const QUuid&, const QStringList&) override {
        return none();
    }
    QFuture<std::optional<QString>> readScreen(const QUuid&) override { return none(); }

private:
    // The future is already finished when returned, so a caller waiting on it goes on without
    // needing an answer from elsewhere.
    static QFuture<std::optional<QString>> none() { return Platform::finished<std::optional<QString>>(std::nullopt); }
};

}  // namespace GeneratedChats
