#pragma once

// The daemon's network side as the rest of the daemon sees it: the settings of
// "network.json" held in memory under the network lock, the open machine links and
// pairing offers, and the status built from them.

#include "base/error.h"
#include "server/protocol/control_event.h"
#include "server/protocol/network_config.h"
#include "server/protocol/network_records.h"
#include "server/network/links.h"
#include "server/network/relay_control.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace server::network {

class NetworkState {
public:
    explicit NetworkState(const std::filesystem::path& dir) : config_path(dir / "network.json") {}

    const std::filesystem::path config_path;

    // The network lock, held for one operation at a time (file reads and writes included).
    std::mutex mutex;
    std::optional<protocol::Config> config;  // empty until first loaded
    std::optional<std::string> listener_error;
    std::optional<std::string> relay_error;
    bool relay_connected = false;
    bool listening = false;
    std::map<std::string, PairingOffer> pairing_offers;
    std::map<std::uint64_t, OpenLink> open_links;
    std::map<std::string, runtime::TaskHandle> listeners;  // by address
    std::uint16_t listening_port = 0;
    // The offered addresses and port while the direct link is on; the version counts its
    // changes, so that a watcher can tell whether it has seen the current one.
    std::optional<protocol::ControlEvent::Addresses> announced;
    std::uint64_t announced_version = 0;

    LinkTimings link_timings;  // set before the first link starts, then only read

    // Synchronised on their own, without the network lock.
    HandshakeSlots handshakes;
    std::atomic<std::uint64_t> next_link{1};
    std::mutex apply_mutex;                      // one apply step of the listeners at a time
    std::unique_ptr<relay::RelayControl> relay;  // made when the network side starts
};

using Lock = std::lock_guard<std::mutex>;

// Whether a device with this key may connect without a new approval; sets up an absent
// approval list from the account's devices.
bool is_known_key(protocol::Config& config, const std::string& key);
// Whether the device of this id may hold a link now: paired, or an approved device of the account.
bool admits_device(protocol::Config& config, const std::string& device);
protocol::DeviceInfo device_info(const protocol::Device& device);

// Aborts and forgets every open link that `which` picks. The caller holds the lock.
template <typename Pick>
void end_links(NetworkState& state, Pick which) {
    for (auto it = state.open_links.begin(); it != state.open_links.end();) {
        if (which(it->second)) {
            it->second.task.abort();
            it = state.open_links.erase(it);
        } else {
            ++it;
        }
    }
}

// The settings in memory, read or created (with a fresh key pair) first when needed. The
// caller holds the lock.
base::Result<protocol::Config*> load_config(NetworkState& state);

// The direct link enabled or a relay configured; a file that is missing (not created
// here) or unreadable counts as inactive.
bool is_active(NetworkState& state);

// One usable IPv4 address of this machine.
std::vector<protocol::NetworkAddress> list_addresses();
std::vector<std::string> effective_networks(const std::optional<std::vector<std::string>>& configured,
                                            const std::vector<protocol::NetworkAddress>& addresses);

protocol::NetworkStatus build_status(NetworkState& state);

// The "network_enable" request.
void set_network(NetworkState& state, bool enabled, std::optional<std::uint16_t> port,
                 const std::optional<std::vector<std::string>>& networks);

// Only "tailscale", "lan", "other" (in that order) and well-formed "if:<name>" entries.
std::vector<std::string> clean_networks(const std::vector<std::string>& requested);

// The "addresses" event, while the listeners announce addresses.
std::optional<protocol::ControlEvent> addresses_event(NetworkState& state);

std::vector<protocol::PendingDevice> pending_devices(NetworkState& state);

// The node name of this machine; empty when unknown.
std::string host_name();

// 36 upper-case characters in the layout of a version-4 UUID.
std::string new_id();

}  // namespace server::network
