#pragma once

// Taking over the sessions an earlier build handed over: a registry entry and a running
// session for each record.

#include "server/protocol/handoff.h"
#include "server/daemon/state.h"

#include <memory>

namespace server::handoff {

// Enters every handed-over session in the registry at once, so that the first clients see
// them all, and returns the task that then rebuilds them one at a time, in file order but a
// session an attach waits for first, on the sessions' pool while the daemon serves: what is
// sent to a session meanwhile waits for it.
// A record that cannot be adopted is logged, its shell hung up and its session ended; the
// others go on.
[[nodiscard]] runtime::Task<void> adopt_sessions(const std::shared_ptr<ServerState>& state,
                                                 protocol::HandoffReader file);

}  // namespace server::handoff
