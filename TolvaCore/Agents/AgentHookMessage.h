#pragma once

#include "TolvaCore/Agents/AgentEvent.h"
#include "TolvaCore/Agents/ClaudeHookEvent.h"
#include "TolvaCore/Agents/CodexHookEvent.h"

#include <QByteArrayView>
#include <QUuid>

#include <optional>

// One message of the hook program: a JSON header line naming version, agent, session and
// optionally the agent's process, then the agent's own event up to the end.
struct AgentHookMessage {
    QUuid sessionID;
    AgentEvent event;

    // Nothing for any message it cannot use; never throws. Without readers no titles are
    // read from transcripts or Codex's session index (the files may be on another machine).
    static std::optional<AgentHookMessage> decode(QByteArrayView message,
                                                  const ClaudeHookEvent::TranscriptReader& readTranscript = {},
                                                  const CodexHookEvent::ThreadNameReader& readFile = {});

    friend bool operator==(const AgentHookMessage&, const AgentHookMessage&) = default;
};
