/*
 * Keeps one transcript's held rows and turns them into chat items as batches arrive. A batch first
 * changes the rows; then the readers either go on from the first added row or start again from row
 * 0 with emptied items. A backlog has to come first: the other kinds are ignored until one is
 * loaded, and also when their epoch is not the held one. Row positions order the rows, filter out
 * those already held and key the log of omitted rows. Whatever happens, itemsChange tells how the
 * items now relate to those before the batch.
 */
#include "TolvaCore/Chat/ChatTranscript.h"

#include "TolvaCore/Chat/TranscriptReading.h"
#include "TolvaCore/Chat/TranscriptWindow.h"
#include "TolvaCore/TolvaLog.h"

#include <algorithm>
#include <limits>
#include <type_traits>

// The first change counts changedFrom in its own result, so the next one's drop shifts it down, to
// 0 at the lowest. {2, 6} followed by {3, 4} leaves 6 - 3 = 3 items kept, and min(3, 4) gives {5,
// 3}.
ItemsChange ItemsChange::followedBy(const ItemsChange& next) const {
    const std::size_t kept = changedFrom > next.dropped ? changedFrom - next.dropped : 0;
    return {dropped + next.dropped, std::min(kept, next.changedFrom)};
}

namespace {

// The change from the items before a fresh read to those after it: where the new first item
// stood in the old ones, then how far the two agree.
ItemsChange changeBetween(const std::vector<ChatItem>& before, const std::vector<ChatItem>& after) {
    if (after.empty()) return {before.size(), 0};
    // Old items [a, b, c, d] against new [c, d', e] give {2, 1}: two dropped, c kept, changes from
    // index 1 on.
    const auto first =
        std::find_if(before.begin(), before.end(), [&](const ChatItem& item) { return item.id == after.front().id; });
    if (first == before.end()) return {before.size(), 0};
    // Compares whole items, not ids alone, so an item that kept its id but changed its content
    // ends the agreement.
    const auto agreed = std::mismatch(first, before.end(), after.begin(), after.end()).second;
    return {std::size_t(first - before.begin()), std::size_t(agreed - after.begin())};
}

}  // namespace

bool ChatTranscript::apply(const TranscriptBatch& batch) {
    // Set before any early return, so that an ignored batch reports no change.
    itemsChange = ItemsChange::none(items.size());
    std::size_t from = 0;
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
        // With no rows held the bound is the largest position, so nothing is filtered for
        // overlapping.
        const quint64 first = rows.empty() ? std::numeric_limits<quint64>::max() : rows.front().at;
        std::vector<TranscriptRow> merged;
        std::copy_if(batch.rows.begin(), batch.rows.end(), std::back_inserter(merged),
                     [first](const TranscriptRow& row) { return row.at < first; });
        // Rows put in front can change how later ones read, such as a call whose result was
        // already held. So `from` stays 0 and all is read again.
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
        // Only rows from here on go to the readers, which carry their state over from the last
        // batch.
        from = held;
        std::copy_if(batch.rows.begin(), batch.rows.end(), std::back_inserter(rows),
                     [last](const TranscriptRow& row) { return !last || row.at > *last; });
        if (rows.size() == held) return false;
        if (rows.size() > TranscriptWindow::mostHeld) {
            // The oldest go; what the rest reads as starts afresh from the first row kept.
            rows.erase(rows.begin(), rows.end() - std::ptrdiff_t(TranscriptWindow::heldLimit));
            // This sets itemsChange itself, so the assignment at the end must be skipped.
            readAfresh();
            return true;
        }
        break;
    }
    }
    itemsChange = {0, read(from)};
    return true;
}

bool ChatTranscript::applyAfterGap(const TranscriptBatch& append) {
    itemsChange = ItemsChange::none(items.size());
    if (append.kind != TranscriptBatch::Kind::append || !isLoaded || append.epoch != epoch) return false;
    const std::optional<quint64> last = rows.empty() ? std::nullopt : std::optional(rows.back().at);
    std::vector<TranscriptRow> kept;
    std::copy_if(append.rows.begin(), append.rows.end(), std::back_inserter(kept),
                 [last](const TranscriptRow& row) { return !last || row.at > *last; });
    // readAfresh takes the front row, so an empty list must stop here, with the held rows still
    // untouched.
    if (kept.empty()) return false;
    rows = std::move(kept);
    readAfresh();
    return true;
}

