#pragma once

// What the network side uses of the daemon's shared state, built beside it, and the door to
// the connection roles that serve a link's streams.

#include "server/core/stream.h"
#include "server/hooks/notifications.h"
#include "server/network/network_state.h"
#include "server/protocol/control_event.h"
#include "server/runtime/broadcast.h"
#include "server/runtime/channels.h"
#include "server/runtime/output_budget.h"
#include "server/runtime/party_rooms.h"

#include <memory>
#include <string>

namespace server::network {

// Serves one stream of a link as a connection of the link's device.
class StreamServer {
public:
    // `owner` keeps the daemon's state alive while the stream is served.
    virtual void serve(const std::shared_ptr<const void>& owner, std::string origin,
                       std::unique_ptr<BufferedReader> reader, std::unique_ptr<ByteWriter> writer) = 0;

protected:
    ~StreamServer() = default;
};

struct Shared {
    const runtime::Executor executor;
    NetworkState& network;
    runtime::Broadcast<protocol::ControlEvent>& events;
    runtime::Budget& connection_buffers;  // shared by every connection's reader
    runtime::PartyRooms& buffer_rooms;    // of `connection_buffers`, each party's
    runtime::OutputBudget& output_budget;
    hooks::Notifications& notifications;
    StreamServer& streams;
};

}  // namespace server::network
