#pragma once

// "network.json": the settings of the daemon's network side.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "server/protocol/codec.h"

namespace protocol {

inline constexpr std::uint16_t kDefaultNetworkPort = 47390;

// A paired phone or Mac, or a device of the account.
struct Device {
    std::string id{};
    std::string name{};
    std::string public_key{};
    std::uint64_t paired_at = 0;  // seconds since 1970
    std::optional<std::uint64_t> last_seen{};
    std::optional<std::string> platform{};

    static constexpr std::string_view record_name = "Device";
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &Device::id),
                          schema::required("name", &Device::name),
                          schema::required("public_key", &Device::public_key),
                          schema::required("paired_at", &Device::paired_at),
                          schema::optional("last_seen", &Device::last_seen).written_null(),
                          schema::optional("platform", &Device::platform)};
    }
    bool operator==(const Device&) const = default;
};

struct RelayConfig {
    std::string url{};
    std::string token{};  // a secret: never logged

    static constexpr std::string_view record_name = "RelayConfig";
    static constexpr auto fields() {
        return std::tuple{schema::required("url", &RelayConfig::url), schema::required("token", &RelayConfig::token)};
    }
    bool operator==(const RelayConfig&) const = default;
};

struct Config {
    std::uint32_t version = 1;
    bool enabled = false;
    std::uint16_t port = kDefaultNetworkPort;
    std::string private_key{};  // a secret: only in this file and in memory
    std::string public_key{};
    std::vector<Device> devices{};
    std::optional<RelayConfig> relay{};
    std::vector<Device> account_devices{};
    bool account_devices_known = false;
    std::optional<std::vector<std::string>> approved_devices{};  // absent: never approved or denied
    std::vector<std::string> denied_devices{};
    std::optional<std::vector<std::string>> networks{};
    std::optional<std::string> name{};
    bool keep_phone_size = false;

    static constexpr std::string_view record_name = "Config";
    static constexpr auto fields() {
        return std::tuple{schema::required("version", &Config::version),
                          schema::defaulted("enabled", &Config::enabled),
                          schema::defaulted("port", &Config::port),
                          schema::required("private_key", &Config::private_key),
                          schema::required("public_key", &Config::public_key),
                          schema::defaulted("devices", &Config::devices),
                          schema::optional("relay", &Config::relay),
                          schema::defaulted("account_devices", &Config::account_devices),
                          schema::defaulted("account_devices_known", &Config::account_devices_known),
                          schema::optional("approved_devices", &Config::approved_devices),
                          schema::defaulted("denied_devices", &Config::denied_devices).only_if_not_empty(),
                          schema::optional("networks", &Config::networks),
                          schema::optional("name", &Config::name),
                          schema::defaulted("keep_phone_size", &Config::keep_phone_size)};
    }
    bool operator==(const Config&) const = default;

    // The file's text; errors end in " at line L column C".
    static Decoded<Config> deserialize(std::string_view text);
    // The pretty form of the file.
    std::string serialize() const;
};

// Writes `config` to "<path>.tmp" (mode 0600), flushes it to the disk and renames it over
// `path`. The first failure is returned unchanged; "network.json" is then untouched.
base::Result<> save_config(const std::string& path, const Config& config);

// The settings in `path`; none when the file does not exist. A file that does not decode
// gives "network.json 读不懂" with the decoding error as its cause.
base::Result<std::optional<Config>> read_config(const std::string& path);

}  // namespace protocol
