#include "server/daemon/registry.h"

namespace server {

using Event = protocol::ControlEvent;

void update_session_title(ServerState& state, const std::string& id, std::optional<std::string> title) {
    Lock lock(state.registry_mutex);
    if (auto found = state.registry.sessions.find(id); found != state.registry.sessions.end())
        found->second.title = title;
    state.events.send(Event{Event::Title{id, std::move(title)}});
}

void update_session_directory(ServerState& state, const std::string& id, std::string path) {
    Lock lock(state.registry_mutex);
    if (auto found = state.registry.sessions.find(id); found != state.registry.sessions.end())
        found->second.directory = path;
    state.events.send(Event{Event::Directory{id, std::move(path)}});
}

void update_session_foreground(ServerState& state, const std::string& id, std::optional<std::int32_t> pid,
                               std::optional<protocol::ProcessInfo> process) {
    Lock lock(state.registry_mutex);
    if (auto found = state.registry.sessions.find(id); found != state.registry.sessions.end()) {
        found->second.foreground_pid = pid;
        found->second.process = process;
    }
    state.events.send(Event{Event::Foreground{id, pid, std::move(process)}});
}

void update_session_driver(ServerState& state, const std::string& id, std::optional<std::string> device, bool kept) {
    Lock lock(state.registry_mutex);
    if (auto found = state.registry.sessions.find(id); found != state.registry.sessions.end()) {
        found->second.driver = device;
        found->second.driver_kept = kept;
    }
    state.events.send(Event{Event::Driver{id, std::move(device), kept}});
}

void record_session_exit(ServerState& state, const std::string& id, std::optional<std::int32_t> status) {
    Lock lock(state.registry_mutex);
    state.registry.sessions.erase(id);
    // As its clients are told: a session that ended without a status ended with 0.
    state.registry.ended.add(id, status.value_or(0));
    state.events.send(Event{Event::Exited{id, status}});
}

void emit_session_signal(ServerState& state, const std::string& id, bool progress) {
    Lock lock(state.registry_mutex);
    auto found = state.registry.sessions.find(id);
    if (found == state.registry.sessions.end()) return;
    broadcast_event(state, found->second.hook.log, Event{Event::Signal{id, progress, std::nullopt}});
}

std::optional<std::string> session_working_directory(ServerState& state, const std::string& id) {
    Lock lock(state.registry_mutex);
    auto found = state.registry.sessions.find(id);
    if (found == state.registry.sessions.end()) return std::nullopt;
    return found->second.agent_directory ? found->second.agent_directory : found->second.directory;
}

void broadcast_event(ServerState& state, EventLog& log, protocol::ControlEvent event) {
    try {
        log.push(LogRecord{std::nullopt, std::nullopt, event.serialize()});
    } catch (const std::exception&) {
        // Not recorded; it is still sent.
    }
    state.events.send(std::move(event));
}

std::optional<protocol::ControlEvent> replay_event(const std::string& session, const LogRecord& record) {
    if (!record.payload.empty() && record.payload.front() == '{') {
        std::string_view text = record.payload;
        while (!text.empty() &&
               (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
            text.remove_suffix(1);
        auto decoded = protocol::ControlEvent::deserialize(text);
        if (!decoded) return std::nullopt;
        return std::move(*decoded);
    }
    return Event{Event::Hook{session, record.payload, record.time}};
}

Snapshot take_snapshot(Registry& registry, bool remote, const std::shared_ptr<ReplayHold>& hold) {
    Snapshot snapshot;
    snapshot.layout = registry.layout;
    for (auto& [id, entry] : registry.sessions) {
        std::optional<std::string> project = entry.project;
        for (const auto& layout_project : registry.layout) {
            const auto& listed = layout_project.sessions;
            if (std::any_of(listed.begin(), listed.end(), [&](const auto& item) { return item.id == id; })) {
                project = layout_project.id;
                break;
            }
        }
        snapshot.sessions.push_back(protocol::SessionInfo{id, entry.foreground_pid, entry.process, entry.directory,
                                                          entry.title, std::move(project), entry.driver,
                                                          entry.driver_kept});
        if (entry.hook.log.records().empty()) continue;
        auto [records, pin] = entry.hook.log.pin(hold);
        snapshot.records.emplace_back(id, std::move(records));
        snapshot.pins.push_back(std::move(pin));
    }
    for (const auto& [id, entry] : registry.sessions)
        if (entry.agent_title)
            snapshot.after_records.push_back(
                Event{Event::AgentTitle{id, entry.agent_title->conversation, entry.agent_title->title}});
    if (!remote)
        for (const auto& edit : registry.edits) snapshot.after_records.push_back(Event{edit});
    return snapshot;
}

}  // namespace server
