#pragma once

// What the network state keeps of machine links: pairing offers and the open links.

#include "link/frames.h"
#include "link/noise.h"
#include "server/runtime/channels.h"

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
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

// Connections that may be in their handshake at once, in all and from one source (so that
// one source cannot shut everybody else out). An IPv6 source counts by its /64, which one
// machine may hold whole.
inline constexpr int handshake_limit = 16;
inline constexpr int handshake_limit_per_source = 4;

// The source a connection from `address` counts under.
std::string handshake_source(const std::string& address);

// One connection's place among the handshakes in flight.
struct HandshakePlace {
    explicit HandshakePlace(runtime::Executor executor) : taken_over(std::move(executor)) {}
    std::optional<std::string> source;  // none for a link through the relay
    bool opened = false;                // its first handshake message came
    runtime::Notify taken_over;         // raised when a newer connection takes the place
};

// The handshakes in flight. A source of none (a link through the relay) counts only in all.
// When every place is taken, in all or of its source, a new connection takes the place of
// the oldest one there that has not sent its first handshake message, so stalled openings
// cannot keep devices out.
class HandshakeSlots {
public:
    // A place for a connection from `address`, or none.
    std::shared_ptr<HandshakePlace> take(const std::optional<std::string>& address, runtime::Executor executor);
    void opened(HandshakePlace& place);
    void give_back(const std::shared_ptr<HandshakePlace>& place);
    int in_flight();

private:
    // Ends the oldest place `which` picks; false when it picks none. The caller holds the lock.
    template <typename Which>
    bool take_over_stalled(Which which);

    std::mutex mutex_;
    std::list<std::shared_ptr<HandshakePlace>> places_;  // oldest first
};

}  // namespace server::network
