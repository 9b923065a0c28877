#pragma once

// One machine link from its registration to its end: the handshake under a deadline, the
// commit of a pairing or rename on the first good frame, and the streams, each served by the
// daemon's ordinary connection handler.

#include "server/network/shared.h"

#include <memory>
#include <optional>
#include <string>

namespace server::network {

// Streams one link may have open at once; further opens are answered with a close.
inline constexpr std::size_t max_streams_per_link = 256;

// Links one device may have open at once; a further one takes the place of its oldest.
inline constexpr std::size_t max_links_per_device = 8;

// Records the link under a new number and starts its task (Part of the open links from the
// start, so that a task ending at once finds its entry). `address` is the local address of a
// direct link, `peer` the address it comes from; both none through the relay.
void register_link(std::shared_ptr<Shared> state, std::unique_ptr<ByteReader> reader,
                   std::unique_ptr<ByteWriter> writer, std::optional<std::string> address,
                   std::optional<std::string> peer);

}  // namespace server::network
