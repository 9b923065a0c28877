/*
 * Takes over handed-over sessions in two phases. adopt_sessions first gives each record a registry
 * entry with open channels and sets its terminal aside in a WaitingSessions map; rebuild_sessions
 * then reads the records again on the session pool and joins each with its waiting part through
 * session::restore. The position of an id in `ids` is also the index of its record in the file, so
 * that order must be kept.
 */
#include "server/handoff/adopt.h"

#include "base/base64.h"
#include "base/fd.h"
#include "server/handoff/descriptors.h"
#include "server/hooks/agent_title.h"
#include "server/hooks/conversation.h"
#include "server/hooks/hook_intake.h"
#include "server/core/log.h"
#include "server/daemon/registry.h"
#include "server/session/session.h"
#include "server/daemon/session_host.h"

#include <signal.h>

#include <unordered_map>

namespace server::handoff {

namespace {

// The agent of the newest hook message in the history that names one.
std::optional<AgentIdentity> recognised_agent(const std::vector<std::string>& hooks) {
    for (auto text = hooks.rbegin(); text != hooks.rend(); ++text) {
        // '{' is outside the base64 alphabet, so such a text is passed over, as is one that does
        // not decode or names no agent.
        if (text->starts_with('{')) continue;
        auto bytes = base::base64_decode(*text);
        if (!bytes) continue;
        if (auto found = hooks::detect_agent(hooks::HookMessage::read(*bytes)))
            return AgentIdentity{found->agent, found->conversation, found->transcript_path, found->title};
    }
    return std::nullopt;
}

SessionEntry entry_for(const protocol::SessionHandoff& record) {
    SessionEntry entry;
    entry.id = record.id;
    hooks::restore_hook_state(entry.hook, record.hooks, record.hook_times);
    entry.process = record.process;
    entry.directory = record.directory;
    entry.project = record.project;
    entry.foreground_pid = record.foreground;
    entry.agent = recognised_agent(record.hooks);
    return entry;
}

// A session entered in the registry and not yet running: where what is sent to it waits,
// and its terminal.
struct Waiting {
    session::SessionOpening opening;
    base::Fd master;
    pid_t pid = 0;
};
using WaitingSessions = std::unordered_map<std::string, Waiting>;

// The process id comes from a file: only a child of this process is signalled.
void hang_up(pid_t pid) {
    // The negative id reaches the process group of that number, the second call the process itself
    // in case it is not in that group.
    if (!session::is_own_child(pid)) return;
    ::kill(-pid, SIGHUP);
    ::kill(pid, SIGHUP);
}

void enter(ServerState& state, protocol::SessionHandoff record, WaitingSessions& waiting) {
    // Before anything else runs: no child started meanwhile may inherit the master.
    if (auto adopted = set_inheritable(record.master_fd, false); !adopted) {
        log::warn(log::core, "交过来的伪终端不能用", {{"session", record.id}, {"err", adopted.error().text()}});
        return;
    }
    // The channels exist before the entry is published, so whoever finds the session in the
    // registry can already send to it. The lock is held for the insertion alone.
    auto opening = session::open_session(state.executor);
    SessionEntry entry = entry_for(record);
    entry.requests = opening.handle.requests;
    entry.input = opening.handle.input;
    entry.worker = opening.handle.worker;
    {
        Lock lock(state.registry_mutex);
        state.registry.sessions.insert_or_assign(record.id, std::move(entry));
    }
    waiting.insert_or_assign(record.id, Waiting{std::move(opening), base::Fd(record.master_fd), record.pid});
}

bool rebuild(const std::shared_ptr<ServerState>& state, const protocol::SessionHandoff& record,
             WaitingSessions& waiting) {
    // Taking the session out of `waiting` keeps it from the final sweep in rebuild_sessions, which
    // is for sessions never tried. A record that enter turned away has nothing here.
    auto found = waiting.extract(record.id);
    if (found.empty()) return false;
    Waiting& session = found.mapped();
    auto restored =
        session::restore(record, std::move(session.master), registry_host(state), std::move(session.opening));
    if (!restored) {
        log::warn(log::core, "接不上交过来的会话，关掉", {{"session", record.id}, {"err", restored.error().text()}});
        // Clients already see the entry, so it has to be ended explicitly. The terminal was handed
        // to restore; the process id is what remains for the hang-up.
        record_session_exit(*state, record.id, std::nullopt);
        hang_up(session.pid);
        return false;
    }
    refresh_agent_title(*state, record.id);
    return true;
}

// Rebuilds the sessions in file order, but a session an attach waits for next.
runtime::Task<void> rebuild_sessions(std::shared_ptr<ServerState> state, protocol::HandoffReader file,
                                     WaitingSessions waiting, std::vector<std::string> ids) {
    std::size_t restored = 0;
    // The lambda may refer to the coroutine's locals, since the frame stays suspended until the
    // work is done.
    co_await runtime::blocking(
        [&] {
            std::unordered_map<std::string, std::size_t> index_of;
            for (std::size_t i = 0; i < ids.size(); ++i) index_of.try_emplace(ids[i], i);
            std::vector<bool> done(ids.size());
            std::size_t next = 0;
            // One turn per id, so a session not yet done is left in each turn and the scan with
            // `next` stops inside the list. With a, b, c in the file and c wanted from the start,
            // the order is c, a, b; wanted ids that are unknown or done are dropped.
            for (std::size_t left = ids.size(); left > 0; --left) {
                std::optional<std::size_t> pick;
                while (!pick) {
                    const auto wanted = state->wanted_rebuilds.take();
                    if (!wanted) {
                        while (done[next]) ++next;
                        pick = next;
                    } else if (auto found = index_of.find(*wanted); found != index_of.end() && !done[found->second]) {
                        pick = found->second;
                    }
                }
                done[*pick] = true;
                auto record = file.session(*pick);
                // The file was read whole once already: only the system can fail it now.
                if (!record) {
                    log::error(log::core, "读不了交接文件，会话接不上了", {{"err", record.error().text()}});
                    // Leaves this session and those not yet reached in `waiting`, for the sweep
                    // below to end.
                    return;
                }
                if (rebuild(state, *record, waiting)) ++restored;
            }
        },
        runtime::Runtime::current().session_pool());
    for (auto& [id, session] : waiting) {
        record_session_exit(*state, id, std::nullopt);
        hang_up(session.pid);
    }
    // Cleared before the queue is emptied: the other way round, a request added in between would
    // stay in it.
    state->adopting.store(false);
    while (state->wanted_rebuilds.take()) {}
    log::info(log::core, "接手了旧版本的会话", {{"restored", restored}, {"total", ids.size()}});
}

}  // namespace

runtime::Task<void> adopt_sessions(const std::shared_ptr<ServerState>& state, protocol::HandoffReader file) {
    // Set before the first entry is published, so a session entered here is not seen with the flag
    // still off.
    state->adopting.store(true);
    WaitingSessions waiting;
    auto records = file.take_sessions();
    std::vector<std::string> ids;
    for (auto& record : records) {
        ids.push_back(record.id);
        enter(*state, std::move(record), waiting);
    }
    // This function is no coroutine, so all entries are made before it returns. The task receives
    // its arguments by value and keeps them in its own frame.
    return rebuild_sessions(state, std::move(file), std::move(waiting), std::move(ids));
}

}  // namespace server::handoff
