#pragma once

// The messages the back end sends over the daemon's WebSocket link.

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "server/protocol/bounds.h"
#include "server/protocol/codec.h"

namespace protocol {

struct IncomingDevice {
    std::string id{};
    std::string name{};
    std::string public_key{};
    std::optional<std::string> platform{};

    static constexpr std::string_view record_name = "IncomingDevice";
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &IncomingDevice::id, bounds::id),
                          schema::required("name", &IncomingDevice::name, bounds::name),
                          schema::required("public_key", &IncomingDevice::public_key, bounds::id),
                          schema::optional("platform", &IncomingDevice::platform, bounds::word)};
    }
    bool operator==(const IncomingDevice&) const = default;
};

// The alternatives of `Incoming`, complete before the variant that holds them.
namespace incoming {

struct Devices {  // the account's devices
    std::vector<IncomingDevice> devices{};
    static constexpr auto fields() {
        return std::tuple{schema::required("devices", &Devices::devices, bounds::account_devices)};
    }
    bool operator==(const Devices&) const = default;
};
struct Open {  // open a relay connection at this address
    std::string url{};
    static constexpr auto fields() { return std::tuple{schema::required("url", &Open::url, bounds::path)}; }
    bool operator==(const Open&) const = default;
};
struct Pong {
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const Pong&) const = default;
};
struct Other {  // a message of a kind this daemon does not know
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const Other&) const = default;
};

}  // namespace incoming

struct Incoming {
    using Devices = incoming::Devices;
    using Open = incoming::Open;
    using Pong = incoming::Pong;
    using Other = incoming::Other;

    using Value = std::variant<Devices, Open, Pong, Other>;
    Value value;

    static constexpr std::string_view enum_name = "Incoming";
    static constexpr std::string_view tag_member = "type";
    // Any other tag string is `Other`; a tag that is no string is refused.
    static constexpr std::array<std::string_view, 3> tags = {"devices", "open", "pong"};
    static constexpr bool catch_all = true;

    static Decoded<Incoming> deserialize(std::string_view text);
    bool operator==(const Incoming&) const = default;
};
static_assert(schema::all_bounded<Incoming>(), "every member of a message declares its bound");

}  // namespace protocol
