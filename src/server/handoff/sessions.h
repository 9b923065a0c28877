#pragma once

// The sessions' side of an upgrade: stopping every session for the hand-off and collecting
// its record, bringing the records up to date from the registry, and letting the sessions
// run on when the upgrade does not happen.

#include "base/error.h"
#include "server/protocol/handoff.h"
#include "server/runtime/runtime.h"
#include "server/daemon/state.h"

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace server::handoff {

inline constexpr auto stop_limit = std::chrono::seconds(3);

// Asks every session of the registry but those in `asked` to stop and hand over its record,
// and collects the records in the order they were asked for, all within `limit`. A session
// that does not answer in time fails the whole hand-off, naming it; every session then runs on.
runtime::Task<base::Result<std::vector<protocol::SessionHandoff>>>
stop_sessions(ServerState& state, const std::set<std::string>& asked = {},
              std::chrono::steady_clock::duration limit = stop_limit);

// When every session of the registry is among `handed`, closes the creation gate, so that the
// hand-off carries every session; otherwise fails naming those that are not.
base::Result<> close_creations(ServerState& state, const std::set<std::string>& handed);
// Closes the creation gate whatever the registry holds.
void hold_creations(ServerState& state);
// Opens it again: the upgrade did not happen.
void open_creations(ServerState& state);

// A stopped session's record as it stands and its screen, asked for when its turn to be
// written comes; none when the session has ended since (its terminal may be closed
// already). A session that does not answer within `limit` fails the hand-off.
runtime::Task<base::Result<std::optional<session::HandoffScreen>>>
capture_session(ServerState& state, const std::string& id, std::chrono::steady_clock::duration limit = stop_limit);

// Takes the registry's members of a record from its entry: foreground process, directory,
// project and the event log.
void refresh_record(ServerState& state, protocol::SessionHandoff& record);

// Lets every stopped session read and write again.
void resume_sessions(ServerState& state);

}  // namespace server::handoff
