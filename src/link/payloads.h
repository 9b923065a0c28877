#pragma once

// The JSON payloads of the two handshake messages.

#include "base/error.h"
#include "link/noise.h"

#include <optional>
#include <string>

namespace machine_link {

// Payload of message 1: who is calling, and with which pairing offer.
struct DeviceHello {
    std::string name;  // absent counts as empty
    std::optional<std::string> offer;
};

Bytes encode_device_hello(const DeviceHello& hello);
// Strict: an object whose known members are text; a member given twice is refused.
base::Result<DeviceHello> decode_device_hello(ByteView payload);

// Payload of message 2.
struct Welcome {
    std::string device;
    std::string hostname;
    std::string name;
    bool pending = false;
};

// Compact JSON with the members in wire order; "pending" only when true.
Bytes encode_welcome(const Welcome& welcome);
// As the initiator reads it: "device" must be text, the rest is taken when it fits.
base::Result<Welcome> decode_welcome(ByteView payload);

}  // namespace machine_link
