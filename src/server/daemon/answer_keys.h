#pragma once

// Keys typed into a session that answer the agent's question: the first one after the
// agent's last hook message is signalled, so the application need not wait for the agent.

#include "server/daemon/state.h"

#include <string>

namespace server::session {

// Sends "signal" {session, key} (recorded in the session's history) when the key is the
// first answer, or a Gemini session's first Escape, since the agent's last hook message.
void note_user_answer(ServerState& state, const std::string& session, const std::string& key);

}  // namespace server::session
