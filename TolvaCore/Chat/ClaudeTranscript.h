#pragma once

#include "TolvaCore/Chat/ChatItem.h"
#include "TolvaCore/Chat/TranscriptBatch.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// The reader of Claude transcripts: pure functions of the whole row list.
namespace ClaudeTranscript {

class ReadState;

// Reads rows one after another: the items after some rows are those of a full read of them,
// so a transcript that only grows reads each row once.
class Reader {
public:
    explicit Reader(bool isSubagent);
    Reader(const Reader& other);
    Reader& operator=(const Reader& other);
    ~Reader();

    // Adds to the items this reader made so far, which the caller holds. Returns the first item
    // the row changed or added: the items before it are as they were.
    std::size_t read(const TranscriptRow& row, std::vector<ChatItem>& items);

private:
    std::unique_ptr<ReadState> state_;
};

class QueueReader {
public:
    void read(const TranscriptRow& row);
    QStringList waiting() const;

private:
    QStringList queue_;  // as the rows left it, untrimmed
};

// Rows of side conversations are left out unless the rows are a sub-agent's own transcript.
std::vector<ChatItem> items(const std::vector<TranscriptRow>& rows, bool isSubagent);
// Prompts still waiting in the agent's input queue, oldest first.
QStringList queued(const std::vector<TranscriptRow>& rows);

// A tool from a "tool_use" block; the fallback id serves a block without one.
ChatTool makeTool(const JSON& block, const QString& fallbackID);
// A "tool_result" block, with the record's "toolUseResult", applied to its tool.
ChatTool applyResult(const JSON& block, ChatTool tool, const std::optional<JSON>& structured,
                     std::vector<ChatImageRef> images);
// A background task's end, told in a "<task-notification>" text.
ChatTool applyNotification(const QString& notification, ChatTool tool);

// Outputs are capped at 20000 characters, with a line feed and "…" after a cut.
QString truncatedOutput(const QString& output);

}  // namespace ClaudeTranscript
