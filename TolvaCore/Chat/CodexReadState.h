#pragma once

#include "TolvaCore/Chat/ChatItem.h"
#include "TolvaCore/Json/JSON.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <optional>
#include <set>
#include <vector>

// What the Codex reader's event and thread-item halves share while reading one row list.
namespace CodexTranscript {

class ReadState {
public:
    void append(ChatItem::Kind kind, const QString& id, const std::optional<QDateTime>& date);
    // A tool with a known id replaces the earlier one whole, keeping its item's id, date and place.
    void upsert(ChatTool tool, const std::optional<QDateTime>& date);
    void finishRunningTools(bool interrupted);
    // One notice for a compaction told twice in a row.
    void appendCompacted(const QString& id, const std::optional<QDateTime>& date);
    // Drops the last turns, from the turns-th user item from the end on.
    void rollBack(qint64 turns);
    const ChatTool* tool(const QString& id) const;

    std::vector<ChatItem> items;
    // The first item changed, added or taken away since the row began.
    std::size_t firstChanged = 0;

private:
    void changedAt(qsizetype index);
    QHash<QString, qsizetype> toolIndex_;
    std::set<qsizetype> running_;  // indexes of the tools still running, so finishing them is cheap
};

ChatTool commandTool(const std::optional<JSON>& command, const QString& id, const std::optional<JSON>& parsed);
std::vector<ChatFileChange> fileChanges(const std::optional<JSON>& changes);
std::optional<ChatTool::Status> toolStatus(const std::optional<JSON>& word);
// "apply_patch" over the changes, its subject the changed files' names.
ChatTool patchTool(const QString& id, std::vector<ChatFileChange> changes);
ChatTool mcpTool(const QString& id, const QString& server, const QString& name);

void readItem(const JSON& item, const QString& rowID, const std::optional<QDateTime>& date, ReadState& state);

}  // namespace CodexTranscript
