#include "server/daemon/session_create.h"

#include "base/utf8.h"
#include "server/files/child_process.h"
#include "server/files/paths.h"
#include "server/core/log.h"
#include "server/session/screen.h"
#include "server/session/session.h"
#include "server/daemon/session_host.h"
#include "server/core/state_files.h"
#include "server/core/user.h"

#include <algorithm>
#include <filesystem>

namespace server {
namespace {

using Event = protocol::ControlEvent;

// Variables that belong to one session and never to the template.
constexpr std::string_view session_variables[] = {"TOLVA_SESSION_ID", "TOLVA_PROMPT", "TOLVA_STARTUP_COMMAND"};

void drop_session_variables(std::map<std::string, std::string>& env) {
    for (auto name : session_variables) env.erase(std::string(name));
}

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// True when the text is empty or only Unicode white space.
bool is_blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = base::utf8_sequence_length(text, i);
        if (length == 0) return false;
        std::uint32_t cp = static_cast<unsigned char>(text[i]);
        if (length > 1) {
            cp &= 0x7F >> length;
            for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!is_white_space(cp)) return false;
        i += length;
    }
    return true;
}

bool is_directory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// Spawns the session and enters it in the registry, holding `descriptors` while it runs. The
// caller holds the registry lock.
base::Result<AttachTarget> enter_session(const std::shared_ptr<ServerState>& state, const std::string& id,
                                         const protocol::CreateSession& create, std::uint16_t cols, std::uint16_t rows,
                                         std::optional<std::string> project, SessionEntry::DeviceHolding held) {
    auto started = session::spawn(id, create, cols, rows, state->hooks_socket, registry_host(state), state->executor);
    if (!started) return base::fail(std::move(started.error()));
    SessionEntry entry;
    entry.id = id;
    entry.project = project;
    entry.device_holding = std::move(held);
    entry.requests = started->requests;
    entry.input = std::move(started->input);
    entry.worker = started->worker;
    state->registry.sessions.insert_or_assign(id, std::move(entry));
    state->events.send(Event{Event::Created{id, create.startup.has_value(), std::move(project)}});
    return AttachTarget{std::move(started->requests), true, std::move(started->worker), std::nullopt};
}

}  // namespace

void save_template(ServerState& state, const protocol::CreateSession& create) {
    protocol::Template next{create.env, create.remote};
    drop_session_variables(next.env);
    Lock lock(state.registry_mutex);
    if (state.registry.session_template == next) return;
    save_state_file(state.dir / "template.json", protocol::encode_document(next, true));
    state.registry.session_template = std::move(next);
}

bool is_session_id(std::string_view id) {
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    };
    return !id.empty() && id.size() <= session_id_limit && std::all_of(id.begin(), id.end(), allowed);
}

runtime::Task<base::Result<AttachTarget>> attach_or_create(const std::shared_ptr<ServerState>& state,
                                                           const std::string& id,
                                                           const std::optional<protocol::CreateSession>& create,
                                                           std::uint16_t cols, std::uint16_t rows, bool own_end) {
    for (;;) {
        std::uint64_t seen = 0;
        {
            Lock lock(state->registry_mutex);
            if (auto found = state->registry.sessions.find(id); found != state->registry.sessions.end()) {
                if (state->adopting.load()) state->wanted_rebuilds.want(id);
                co_return AttachTarget{found->second.requests, false, found->second.worker, std::nullopt};
            }
            if (!create) {
                if (auto status = state->registry.ended.status_of(id); status && own_end)
                    co_return AttachTarget{{}, false, {}, status};
                co_return base::fail("没有这个会话");
            }
            if (!state->creations.closed) co_return enter_session(state, id, *create, cols, rows, std::nullopt, {});
            seen = state->creations.openings();
        }
        co_await state->creations.reopened(seen);
    }
}

