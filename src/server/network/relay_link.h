#pragma once

// The daemon's WebSocket to the back end while a relay setting is stored, and the relay
// data connections it is told to open, each carrying one machine link.

#include "server/network/websocket.h"
#include "server/runtime/channels.h"

#include <chrono>
#include <memory>

namespace server {
class ServerState;
}

namespace server::relay {

// Times of the back-end link; tests shorten them.
struct Timing {
    std::chrono::steady_clock::duration ping_period = std::chrono::seconds(30);
    std::chrono::steady_clock::duration step = std::chrono::seconds(1);  // one second of back-off
};

// The back-end link's own pieces, kept in the network state.
struct RelayControl {
    explicit RelayControl(runtime::Executor executor) : changed(executor), addresses_changed(executor) {}
    runtime::Notify changed;  // raised when the relay setting changes
    runtime::Notify addresses_changed;  // raised when the listeners announce other addresses
    Timing timing;
    const network::TrustedRoots* roots = &network::TrustedRoots::built_in();
};

// Runs for the life of the daemon: one link attempt at a time, with back-off between them.
runtime::Task<void> run(std::shared_ptr<ServerState> state);

// Opens the relay's WebSocket and serves one machine link over it.
runtime::Task<void> open_data_connection(std::string backend_url, std::string relay_url,
                                         std::shared_ptr<ServerState> state);

}  // namespace server::relay
