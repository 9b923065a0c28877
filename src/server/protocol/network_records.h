#pragma once

// The network side as the daemon shows it to clients, and what devices and the back end send.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/protocol/bounds.h"
#include "server/protocol/codec.h"

namespace protocol {

struct NetworkAddress {
    std::string address{};
    std::string interface{};
    std::string kind{};  // "tailscale", "lan" or "other"

    static constexpr std::string_view record_name = "NetworkAddress";
    static constexpr auto fields() {
        return std::tuple{schema::required("address", &NetworkAddress::address),
                          schema::required("interface", &NetworkAddress::interface),
                          schema::required("kind", &NetworkAddress::kind)};
    }
    bool operator==(const NetworkAddress&) const = default;
};

struct DeviceInfo {
    std::string id{};
    std::string name{};
    std::uint64_t paired_at = 0;
    std::optional<std::uint64_t> last_seen{};
    std::optional<std::string> public_key{};

    static constexpr std::string_view record_name = "DeviceInfo";
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &DeviceInfo::id), schema::required("name", &DeviceInfo::name),
                          schema::required("paired_at", &DeviceInfo::paired_at),
                          schema::optional("last_seen", &DeviceInfo::last_seen),
                          schema::optional("public_key", &DeviceInfo::public_key)};
    }
    bool operator==(const DeviceInfo&) const = default;
};

struct DeviceLink {
    std::string device{};
    std::optional<std::string> address{};

    static constexpr std::string_view record_name = "DeviceLink";
    static constexpr auto fields() {
        return std::tuple{schema::required("device", &DeviceLink::device),
                          schema::optional("address", &DeviceLink::address)};
    }
    bool operator==(const DeviceLink&) const = default;
};

struct PendingDevice {
    std::string id{};
    std::string name{};
    std::string public_key{};
    std::optional<std::string> platform{};

    static constexpr std::string_view record_name = "PendingDevice";
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &PendingDevice::id), schema::required("name", &PendingDevice::name),
                          schema::required("public_key", &PendingDevice::public_key),
                          schema::optional("platform", &PendingDevice::platform)};
    }
    bool operator==(const PendingDevice&) const = default;
};

struct RelayInfo {
    std::string url{};
    bool connected = false;
    std::optional<std::string> error{};

    static constexpr std::string_view record_name = "RelayInfo";
    static constexpr auto fields() {
        return std::tuple{schema::required("url", &RelayInfo::url),
                          schema::required("connected", &RelayInfo::connected),
                          schema::optional("error", &RelayInfo::error)};
    }
    bool operator==(const RelayInfo&) const = default;
};

struct NetworkStatus {
    bool enabled = false;
    std::uint16_t port = 0;
    bool listening = false;
    std::optional<std::string> error{};
    std::string public_key{};
    std::string hostname{};
    std::vector<std::string> addresses{};
    std::vector<NetworkAddress> interfaces{};
    std::vector<std::string> networks{};
    std::vector<DeviceInfo> devices{};
    std::vector<std::string> connected{};
    std::vector<DeviceLink> links{};
    std::vector<DeviceInfo> account_devices{};
    std::vector<PendingDevice> pending_devices{};
    std::optional<RelayInfo> relay{};

    static constexpr std::string_view record_name = "NetworkStatus";
    static constexpr auto fields() {
        return std::tuple{schema::required("enabled", &NetworkStatus::enabled),
                          schema::required("port", &NetworkStatus::port),
                          schema::required("listening", &NetworkStatus::listening),
                          schema::optional("error", &NetworkStatus::error),
                          schema::required("public_key", &NetworkStatus::public_key),
                          schema::required("hostname", &NetworkStatus::hostname),
                          schema::defaulted("addresses", &NetworkStatus::addresses),
                          schema::defaulted("interfaces", &NetworkStatus::interfaces),
                          schema::defaulted("networks", &NetworkStatus::networks),
                          schema::required("devices", &NetworkStatus::devices),
                          schema::defaulted("connected", &NetworkStatus::connected),
                          schema::defaulted("links", &NetworkStatus::links),
                          schema::defaulted("account_devices", &NetworkStatus::account_devices),
                          schema::defaulted("pending_devices", &NetworkStatus::pending_devices),
                          schema::optional("relay", &NetworkStatus::relay)};
    }
    bool operator==(const NetworkStatus&) const = default;
};

// The first message of a device's handshake.
struct DeviceHello {
    std::string name{};
    std::optional<std::string> offer{};

    static constexpr std::string_view record_name = "DeviceHello";
    static constexpr auto fields() {
        return std::tuple{schema::defaulted("name", &DeviceHello::name, bounds::name),
                          schema::optional("offer", &DeviceHello::offer, bounds::id)};
    }
    bool operator==(const DeviceHello&) const = default;

    static Decoded<DeviceHello> deserialize(std::string_view text);
};
static_assert(schema::all_bounded<DeviceHello>(), "every member of a device's hello declares its bound");

}  // namespace protocol
