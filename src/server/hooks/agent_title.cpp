#include "server/hooks/agent_title.h"

#include "base/utf8.h"
#include "server/protocol/bounds.h"
#include "server/hooks/conversation_title.h"

namespace server {

namespace {

hooks::ConversationReference reference_of(const AgentIdentity& identity) {
    return {identity.agent, identity.conversation, identity.transcript_path, identity.session_title, {}};
}

}  // namespace

void refresh_agent_title(ServerState& state, const std::string& session) {
    AgentIdentity identity;
    {
        Lock lock(state.registry_mutex);
        auto found = state.registry.sessions.find(session);
        if (found == state.registry.sessions.end() || !found->second.agent) return;
        SessionEntry& entry = found->second;
        if (entry.title_task != SessionEntry::TitleTask::idle) {
            entry.title_task = SessionEntry::TitleTask::again;
            return;
        }
        entry.title_task = SessionEntry::TitleTask::running;
        identity = *entry.agent;
    }
    const auto home = transcript::codex_home();
    for (;;) {
        auto title = transcript::codex_session_index(reference_of(identity), home);
        Lock lock(state.registry_mutex);
        auto found = state.registry.sessions.find(session);
        if (found == state.registry.sessions.end()) return;
        SessionEntry& entry = found->second;
        AgentTitle next{base::cut_to_fit(identity.conversation, protocol::bounds::id.bytes),
                        base::cut_to_fit(title.value_or(""), protocol::bounds::name.bytes)};
        if (title && entry.agent_title != next) {
            entry.agent_title = next;
            state.events.send(protocol::ControlEvent{
                protocol::ControlEvent::AgentTitle{session, std::move(next.conversation), std::move(next.title)}});
        }
        if (entry.title_task != SessionEntry::TitleTask::again || !entry.agent) {
            entry.title_task = SessionEntry::TitleTask::idle;
            return;
        }
        entry.title_task = SessionEntry::TitleTask::running;
        identity = *entry.agent;
    }
}

}  // namespace server
