/*
 * Handles the requests that change how devices reach the server: listeners, pairing, device
 * approval, the relay and phone settings. Each handler passes its values to the `network`
 * functions on the shared network state. Changes to the listeners, the relay or a revoked device
 * are followed by a fresh status written to the same connection, so the status must be built after
 * the change. Approving or denying a device instead sends the new pending list through the
 * server's event channel.
 */
#include "server/control/control_handlers.h"

#include "server/core/log.h"
#include "server/network/listeners.h"
#include "server/network/network_state.h"
#include "server/network/pairing.h"
#include "server/runtime/runtime.h"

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
    // The settings are stored first, since the listeners are then applied from shared state and
    // not from the request.
    network::set_network(connection.state->network, request.enabled, request.port, request.networks);
    auto shared = shared_part(connection.state, &ServerState::network_shared);
    auto apply = [shared] { network::apply_listeners(shared); };
    // Awaited, so the status below is built after the listeners were applied.
    co_await runtime::blocking(std::move(apply));
    co_await write_status(connection);
}

Task<void> handle_pairing_offer(ControlConnection& connection, Request::PairingOffer& request) {
    // A rejected offer is only logged, and no event is written for it.
    if (auto offered = network::offer_pairing(connection.state->network, request.id, request.secret, request.seconds);
        !offered) {
        log::warn(log::network, "配对密钥不对", {{"err", offered.error().text()}});
    }
    co_return;
}

Task<void> handle_pairing_cancel(ControlConnection& connection, Request::PairingCancel& request) {
    network::cancel_pairing(connection.state->network, request.id);
    co_return;
}

Task<void> handle_device_revoke(ControlConnection& connection, Request::DeviceRevoke& request) {
    network::revoke_device(connection.state->network, request.device);
    co_await write_status(connection);
}

namespace {

// Call it after the change, because the list is read at the moment of sending.
void announce_pending(ServerState& state, std::string_view message) {
    log::info(log::network, message);
    Event pending{Event::DevicesPending{network::pending_devices(state.network)}};
    state.events.send(std::move(pending));
}

}  // namespace

Task<void> handle_device_approve(ControlConnection& connection, Request::DeviceApprove& request) {
    // A false result means no log line and no event.
    if (network::approve_device(connection.state->network, request.public_key)) {
        announce_pending(*connection.state, "批准了账号里的一台设备");
    }
    co_return;
}

Task<void> handle_device_deny(ControlConnection& connection, Request::DeviceDeny& request) {
    if (network::deny_device(connection.state->network, request.public_key)) {
        announce_pending(*connection.state, "拒绝了账号里的一台设备");
    }
    co_return;
}

namespace {

// Shared by configure and disable; an empty `relay` stands for disabling it.
Task<void> change_relay(ControlConnection& connection, std::optional<protocol::RelayConfig> relay) {
    auto& network = connection.state->network;
    // The order matters: the setting is stored before the notification, so whoever wakes finds the
    // new value. `set_relay` runs even when `network.relay` is null, and only the notification is
    // skipped then.
    if (network::set_relay(network, relay) && network.relay) network.relay->changed.notify();
    co_await write_status(connection);
}

}  // namespace

Task<void> handle_relay_configure(ControlConnection& connection, Request::RelayConfigure& request) {
    // The config is copied into the other coroutine's parameter, so nothing there refers to this
    // request.
    return change_relay(connection, protocol::RelayConfig{request.url, request.token});
}

Task<void> handle_relay_disable(ControlConnection& connection) { return change_relay(connection, std::nullopt); }

Task<void> handle_phone_settings(ControlConnection& connection, Request::PhoneSettings& request) {
    network::set_phone_settings(connection.state->network, request.name, request.keep_size);
    co_return;
}

}  // namespace server
