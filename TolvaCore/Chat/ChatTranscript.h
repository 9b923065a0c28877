#pragma once

#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Chat/ChatItem.h"
#include "TolvaCore/Chat/ClaudeTranscript.h"
#include "TolvaCore/Chat/CodexTranscript.h"
#include "TolvaCore/Chat/TranscriptBatch.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <set>
#include <variant>
#include <vector>

// What merging batches did to a transcript's items: the first `dropped` of those before went,
// and those from `changedFrom` on (counted in the items after) are new or changed; the rest are
// as they were.
struct ItemsChange {
    std::size_t dropped = 0;
    std::size_t changedFrom = 0;

    // Nothing changed in items of that many.
    static ItemsChange none(std::size_t count) { return {0, count}; }
    // This change, then the next one.
    ItemsChange followedBy(const ItemsChange& next) const;
    friend bool operator==(const ItemsChange&, const ItemsChange&) = default;
};

// The rows a chat holds of one transcript and the items read from them. Main thread only.
struct ChatTranscript {
    ChatTranscript(AgentKind agent, bool isSubagent) : agent(agent), isSubagent(isSubagent) {}

    // Merges one batch; false when it was ignored and nothing changed. The items are always
    // those of a full read of the held rows; appended rows are read on from the last ones.
    bool apply(const TranscriptBatch& batch);
    // Merges an append whose rows do not follow the held ones, those between having been left
    // out: the held rows go, and the transcript reads afresh from these, the rows before them to
    // be paged in again from the file.
    bool applyAfterGap(const TranscriptBatch& append);

    // Shown where the daemon left out a row too large to send.
    static constexpr const char* omittedText = "Part of this conversation is too large to show.";

    static bool isSubagentPath(QStringView path);
    // The sub-agent's own transcript beside a Claude transcript.
    static std::optional<QString> subagentPath(const QString& path, const QString& agentID);

    AgentKind agent;
    std::vector<TranscriptRow> rows;  // ascending by position
    quint32 epoch = 0;
    quint64 start = 0;
    bool hasOlder = false;
    bool isLoaded = false;
    std::vector<ChatItem> items;
    QStringList queued;
    bool isSubagent = false;
    // What the last batch merged did to the items; a new transcript's are all new.
    ItemsChange itemsChange;
    // Over the fields above but the last change; the readers' state follows from the rows.
    friend bool operator==(const ChatTranscript& a, const ChatTranscript& b);

private:
    // Reads the held rows from the first, or only those from the given one on; returns the
    // first item the rows read changed or added.
    std::size_t read(std::size_t from);
    // Reads the held rows afresh, the rows before the first of them left to the file.
    void readAfresh();

    std::variant<std::monostate, ClaudeTranscript::Reader, CodexTranscript::Reader> reader_;
    ClaudeTranscript::QueueReader queue_;
    std::set<quint64> loggedOmissions_;  // positions of the rows left out, each logged once
};

// Claude and Codex keep transcripts the chat can read.
bool supportsChat(AgentKind agent);
