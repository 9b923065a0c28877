#pragma once

// Which agent conversation a hook message belongs to, and the session's list of the
// transcripts its agents reported.

#include "server/hooks/hook_message.h"
#include "server/runtime/queue.h"

#include <optional>
#include <string>

namespace server::hooks {

struct ConversationReference {
    std::string agent;
    std::string conversation;
    std::optional<std::string> transcript_path;
    std::optional<std::string> title;  // never empty
    std::string event_name;            // possibly empty

    bool operator==(const ConversationReference&) const = default;
};

// No path, folder or conversation id that an agent names is longer than a path can be
// (PATH_MAX): longer ones are passed over.
inline constexpr std::size_t path_limit = 4096;

// None for agents without conversations, subagents' events, Cursor's borrowed format and
// conversation ids past `path_limit`; a transcript path past it counts as absent.
std::optional<ConversationReference> detect_agent(const HookMessage& message);

// Stop, Interrupt, SessionStart, StopCancelled and UserPromptSubmit, however written.
bool is_turn_boundary(std::string_view event_name);

// Keeps at most 32 distinct paths, the most recent last; one past `path_limit` is passed over.
void remember_transcript_path(runtime::Queue<std::string>& paths, const std::string& path);

}  // namespace server::hooks
