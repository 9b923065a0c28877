/*
 * Talks to the sessions by queuing requests on their registry entries and awaiting a oneshot reply
 * for each. The registry mutex is held while entries are read or requests queued, and is released
 * before a wait, so the daemon can use the registry meanwhile. Stopping comes first, then a
 * capture and refresh for each session as it is written. The creation gate is changed under the
 * same mutex, and HandoffCancel lets the sessions go on after a failure.
 */
#include "server/handoff/sessions.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <string>

namespace server::handoff {

namespace {

using namespace boost::asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

// The id is kept beside the receiver so that a timeout can name the session.
struct PendingReply {
    std::string id;
    runtime::OneshotReceiver<protocol::SessionHandoff> reply;
};

std::string joined(const std::vector<std::string>& ids) {
    std::string text;
    for (const auto& id : ids) text += (text.empty() ? "" : ", ") + id;
    return text;
}

std::vector<PendingReply> ask_for_records(ServerState& state, const std::set<std::string>& asked) {
    std::vector<PendingReply> pending;
    Lock lock(state.registry_mutex);
    for (auto& [id, entry] : state.registry.sessions) {
        if (asked.contains(id)) continue;
        auto reply = runtime::oneshot_channel<protocol::SessionHandoff>(state.executor);
        // A true result means the request was not taken. Such a session is left out of the wait;
        // if it stays in the registry, close_creations reports it as missing.
        if (!entry.requests.try_send(session::HandoffBegin{std::move(reply.sender)}))
            pending.push_back({id, std::move(reply.receiver)});
    }
    return pending;
}

// The session waited for when time ran out, and those after it whose answer has not come.
std::vector<std::string> silent_sessions(std::vector<PendingReply>& pending, std::size_t waited) {
    std::vector<std::string> silent{pending[waited].id};
    for (std::size_t i = waited + 1; i < pending.size(); ++i) {
        std::optional<protocol::SessionHandoff> record;
        // Only `empty` counts as silent. If a, b, c and d were asked, b timed out and c has
        // answered, the result is b and d.
        if (pending[i].reply.try_receive(record) == runtime::Poll::empty) silent.push_back(pending[i].id);
    }
    return silent;
}

}  // namespace

runtime::Task<base::Result<std::vector<protocol::SessionHandoff>>>
stop_sessions(ServerState& state, const std::set<std::string>& asked, Clock::duration limit) {
    // One deadline covers all the replies: with a limit of 3 seconds and a first answer after 2,
    // the second has 1 second left.
    const auto deadline = Clock::now() + limit;
    auto pending = ask_for_records(state, asked);
    std::vector<protocol::SessionHandoff> records;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
        auto answer = co_await (pending[i].reply.receive() || runtime::sleep_for(left));
        // Index 1 means the sleep ended before the reply came.
        if (answer.index() == 1) {
            const std::string silent = joined(silent_sessions(pending, i));
            // hand_over returns at once when its stop_sessions call fails, so the sessions that
            // did stop are released here.
            resume_sessions(state);
            co_return base::fail(base::Error("没停下的会话：" + silent).context("会话 3 秒内没停下"));
        }
        // An empty answer adds no record, so the result can be shorter than the list of sessions
        // asked.
        if (auto& record = std::get<0>(answer)) records.push_back(std::move(*record));
    }
    co_return records;
}

// The comparison and the closing share one lock, so no session can enter the registry between
// them. Only the registry's side counts: with a and b registered and a and c handed, b is missing
// and the gate is left as it was, while c may have ended.
base::Result<> close_creations(ServerState& state, const std::set<std::string>& handed) {
    Lock lock(state.registry_mutex);
    std::vector<std::string> missing;
    for (const auto& [id, entry] : state.registry.sessions)
        if (!handed.contains(id)) missing.push_back(id);
    if (!missing.empty()) return base::fail("会话交不出来：" + joined(missing));
    state.creations.closed = true;
    return {};
}

void hold_creations(ServerState& state) {
    Lock lock(state.registry_mutex);
    state.creations.closed = true;
}

void open_creations(ServerState& state) {
    Lock lock(state.registry_mutex);
    state.creations.open();
}

runtime::Task<base::Result<std::optional<session::HandoffScreen>>>
capture_session(ServerState& state, const std::string& id, Clock::duration limit) {
    auto reply = runtime::oneshot_channel<session::HandoffScreen>(state.executor);
    {
        Lock lock(state.registry_mutex);
        const auto found = state.registry.sessions.find(id);
        // No entry and a request not taken are treated alike, as a session that has ended, which
        // write_records skips without failing.
        if (found == state.registry.sessions.end() ||
            found->second.requests.try_send(session::HandoffCapture{std::move(reply.sender)}))
            co_return std::nullopt;
    }
    auto answer = co_await (reply.receiver.receive() || runtime::sleep_for(limit));
    if (answer.index() == 1) co_return base::fail(base::Error("没停下的会话：" + id).context("会话 3 秒内没停下"));
    // An empty reply passes through as the same "ended" result.
    co_return std::move(std::get<0>(answer));
}

// Without an entry the record stays as it is. Both hook lists are emptied before refilling, so
// that events already in the record are not doubled, and are filled together, so that one index
// means the same event in each.
void refresh_record(ServerState& state, protocol::SessionHandoff& record) {
    Lock lock(state.registry_mutex);
    const auto found = state.registry.sessions.find(record.id);
    if (found == state.registry.sessions.end()) return;
    const SessionEntry& entry = found->second;
    record.process = entry.process;
    record.directory = entry.directory;
    record.project = entry.project;
    record.hooks.clear();
    record.hook_times.clear();
    for (const auto& logged : entry.hook.log.records()) {
        record.hooks.push_back(logged->payload);
        record.hook_times.push_back(logged->time);
    }
}

void resume_sessions(ServerState& state) {
    Lock lock(state.registry_mutex);
    // Goes to every entry, stopped or not, and can go out twice in one failed upgrade: from
    // stop_sessions and again from hand_over. Send failures are ignored.
    for (auto& [id, entry] : state.registry.sessions) entry.requests.try_send(session::HandoffCancel{});
}

}  // namespace server::handoff
