#include "server/control/handlers.h"

#include "server/core/log.h"
#include "server/files/icons.h"
#include "server/network/network_state.h"
#include "server/session/threads.h"
#include "server/core/state_files.h"

#include <algorithm>
#include <set>

namespace server {

using Event = protocol::ControlEvent;

namespace {

std::set<std::string> icon_hashes(const std::vector<protocol::LayoutProject>& layout) {
    std::set<std::string> hashes;
    for (const auto& project : layout) {
        if (project.icon) hashes.insert(*project.icon);
        if (project.icon_dark) hashes.insert(*project.icon_dark);
    }
    return hashes;
}

bool is_known_session(const Registry& registry, const std::string& session) {
    if (registry.sessions.contains(session)) return true;
    return std::any_of(registry.layout.begin(), registry.layout.end(), [&](const auto& project) {
        return std::any_of(project.sessions.begin(), project.sessions.end(),
                           [&](const auto& entry) { return entry.id == session; });
    });
}

// Writes what the devices' edits changed since the last write, and sends the layout when they
// changed it; under the registry lock.
void write_edits(ServerState& state) {
    auto& registry = state.registry;
    state.edit_writes.last = std::chrono::steady_clock::now();
    if (registry.edits_unwritten) save_edits(state.dir / "edits.json", registry.edits);
    registry.edits_unwritten = false;
    if (!registry.layout_unwritten) return;
    registry.layout_unwritten = false;
    save_layout(state.dir / "layout.json", registry.layout);
    state.events.send(Event{Event::Layout{registry.layout}});
}

}  // namespace

void apply_pending_edits(std::vector<protocol::LayoutProject>& layout,
                         const std::vector<protocol::SessionEdit>& edits) {
    for (const auto& edit : edits) {
        for (auto& project : layout) {
            auto& sessions = project.sessions;
            if (edit.change == "close") {
                std::erase_if(sessions, [&](const auto& session) { return session.id == edit.session; });
            } else {
                for (auto& session : sessions)
                    if (session.id == edit.session) session.name = edit.name;
            }
        }
    }
}

void record_session_edit(ServerState& state, const std::string& session, const std::string& change,
                         std::optional<std::string> name) {
    // One lock over the whole edit, so every connection sees "session_edit" before its "layout".
    Lock lock(state.registry_mutex);
    auto& registry = state.registry;
    if (!is_known_session(registry, session)) return;

    protocol::SessionEdit edit{network::new_id(), session, change, std::move(name)};
    std::erase_if(registry.edits, [&](const auto& pending) { return pending.session == session; });
    registry.edits.push_back(edit);
    registry.edits_unwritten = true;
    log::info(log::network, "手机、浏览器上改了终端", {{"session", session}, {"change", change}});

    auto layout = registry.layout;
    apply_pending_edits(layout, {edit});
    state.events.send(protocol::ControlEvent{edit});
    if (layout != registry.layout) {
        registry.layout = std::move(layout);
        registry.layout_unwritten = true;
    }
    auto& writes = state.edit_writes;
    if (writes.waiting) return;
    const auto now = std::chrono::steady_clock::now();
    const auto due = writes.last + std::chrono::milliseconds(1000) / edit_writes_per_second;
    // While an upgrade writes the sessions, the newer build reads the files: they are written now.
    if (due <= now || state.upgrading.load()) return write_edits(state);
    writes.waiting = true;
    writes.next.expires_at(due);
    // The timer is cancelled only when the state goes.
    writes.next.async_wait([&state](boost::system::error_code error) {
        if (error) return;
        Lock lock(state.registry_mutex);
        state.edit_writes.waiting = false;
        write_edits(state);
    });
}

void write_edits_now(ServerState& state) {
    Lock lock(state.registry_mutex);
    write_edits(state);
}

void handle_layout(ServerState& state, std::vector<protocol::LayoutProject> projects) {
    if (!layout_fits(projects)) return;
    Lock lock(state.registry_mutex);
    apply_pending_edits(projects, state.registry.edits);
    if (projects == state.registry.layout) return;
    save_layout(state.dir / "layout.json", projects);
    icons::prune_icons(state.dir, icon_hashes(projects));
    state.registry.layout = projects;
    state.registry.layout_unwritten = false;  // written and sent here, the edits applied
    state.events.send(Event{Event::Layout{std::move(projects)}});
}

bool deliver_to_session(ServerState& state, const std::string& session, session::SessionCommand command) {
    Lock lock(state.registry_mutex);
    auto found = state.registry.sessions.find(session);
    if (found == state.registry.sessions.end()) return false;
    return !found->second.requests.try_send(std::move(command)).has_value();
}

void handle_restore_size(ServerState& state, const std::string& session) {
    deliver_to_session(state, session, session::RestoreSize{});
}

std::shared_ptr<session::InputQueue> session_input(ServerState& state, const std::string& session) {
    Lock lock(state.registry_mutex);
    auto found = state.registry.sessions.find(session);
    return found == state.registry.sessions.end() ? nullptr : found->second.input;
}

bool handle_prompt(ServerState& state, const std::string& session, session::Prompt prompt) {
    Lock lock(state.registry_mutex);
    const auto found = state.registry.sessions.find(session);
    if (found == state.registry.sessions.end()) return false;
    const std::size_t reserved = prompt.reserved;
    if (!found->second.requests.try_send(std::move(prompt))) return true;
    if (found->second.input) found->second.input->release(reserved);
    return false;
}

void publish_prompted(ServerState& state, const std::string& routed_id, std::optional<std::string> error) {
    state.prompt_routes.answer(routed_id, std::move(error));
}

std::optional<std::string> read_project_icon(ServerState& state, const std::string& hash) {
    {
        Lock lock(state.registry_mutex);
        if (!icon_hashes(state.registry.layout).contains(hash)) return std::nullopt;
    }
    return icons::read_icon(state.dir, hash);
}

}  // namespace server
