// Transcript lines are whatever an agent wrote to its file: every reader must give items or
// nothing for any rows, and a transcript must merge any batches of them.

#include "TolvaCore/Chat/ChatTranscript.h"
#include "TolvaCore/Chat/ClaudeTranscript.h"
#include "TolvaCore/Chat/CodexTranscript.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<TranscriptRow> rows;
    quint64 at = 0;
    for (const QByteArray& line : input.split('\n')) {
        if (auto record = JSON::decode(line)) rows.push_back({at, *record});
        at += quint64(line.size()) + 1;
    }
    ClaudeTranscript::items(rows, false);
    ClaudeTranscript::items(rows, true);
    ClaudeTranscript::queued(rows);
    CodexTranscript::items(rows);

    // The rows split into a backlog, an older page and an append, in both formats.
    for (AgentKind agent : {AgentKind::claude, AgentKind::codex}) {
        ChatTranscript transcript(agent, false);
        const std::size_t third = rows.size() / 3;
        const std::vector<TranscriptRow> older(rows.begin(), rows.begin() + third);
        const std::vector<TranscriptRow> middle(rows.begin() + third, rows.begin() + 2 * third);
        const std::vector<TranscriptRow> newer(rows.begin() + 2 * third, rows.end());
        transcript.apply({TranscriptBatch::Kind::backlog, 1, middle, middle.empty() ? 0 : middle.front().at, true});
        transcript.apply({TranscriptBatch::Kind::older, 1, older, 0, false});
        transcript.apply({TranscriptBatch::Kind::append, 1, newer, 0, false});
    }
    return 0;
}
