#pragma once

// How sessions come into being: an attach hello that carries a create record, or a
// "create" request. Both spawn under the registry lock and announce "created".

#include "base/error.h"
#include "server/protocol/control_request.h"
#include "server/session/commands.h"
#include "server/daemon/state.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Keeps the create record's environment as the template for create requests, in the
// registry and in "template.json".
void save_template(ServerState& state, const protocol::CreateSession& create);

struct AttachTarget {
    session::SessionSender session;
    bool created = false;
    runtime::Executor worker;           // the session's; none until its task runs
    std::optional<std::int32_t> ended;  // the status of a session that ended lately, without a create
};

// Session ids go out in events, every opening's session list and the record of ended
// sessions: the daemon's own are UUIDs, and an id is at most `session_id_limit` letters,
// digits, '-', '_' and '.'.
inline constexpr std::size_t session_id_limit = 128;
bool is_session_id(std::string_view id);

// The session with this id, or a new one made from `create`; "没有这个会话" when there is
// none. A local base client (`own_end`) that comes back without a create record to a session
// that ended lately is answered that session's end. A session to be made while an upgrade
// holds creations waits for the upgrade to fail.
runtime::Task<base::Result<AttachTarget>> attach_or_create(const std::shared_ptr<ServerState>& state,
                                                           const std::string& id,
                                                           const std::optional<protocol::CreateSession>& create,
                                                           std::uint16_t cols, std::uint16_t rows, bool own_end);

// A new session in a project, or the running one it resumes; an error word otherwise.
// The request's directory, when given, has already been resolved and checked. A device's
// (`origin`) session holds of the device's descriptors while it runs, and fails without room.
// It waits, as an attach does, while an upgrade holds creations.
runtime::Task<std::expected<std::string, std::string>> create_session(const std::shared_ptr<ServerState>& state,
                                                                      const std::optional<std::string>& origin,
                                                                      const protocol::ControlRequest::Create& request);

}  // namespace server
