#pragma once

// What the daemon reads from one agent hook message: who sent it, what it says about the
// agent's state, and the bytes forwarded to clients.

#include "server/hooks/hook_message.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace server::hooks {

struct HookIdentity {
    std::string agent;
    std::optional<std::int32_t> pid;
    std::optional<std::string> agent_session;
    // Only for a session end of the main agent: whether it ended to resume or clear.
    std::optional<bool> end_resume_or_clear;

    bool operator==(const HookIdentity&) const = default;
};

struct SessionStarted {
    bool operator==(const SessionStarted&) const = default;
};
struct PromptSubmitted {
    bool operator==(const PromptSubmitted&) const = default;
};
struct SubagentStarted {
    std::string name;
    bool operator==(const SubagentStarted&) const = default;
};
struct SubagentStopped {
    std::string name;
    bool operator==(const SubagentStopped&) const = default;
};
struct NoActivity {
    bool operator==(const NoActivity&) const = default;
};
using HookActivity = std::variant<SessionStarted, PromptSubmitted, SubagentStarted, SubagentStopped, NoActivity>;

struct PreparedHook {
    std::string data;  // forwarded to clients and kept in the session's hook history
    HookActivity activity;
};

HookIdentity event_identity(const HookMessage& message);
PreparedHook build_hook_event(const HookMessage& message);

// Cuts every string longer than 2048 bytes back to a character boundary; true when any was cut.
bool truncate_long_strings(Json& value);

}  // namespace server::hooks
