#pragma once

// Pairing offers, paired devices, the account's devices and the user's approvals; each
// operation takes the network lock itself.

#include "server/network/network_state.h"
#include "server/protocol/incoming.h"

namespace server::network {

base::Result<> offer_pairing(NetworkState& state, const std::string& id, const std::string& secret,
                             std::optional<std::uint64_t> seconds);
void cancel_pairing(NetworkState& state, const std::string& id);
// The secret of a live offer; the offer stays until a pairing with it is stored.
std::optional<machine_link::Key> pairing_secret(NetworkState& state, const std::string& id);
base::Result<protocol::Device> complete_pairing(NetworkState& state, const std::string& offer,
                                                const std::string& device, const std::string& name,
                                                const machine_link::Key& public_key);

struct IdentifiedPeer {
    protocol::Device device;
    bool paired = false;
    bool approved = false;
};
std::optional<IdentifiedPeer> identify_peer(NetworkState& state, const machine_link::Key& public_key);

void rename_paired_device(NetworkState& state, const std::string& device, const std::string& name);
void revoke_device(NetworkState& state, const std::string& device);

struct AddedDevice {
    protocol::DeviceInfo device;
    std::optional<std::string> platform;
    bool pending = false;
};
std::vector<AddedDevice> set_account_devices(NetworkState& state, const std::vector<protocol::IncomingDevice>& devices);

bool approve_device(NetworkState& state, const std::string& public_key);
bool deny_device(NetworkState& state, const std::string& public_key);
void set_phone_settings(NetworkState& state, const std::optional<std::string>& name, bool keep_phone_size);
bool set_relay(NetworkState& state, const std::optional<protocol::RelayConfig>& relay);

// "name" when set, else the host name.
std::string machine_name(NetworkState& state);
base::Result<machine_link::Key> static_private_key(NetworkState& state);

}  // namespace server::network
