#pragma once

// The daemon's network side as the rest of the daemon sees it: the settings of
// "network.json" held in memory under the network lock, and the status built from them.
// This build has no phone listener and no relay: the direct link is never listening.

#include "base/error.h"
#include "server/protocol/control_event.h"
#include "server/protocol/network_config.h"
#include "server/protocol/network_records.h"

#include <filesystem>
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
};

using Lock = std::lock_guard<std::mutex>;

// The settings in memory, read or created (with a fresh key pair) first when needed. The
// caller holds the lock.
Result<protocol::Config*> load_config(NetworkState& state);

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

// The "addresses" event, while the listener announces addresses (never in this build).
std::optional<protocol::ControlEvent> addresses_event(NetworkState& state);

std::vector<protocol::PendingDevice> pending_devices(NetworkState& state);

// The node name of this machine; empty when unknown.
std::string host_name();

// 36 upper-case characters in the layout of a version-4 UUID.
std::string new_id();

}  // namespace server::network
