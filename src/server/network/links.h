#pragma once

// What the network state keeps of machine links: pairing offers and the open links.

#include "link/frames.h"
#include "link/noise.h"
#include "server/runtime/runtime.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace server::network {

struct PairingOffer {
    machine_link::Key secret;
    std::chrono::steady_clock::time_point deadline;
};

struct OpenLink {
    std::string device;                  // empty until the handshake names it
    std::optional<std::string> address;  // the local address of a direct link; none through the relay
    runtime::TaskHandle task;
};

// How long a link may take for its handshake, and stay without a complete frame after it;
// tests shorten them.
struct LinkTimings {
    std::chrono::steady_clock::duration handshake = machine_link::kResponderHandshakeLimit;
    std::chrono::steady_clock::duration idle = machine_link::kResponderIdleLimit;
};

// Connections that may be in their handshake at once.
inline constexpr int handshake_limit = 16;

}  // namespace server::network
