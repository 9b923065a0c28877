#include "server/control_handlers.h"

#include "server/network/network_state.h"

namespace server {

using runtime::Task;
using Event = protocol::ControlEvent;

namespace {

Task<void> write_status(ControlConnection& connection) {
    const Event status{Event::Network{network::build_status(connection.state->network)}};
    co_await connection.write(status);
}

}  // namespace

Task<void> handle_network_status(ControlConnection& connection) { return write_status(connection); }

Task<void> handle_network_enable(ControlConnection& connection, Request::NetworkEnable& request) {
    network::set_network(connection.state->network, request.enabled, request.port, request.networks);
    co_await write_status(connection);
}

}  // namespace server
