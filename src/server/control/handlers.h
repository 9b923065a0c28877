#pragma once

// The registry-side handlers of control requests: each takes the registry lock for its
// own short step.

#include "server/daemon/state.h"

#include <optional>
#include <string>
#include <vector>

namespace server {

// Closes and renames the sessions of `layout` as the pending edits say.
void apply_pending_edits(std::vector<protocol::LayoutProject>& layout, const std::vector<protocol::SessionEdit>& edits);

// Applies the pending edits to `projects`; when that differs from the stored layout it
// saves "layout.json", prunes the icon folder, stores it and sends "layout".
void handle_layout(ServerState& state, std::vector<protocol::LayoutProject> projects);

// Records the edit of a known session made on a phone or a browser (an unknown one is dropped),
// replacing an earlier edit of the same session, and sends "session_edit". It saves the edits in
// "edits.json" until the Mac has applied them and, when they changed the layout, saves it and
// sends "layout": at once after a quiet while, else with the edits after it, at most
// `edit_writes_per_second` times a second, so that any rate of edits costs a few writes of the
// newest.
inline constexpr int edit_writes_per_second = 4;
// Writes (and sends) what the devices' edits changed and is not written yet; at the daemon's end.
void write_edits_now(ServerState& state);
void record_session_edit(ServerState& state, const std::string& session, const std::string& change,
                         std::optional<std::string> name);

void handle_restore_size(ServerState& state, const std::string& session);

// The session's input queue; none for an unknown session or one not running yet.
std::shared_ptr<session::InputQueue> session_input(ServerState& state, const std::string& session);

// Hands `prompt` to the session; false when there is none, and the room its text reserved in
// the session's input is given back.
bool handle_prompt(ServerState& state, const std::string& session, session::Prompt prompt);

// Answers "prompted" to the control connection whose route `routed_id` names (the id a session
// was given, `PromptRoutes::routed_id`); nothing once that connection has gone.
void publish_prompted(ServerState& state, const std::string& routed_id, std::optional<std::string> error);

// Queues `request` on the session's channel; false when the session is unknown or its
// task has ended.
bool deliver_to_session(ServerState& state, const std::string& session, session::SessionCommand command);

// The icon with this hash as base64, when a project of the layout names it.
std::optional<std::string> read_project_icon(ServerState& state, const std::string& hash);

}  // namespace server
