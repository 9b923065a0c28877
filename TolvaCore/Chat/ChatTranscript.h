#pragma once

#include "TolvaCore/AgentKind.h"
#include "TolvaCore/Chat/ChatItem.h"
#include "TolvaCore/Chat/TranscriptBatch.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// The rows a chat holds of one transcript and the items read from them. Main thread only.
struct ChatTranscript {
    ChatTranscript(AgentKind agent, bool isSubagent) : agent(agent), isSubagent(isSubagent) {}

    // Merges one batch; false when it was ignored and nothing changed. Every merge re-reads
    // all held rows, so the items depend only on the rows.
    bool apply(const TranscriptBatch& batch);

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
    friend bool operator==(const ChatTranscript&, const ChatTranscript&) = default;

private:
    void rebuild();
};

// Claude and Codex keep transcripts the chat can read.
bool supportsChat(AgentKind agent);
