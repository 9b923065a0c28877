#pragma once

// Taking over the sessions an earlier build handed over: a registry entry and a running
// session for each record.

#include "server/protocol/handoff.h"
#include "server/core/state.h"

#include <memory>

namespace server::handoff {

// Adopts the records in file order, read one at a time, before the main loop serves
// anything. A record that cannot be adopted is logged and its shell hung up; the others go on.
void adopt_sessions(const std::shared_ptr<ServerState>& state, protocol::HandoffReader& file);

}  // namespace server::handoff
