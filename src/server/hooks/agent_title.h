#pragma once

#include "server/daemon/state.h"

#include <string>

namespace server {

// An agent's title and conversation id are its files' or its hook's, sent to every client:
// cut past this many bytes (with "…").
inline constexpr std::size_t agent_title_limit = 4096;

// Looks the title of the session's agent conversation up in the agent's files and sends
// "agent_title" when it changed. At most one lookup per session runs at a time; a refresh
// asked for meanwhile makes it run once more. Blocking: call it from the blocking pool.
void refresh_agent_title(ServerState& state, const std::string& session);

}  // namespace server
