#pragma once

// Renames and closes of sessions made on phones and browsers: the daemon changes its own
// layout at once and keeps the edit pending, in "edits.json", until the Mac has applied it.

#include <optional>
#include <string>

namespace server {

class ServerState;

// At most 200 characters, without white space at either end; none when nothing is left.
std::optional<std::string> clean_edit_name(const std::optional<std::string>& name);

// Records the edit of a known session (an unknown one is dropped), replacing an earlier
// edit of the same session, saves it, sends "session_edit", and sends "layout" when the
// edit changed the layout.
void record_session_edit(ServerState& state, const std::string& session, const std::string& change,
                         std::optional<std::string> name);

}  // namespace server
