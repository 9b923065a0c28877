#include "server/hooks/hook_intake.h"

#include "base/base64.h"
#include "server/hooks/agent_notification.h"
#include "server/hooks/agent_title.h"
#include "server/hooks/conversation.h"
#include "server/hooks/hook_state.h"
#include "server/daemon/connection.h"

#include <chrono>

namespace server::hooks {

namespace {

std::uint64_t now_ms() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

struct Applied {
    MessageIdentity identity;
    HookRecord record;
};

Applied digest(const HookMessage& message) {
    return {message_identity(message, event_identity(message)), hook_record(build_hook_event(message))};
}

// Stores the conversation the message names; true when the title should be looked up again.
bool update_conversation(SessionEntry& entry, const HookMessage& message) {
    auto detected = detect_agent(message);
    if (!detected) return false;
    AgentIdentity next{detected->agent, detected->conversation, detected->transcript_path, detected->title};
    if (!entry.agent || entry.agent->agent != next.agent || entry.agent->conversation != next.conversation ||
        entry.agent->transcript_path != next.transcript_path) {
        entry.agent = std::move(next);
        return true;
    }
    if (!next.session_title) next.session_title = entry.agent->session_title;
    bool changed = next.session_title != entry.agent->session_title || is_turn_boundary(detected->event_name);
    entry.agent = std::move(next);
    return changed;
}

}  // namespace

void handle_message(ServerState& state, const std::string& session, std::string_view bytes) {
    HookMessage message = HookMessage::read(bytes);
    Applied applied = digest(message);
    std::string data = base::base64_encode(applied.record.data);
    if (data.size() > event_limit) {
        if (auto held = state.refused_hooks.admit(log::RepeatLimit::Clock::now()))
            log::warn(log::core, "hook 消息太大，不转",
                      {{"session", session}, {"bytes", data.size()}, {"limit", event_limit}, {"held_back", *held}});
        return;
    }
    auto transcript = message.transcript_path();
    std::uint64_t now = 0;
    bool taken = false, changed = false;
    {
        Lock lock(state.registry_mutex);
        auto found = state.registry.sessions.find(session);
        if (found == state.registry.sessions.end()) return;
        SessionEntry& entry = found->second;
        if (transcript && !transcript->empty()) remember_transcript_path(entry.hook.transcript_paths, *transcript);
        now = now_ms();
        taken = apply_to_session(entry.hook.log, entry.hook.reporting, applied.identity, applied.record, now,
                                 process_alive);
        if (taken) {
            entry.answered = entry.escaped = false;
            auto cwd = message.cwd();
            if (cwd && cwd->starts_with('/') && cwd->size() <= path_limit) entry.agent_directory = *cwd;
            changed = update_conversation(entry, message);
        }
        // Already in the session's history through the record above; sent live only.
        state.events.send(protocol::ControlEvent{protocol::ControlEvent::Hook{session, std::move(data), now}});
    }
    if (!taken) return;
    if (changed) refresh_agent_title(state, session);
    auto notification = parse_event(message);
    if (!notification) return;
    notification->at = now;
    bool publish = false;
    {
        std::lock_guard lock(state.notifications.mutex);
        publish = should_notify(state.notifications.filter, *notification, NotifyFilter::Clock::now());
    }
    if (publish) state.notifications.channel.send(std::move(*notification));
}

void restore_hook_state(HookState& state, const std::vector<std::string>& hooks,
                        const std::vector<std::optional<std::uint64_t>>& times) {
    auto always_alive = [](std::int32_t) { return true; };
    for (std::size_t n = 0; n < hooks.size(); ++n) {
        std::optional<std::uint64_t> time = n < times.size() ? times[n] : std::nullopt;
        const std::string& entry = hooks[n];
        auto bytes = entry.starts_with('{') ? std::nullopt : base::base64_decode(entry);
        if (!bytes) {
            state.log.push(LogRecord{time, std::nullopt, entry});
            continue;
        }
        HookMessage message = HookMessage::read(*bytes);
        auto transcript = first_string(message.payload, {"transcript_path"});
        if (transcript) remember_transcript_path(state.transcript_paths, *transcript);
        Applied applied = digest(message);
        apply_to_session(state.log, state.reporting, applied.identity, applied.record, time, always_alive);
    }
}

}  // namespace server::hooks

namespace server {

void deliver_hook_message(ServerState& state, std::string message) {
    auto session = hooks::header_session(message);
    if (!session) return;
    hooks::handle_message(state, *session, message);
}

}  // namespace server
