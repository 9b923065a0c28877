#pragma once

// The daemon's side of a machine link's handshake: the first line, Noise as responder with
// the daemon's static key, who the caller is, and the welcome.

#include "link/frames.h"
#include "base/error.h"
#include "server/core/stream.h"
#include "server/network/network_state.h"

#include <optional>
#include <string>
#include <variant>

namespace server::network {

struct RenameDevice {
    std::string device;
    std::string name;
};

struct StorePairing {
    std::string offer;
    std::string device;
    std::string name;
    machine_link::Key public_key;
};

// What the first good frame from the caller commits.
using PendingChange = std::variant<std::monostate, RenameDevice, StorePairing>;

struct HandshakeOutcome {
    std::optional<std::string> device;  // absent while a pairing is not stored
    std::string device_name;
    PendingChange change;
    machine_link::CipherPair ciphers;
    machine_link::FrameReader frames;  // holds whatever came after message 1
};

struct HandshakePlace;

// Reads from `reader` in pieces; only the link reads it, so nothing read ahead is lost. The
// place is marked once the caller's first handshake message came.
runtime::Task<base::Result<HandshakeOutcome>> run_handshake(ByteReader& reader, ByteWriter& writer,
                                                            NetworkState& network, HandshakePlace& place);

// The display name a device gives in its hello: no control or invisible characters, white
// space as single spaces, at most 64 characters; none when nothing is left.
std::optional<std::string> clean_device_name(std::string_view name);

}  // namespace server::network
