#pragma once

// What one hook message changes for the daemon: the session's hook state, conversation and
// agent directory, a "hook" event to every control connection, and a notification for the
// back end when the event calls for the user.

#include "server/daemon/state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::hooks {

// Never fails; a message for an unknown session changes nothing and is sent nowhere.
void handle_message(ServerState& state, const std::string& session, std::string_view message);

// A session's hook state rebuilt from the "hooks" and "hook_times" of its hand-off record.
void restore_hook_state(HookState& state, const std::vector<std::string>& hooks,
                        const std::vector<std::optional<std::uint64_t>>& times);

}  // namespace server::hooks
