#pragma once

// The direct route: listeners on the addresses of the allowed networks and on loopback,
// kept in step with the link settings and the machine's addresses.

#include "server/network/shared.h"
#include "server/runtime/runtime.h"

#include <memory>

namespace server::network {

// Works out the addresses to listen on and starts and stops listeners to match.
void apply_listeners(const std::shared_ptr<Shared>& state);

// Applies again whenever the machine's addresses change or a listener failed to start.
runtime::Task<void> watch_addresses(std::shared_ptr<Shared> state);

}  // namespace server::network
