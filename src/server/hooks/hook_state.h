#pragma once

// A session's hook history and the identity of the agent conversation reporting in it:
// which messages are recorded, and what each one lets the history forget.

#include "server/core/event_log.h"
#include "server/hooks/agent_events.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server::hooks {

// Who reports in a session.
struct ReportingIdentity {
    std::optional<std::string> conversation;
    std::optional<std::string> subagent;
    std::optional<std::int32_t> pid;

    bool operator==(const ReportingIdentity&) const = default;
};

// How much of a message's identity stays current after it.
enum class Retention {
    forget,         // the conversation ended to resume or clear: the next one may take over
    drop_subagent,  // a subagent's event: parallel subagents must not lock each other out
    keep,
};

struct MessageIdentity {
    ReportingIdentity identity;
    Retention retention = Retention::keep;
};

MessageIdentity message_identity(const HookMessage& message, const HookIdentity& identity);

enum class RecordKind { start, compaction, open, close, other };

// What the history keeps of one message: its kind (with a key for subagents opened and
// closed) and the forwarded bytes.
struct HookRecord {
    RecordKind kind = RecordKind::other;
    std::string key;
    std::string data;
};

HookRecord hook_record(PreparedHook prepared);

// Signal 0 reaches it, or is refused only for lack of permission.
bool process_alive(std::int32_t pid);
using AliveTest = std::function<bool(std::int32_t)>;

// Records the message unless another conversation's agent is still alive; true when recorded.
bool apply_to_session(EventLog& log, std::optional<ReportingIdentity>& current, const MessageIdentity& message,
                      const HookRecord& record, std::optional<std::uint64_t> time, const AliveTest& alive);

}  // namespace server::hooks