// Needs at least one held row.
void ChatTranscript::readAfresh() {
    start = rows.front().at;
    hasOlder = true;
    // Positions before the new start are forgotten, so an omitted row paged in again later is
    // logged again.
    loggedOmissions_.erase(loggedOmissions_.begin(), loggedOmissions_.lower_bound(start));
    // Read afresh, most items come again as they were: the view keeps those.
    const std::vector<ChatItem> before = std::move(items);
    read(0);
    itemsChange = changeBetween(before, items);
}

namespace {

// A row the daemon left out for its size.
bool isOmitted(const TranscriptRow& row) { return TranscriptReading::text(row.row[u"type"]) == u"tolva_omitted"; }

}  // namespace

std::size_t ChatTranscript::read(std::size_t from) {
    // When reading on, this starts at the count of items, where new ones will begin. A row that
    // alters an earlier item lowers it: with 12 items held, a result for the tool at index 7 makes
    // it 7.
    std::size_t changed = from == 0 ? 0 : items.size();
    if (from == 0) {
        items.clear();
        queue_ = {};
        // The readers remember item positions from row to row, so emptied items need a new reader.
        // With another agent neither branch runs, and a variant still at monostate reads nothing.
        if (agent == AgentKind::claude)
            reader_ = ClaudeTranscript::Reader(isSubagent);
        else if (agent == AgentKind::codex)
            reader_ = CodexTranscript::Reader();
    }
    std::visit(
        [&](auto& reader) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(reader)>, std::monostate>)
                for (std::size_t i = from; i < rows.size(); ++i) {
                    if (!isOmitted(rows[i])) {
                        changed = std::min(changed, reader.read(rows[i], items));
                        continue;
                    }
                    // Where it stood, the chat says that something is missing.
                    items.push_back({TranscriptReading::rowID(rows[i].at),
                                     ChatNotice::info(QString::fromUtf8(omittedText)), std::nullopt});
                    // Full reads pass the same omitted row again; the insert succeeds only the
                    // first time, which keeps the log to one line.
                    if (loggedOmissions_.insert(rows[i].at).second)
                        qCWarning(TolvaLog::agents()).noquote()
                            << QStringLiteral("对话记录的第 %1 字节处有一行太大，没有显示（%2 字节）")
                                   .arg(rows[i].at)
                                   .arg(qint64(TranscriptReading::number(rows[i].row[u"bytes"]).value_or(0)));
                }
        },
        reader_);
    // The queue is followed apart from the items and only for a main Claude transcript.
    if (agent == AgentKind::claude && !isSubagent) {
        for (std::size_t i = from; i < rows.size(); ++i) queue_.read(rows[i]);
        queued = queue_.waiting();
    }
    return changed;
}

bool operator==(const ChatTranscript& a, const ChatTranscript& b) {
    return a.agent == b.agent && a.rows == b.rows && a.epoch == b.epoch && a.start == b.start &&
           a.hasOlder == b.hasOlder && a.isLoaded == b.isLoaded && a.items == b.items && a.queued == b.queued &&
           a.isSubagent == b.isSubagent;
}

bool ChatTranscript::isSubagentPath(QStringView path) { return path.contains(u"/subagents/agent-"); }

std::optional<QString> ChatTranscript::subagentPath(const QString& path, const QString& agentID) {
    // A slash in the id would add a directory level to the path built below.
    if (!path.endsWith(u".jsonl") || agentID.isEmpty() || agentID.contains(u'/')) return std::nullopt;
    // Six is the length of ".jsonl": "p/chat.jsonl" with id "7f" gives
    // "p/chat/subagents/agent-7f.jsonl", which isSubagentPath recognises.
    return path.chopped(6) + QStringLiteral("/subagents/agent-") + agentID + QStringLiteral(".jsonl");
}

bool supportsChat(AgentKind agent) { return agent == AgentKind::claude || agent == AgentKind::codex; }
