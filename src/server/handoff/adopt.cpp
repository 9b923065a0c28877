#include "server/handoff/adopt.h"

#include "base/base64.h"
#include "base/fd.h"
#include "server/handoff/descriptors.h"
#include "server/hooks/agent_title.h"
#include "server/hooks/conversation.h"
#include "server/hooks/hook_intake.h"
#include "server/core/log.h"
#include "server/session/session.h"
#include "server/core/session_host.h"

#include <signal.h>

namespace server::handoff {

namespace {

// The agent of the newest hook message in the history that names one.
std::optional<AgentIdentity> recognised_agent(const std::vector<std::string>& hooks) {
    for (auto text = hooks.rbegin(); text != hooks.rend(); ++text) {
        if (text->starts_with('{')) continue;
        auto bytes = base64_decode(*text);
        if (!bytes) continue;
        if (auto found = hooks::detect_agent(hooks::HookMessage::read(*bytes)))
            return AgentIdentity{found->agent, found->conversation, found->transcript_path, found->title};
    }
    return std::nullopt;
}

SessionEntry entry_for(const protocol::SessionHandoff& record, session::SessionSender placeholder) {
    SessionEntry entry;
    entry.id = record.id;
    entry.requests = std::move(placeholder);
    hooks::restore_hook_state(entry.hook, record.hooks, record.hook_times);
    entry.process = record.process;
    entry.directory = record.directory;
    entry.project = record.project;
    entry.foreground_pid = record.foreground;
    entry.agent = recognised_agent(record.hooks);
    return entry;
}

// Until its task runs, an entry's channel has no receiver: what is sent to it is refused.
session::SessionSender placeholder_sender(ServerState& state) {
    return runtime::unbounded_channel<session::SessionCommand>(state.executor).sender;
}

bool adopt(const std::shared_ptr<ServerState>& state, const protocol::SessionHandoff& record) {
    if (auto adopted = set_inheritable(record.master_fd, false); !adopted) {
        log::warn(log::core, "交过来的伪终端不能用", {{"session", record.id}, {"err", adopted.error().text()}});
        return false;
    }
    {
        Lock lock(state->registry_mutex);
        state->registry.sessions.insert_or_assign(record.id, entry_for(record, placeholder_sender(*state)));
    }
    auto restored = session::restore(record, Fd(record.master_fd), registry_host(state), state->executor);
    if (!restored) {
        log::warn(log::core, "接不上交过来的会话，关掉", {{"session", record.id}, {"err", restored.error().text()}});
        {
            Lock lock(state->registry_mutex);
            state->registry.sessions.erase(record.id);
        }
        // The process id comes from a file: only a child of this process is signalled.
        if (session::is_own_child(record.pid)) {
            ::kill(-record.pid, SIGHUP);
            ::kill(record.pid, SIGHUP);
        }
        return false;
    }
    {
        Lock lock(state->registry_mutex);
        if (auto found = state->registry.sessions.find(record.id); found != state->registry.sessions.end()) {
            found->second.requests = std::move(restored->requests);
            found->second.input = std::move(restored->input);
            found->second.worker = std::move(restored->worker);
        }
    }
    refresh_agent_title(*state, record.id);
    return true;
}

}  // namespace

void adopt_sessions(const std::shared_ptr<ServerState>& state, protocol::HandoffReader& file) {
    std::size_t restored = 0;
    auto read = file.each_session([&](protocol::SessionHandoff record) {
        if (adopt(state, record)) ++restored;
    });
    // The file was read whole once already: only the system can fail it now.
    if (!read) log::error(log::core, "读不了交接文件，会话接不上了", {{"err", read.error().text()}});
    log::info(log::core, "接手了旧版本的会话", {{"restored", restored}, {"total", file.sessions()}});
}

}  // namespace server::handoff
