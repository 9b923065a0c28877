#include "server/network/session_edits.h"

#include "server/control/handlers.h"
#include "server/hooks/text.h"
#include "server/core/log.h"
#include "server/network/network_state.h"
#include "server/core/state.h"
#include "server/core/state_files.h"

#include <algorithm>

namespace server {

namespace {

constexpr std::size_t edit_name_limit = 200;

bool is_known_session(const Registry& registry, const std::string& session) {
    if (registry.sessions.contains(session)) return true;
    return std::any_of(registry.layout.begin(), registry.layout.end(), [&](const auto& project) {
        return std::any_of(project.sessions.begin(), project.sessions.end(),
                           [&](const auto& entry) { return entry.id == session; });
    });
}

}  // namespace

std::optional<std::string> clean_edit_name(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    bool cut = false;
    const auto kept = hooks::trim_space(hooks::first_characters(*name, edit_name_limit, cut));
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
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
    save_edits(state.dir / "edits.json", registry.edits);
    log::info(log::network, "手机、浏览器上改了终端", {{"session", session}, {"change", change}});

    auto layout = registry.layout;
    apply_pending_edits(layout, {edit});
    state.events.send(protocol::ControlEvent{edit});
    if (layout == registry.layout) return;
    save_layout(state.dir / "layout.json", layout);
    registry.layout = layout;
    state.events.send(protocol::ControlEvent{protocol::ControlEvent::Layout{std::move(layout)}});
}

}  // namespace server
