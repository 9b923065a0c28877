#pragma once

// The daemon's WebSocket to the back end while a relay setting is stored, and the relay
// data connections it is told to open, each carrying one machine link.

#include "server/runtime/runtime.h"

#include <memory>
#include <string>

namespace server::network {
struct Shared;
}

namespace server::relay {

// Runs for the life of the daemon: one link attempt at a time, with back-off between them.
runtime::Task<void> run(std::shared_ptr<network::Shared> state);

// Opens the relay's WebSocket and serves one machine link over it.
runtime::Task<void> open_data_connection(std::string backend_url, std::string relay_url,
                                         std::shared_ptr<network::Shared> state);

}  // namespace server::relay
