#include "TolvaCore/Chat/ChatTranscript.h"

#include "TolvaCore/Chat/ClaudeTranscript.h"
#include "TolvaCore/Chat/CodexTranscript.h"

#include <algorithm>
#include <limits>

bool ChatTranscript::apply(const TranscriptBatch& batch) {
    switch (batch.kind) {
    case TranscriptBatch::Kind::backlog:
        rows = batch.rows;
        epoch = batch.epoch;
        start = batch.start;
        hasOlder = batch.more;
        isLoaded = true;
        break;
    case TranscriptBatch::Kind::older: {
        if (!isLoaded || batch.epoch != epoch) return false;
        const quint64 first = rows.empty() ? std::numeric_limits<quint64>::max() : rows.front().at;
        std::vector<TranscriptRow> merged;
        std::copy_if(batch.rows.begin(), batch.rows.end(), std::back_inserter(merged),
                     [first](const TranscriptRow& row) { return row.at < first; });
        merged.insert(merged.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        rows = std::move(merged);
        start = std::min(start, batch.start);
        hasOlder = batch.more;
        break;
    }
    case TranscriptBatch::Kind::append: {
        if (!isLoaded || batch.epoch != epoch) return false;
        const std::optional<quint64> last = rows.empty() ? std::nullopt : std::optional(rows.back().at);
        const std::size_t held = rows.size();
        std::copy_if(batch.rows.begin(), batch.rows.end(), std::back_inserter(rows),
                     [last](const TranscriptRow& row) { return !last || row.at > *last; });
        if (rows.size() == held) return false;
        break;
    }
    }
    rebuild();
    return true;
}

void ChatTranscript::rebuild() {
    switch (agent) {
    case AgentKind::claude:
        items = ClaudeTranscript::items(rows, isSubagent);
        queued = isSubagent ? QStringList() : ClaudeTranscript::queued(rows);
        break;
    case AgentKind::codex:
        items = CodexTranscript::items(rows);
        queued.clear();
        break;
    default:
        items.clear();
        queued.clear();
        break;
    }
}

bool ChatTranscript::isSubagentPath(QStringView path) { return path.contains(u"/subagents/agent-"); }

std::optional<QString> ChatTranscript::subagentPath(const QString& path, const QString& agentID) {
    if (!path.endsWith(u".jsonl") || agentID.isEmpty() || agentID.contains(u'/')) return std::nullopt;
    return path.chopped(6) + QStringLiteral("/subagents/agent-") + agentID + QStringLiteral(".jsonl");
}

bool supportsChat(AgentKind agent) { return agent == AgentKind::claude || agent == AgentKind::codex; }
