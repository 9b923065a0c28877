#pragma once

// What the network state keeps of machine links: pairing offers and the open links.

#include "link/frames.h"
#include "link/noise.h"
#include "server/runtime/runtime.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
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
// tests shorten them. The first line and handshake message 1 must come sooner still, so a
// connection that stalls before them holds its handshake place only briefly.
struct LinkTimings {
    std::chrono::steady_clock::duration handshake = machine_link::kResponderHandshakeLimit;
    std::chrono::steady_clock::duration idle = machine_link::kResponderIdleLimit;
    std::chrono::steady_clock::duration opening = std::chrono::seconds(2);
};

// Connections that may be in their handshake at once, in all and from one source address
// (so that one address cannot shut everybody else out).
inline constexpr int handshake_limit = 16;
inline constexpr int handshake_limit_per_source = 4;

// The handshakes in flight. A source of none (a link through the relay) counts only in all.
class HandshakeSlots {
public:
    bool take(const std::optional<std::string>& source);
    void give_back(const std::optional<std::string>& source);
    int in_flight();

private:
    std::mutex mutex_;
    int total_ = 0;
    std::map<std::string, int> by_source_;
};

}  // namespace server::network
