#pragma once

// What the network state holds for the back-end link: its times, its wake-ups and its roots.

#include "server/network/websocket.h"
#include "server/runtime/channels.h"

#include <chrono>

namespace server::relay {

// Times of the back-end link; tests shorten them.
struct Timing {
    std::chrono::steady_clock::duration ping_period = std::chrono::seconds(30);
    std::chrono::steady_clock::duration step = std::chrono::seconds(1);  // one second of back-off
};

// The back-end link's own pieces, kept in the network state.
struct RelayControl {
    explicit RelayControl(runtime::Executor executor) : changed(executor), addresses_changed(executor) {}
    runtime::Notify changed;            // raised when the relay setting changes
    runtime::Notify addresses_changed;  // raised when the listeners announce other addresses
    Timing timing;
    const network::TrustedRoots* roots = &network::TrustedRoots::built_in();
};

}  // namespace server::relay
