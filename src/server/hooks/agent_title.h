#pragma once

#include "server/daemon/state.h"

#include <string>

namespace server {

// Looks the title of the session's agent conversation up in the agent's files and sends
// "agent_title" when it changed, the title cut (with "…") to a name's bound and the
// conversation id to an id's: the application sends them back in its layout. At most one lookup per session runs at a
// time; a refresh asked for meanwhile makes it run once more. Blocking: call it from the blocking pool.
void refresh_agent_title(ServerState& state, const std::string& session);

}  // namespace server
