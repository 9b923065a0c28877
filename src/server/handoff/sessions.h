#pragma once

// The sessions' side of an upgrade: stopping every session for the hand-off and collecting
// its record, bringing the records up to date from the registry, and letting the sessions
// run on when the upgrade does not happen.

#include "base/error.h"
#include "server/protocol/handoff.h"
#include "server/runtime/runtime.h"
#include "server/core/state.h"

#include <chrono>
#include <vector>

namespace server::handoff {

inline constexpr auto stop_limit = std::chrono::seconds(3);

// Asks every session of the registry to stop and hand over its record, and collects the
// records in the order they were asked for, all within `limit`. A session that does not
// answer in time fails the whole hand-off, naming it; every session then runs on.
runtime::Task<Result<std::vector<protocol::SessionHandoff>>> stop_sessions(
    ServerState& state, std::chrono::steady_clock::duration limit = stop_limit);

// Takes the registry's members of each record from its entry: foreground process, directory,
// project and the event log. A record whose session has ended meanwhile is dropped (its
// terminal may be closed already); a session in the registry without a record fails the
// hand-off, naming it, since the upgrade would lose it.
Result<> refresh_records(ServerState& state, std::vector<protocol::SessionHandoff>& records);

// Lets every stopped session read and write again.
void resume_sessions(ServerState& state);

}  // namespace server::handoff
