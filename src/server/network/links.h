#pragma once

// What the network state keeps of machine links: pairing offers and the open links.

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

// Connections that may be in their handshake at once.
inline constexpr int handshake_limit = 16;

}  // namespace server::network
