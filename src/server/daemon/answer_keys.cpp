#include "server/daemon/answer_keys.h"

#include "server/daemon/registry.h"
#include "server/session/keys.h"

namespace server::session {

void note_user_answer(ServerState& state, const std::string& session, const std::string& key) {
    Lock lock(state.registry_mutex);
    auto found = state.registry.sessions.find(session);
    if (found == state.registry.sessions.end()) return;
    SessionEntry& entry = found->second;
    const std::string agent = entry.agent ? entry.agent->agent : std::string();
    const bool gemini_escape = key == "\x1b" && agent == "gemini";
    bool& flag = gemini_escape ? entry.escaped : entry.answered;
    if (flag || (!gemini_escape && !is_prompt_answer_key(agent, key))) return;
    flag = true;
    broadcast_event(state, entry.hook.log,
                    protocol::ControlEvent{protocol::ControlEvent::Signal{session, std::nullopt, key}});
}

}  // namespace server::session