namespace {

// The rest of `create_session`, under the registry lock.
std::expected<std::string, std::string> create_in_registry(const std::shared_ptr<ServerState>& state,
                                                           const std::optional<std::string>& origin,
                                                           const protocol::ControlRequest::Create& request,
                                                           std::optional<std::string> prompt,
                                                           std::optional<std::string> startup) {
    const auto& layout = state->registry.layout;
    const auto project =
        std::find_if(layout.begin(), layout.end(), [&](const auto& p) { return p.id == request.project; });
    if (project == layout.end()) return std::unexpected("unknown-project");
    std::string cwd = files::expand_home(project->path);

    std::string id;
    if (request.session) {
        if (!is_session_id(*request.session)) return std::unexpected("unknown-session");
        const auto& listed = project->sessions;
        const auto resumed = std::find_if(listed.begin(), listed.end(),
                                          [&](const auto& s) { return s.id == *request.session && s.resume; });
        if (resumed == listed.end()) return std::unexpected("unknown-session");
        if (state->registry.sessions.contains(*request.session)) return *request.session;
        id = *request.session;
        startup = resumed->resume->command;
        prompt.reset();
        if (const auto& directory = resumed->resume->directory) {
            std::string expanded = files::expand_home(*directory);
            if (is_directory(expanded)) cwd = std::move(expanded);
        }
    } else {
        id = files::random_uuid();
        if (request.directory) cwd = *request.directory;
    }

    protocol::CreateSession create;
    if (const auto& stored = state->registry.session_template) {
        create.env = stored->env;
        create.remote = stored->remote;
    } else {
        create.env = files::process_environment();
        create.env["TERM"] = "xterm-256color";
        create.remote = true;
    }
    drop_session_variables(create.env);
    create.env["TOLVA_SESSION_ID"] = id;
    if (prompt) create.env["TOLVA_PROMPT"] = *prompt;
    create.cwd = cwd;
    create.startup = startup;
    const std::uint16_t cols = request.cols && *request.cols != 0 ? *request.cols : 80;
    const std::uint16_t rows = request.rows && *request.rows != 0 ? *request.rows : 24;

    SessionEntry::DeviceHolding held;
    if (origin) {
        auto taken = take_device_descriptors(state->device_descriptors, *origin, session_descriptors);
        if (!taken) {
            if (auto held_back = state->refused_openings.admit(log::RepeatLimit::Clock::now()))
                log::warn(log::core, "设备的描述符用完了，会话不开",
                          {{"device", *origin}, {"project", request.project}, {"held_back", *held_back}});
            return std::unexpected("failed");
        }
        held.descriptors = std::move(*taken);
        // A device may make its sessions' screens the largest: each counts as if it did.
        held.memory = runtime::PartyShare(state->device_terminals.room_of(*origin));
        if (!held.memory.try_grow(session::terminal_memory_bound)) {
            if (auto held_back = state->refused_openings.admit(log::RepeatLimit::Clock::now()))
                log::warn(log::core, "设备的会话占的内存到了它的份，会话不开",
                          {{"device", *origin}, {"project", request.project}, {"held_back", *held_back}});
            return std::unexpected("failed");
        }
    }
    if (auto entered = enter_session(state, id, create, cols, rows, request.project, std::move(held)); !entered) {
        log::warn(log::core, "新开会话失败", {{"project", request.project}, {"err", entered.error().text()}});
        return std::unexpected("failed");
    }
    log::info(log::core, "在项目里新开了会话",
              {{"session", id}, {"project", request.project}, {"agent", request.agent.value_or("")}});
    return id;
}

}  // namespace

runtime::Task<std::expected<std::string, std::string>> create_session(const std::shared_ptr<ServerState>& state,
                                                                      const std::optional<std::string>& origin,
                                                                      const protocol::ControlRequest::Create& request) {
    std::optional<std::string> prompt = request.prompt;
    if (prompt && is_blank(*prompt)) prompt.reset();
    std::optional<std::string> startup;
    if (request.agent) {
        if (*request.agent != "claude" && *request.agent != "codex") co_return std::unexpected("unknown-agent");
        startup = *request.agent + (prompt ? " \"$TOLVA_PROMPT\"" : "");
    }
    for (;;) {
        std::uint64_t seen = 0;
        {
            Lock lock(state->registry_mutex);
            if (!state->creations.closed) co_return create_in_registry(state, origin, request, prompt, startup);
            seen = state->creations.openings();
        }
        co_await state->creations.reopened(seen);
    }
}

}  // namespace server
