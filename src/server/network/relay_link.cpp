/*
 * Keeps a WebSocket to the back end open while a relay setting is stored. run makes one attempt
 * after another; within an attempt, run_backend_link says hello, forwards notifications, announces
 * address changes, sends pings and acts on incoming messages in a single wait loop. A device list
 * goes to take_devices, and an order to open a connection starts a separate task that joins a
 * relay socket to a machine link through two byte pipes. The status shown to the rest of the
 * program lives in the network state and is written under its lock.
 */
#include "server/network/relay_link.h"

#include "server/core/descriptor_room.h"
#include "server/core/log.h"
#include "server/network/byte_pipe.h"
#include "server/network/link_connection.h"
#include "server/network/pairing.h"
#include "server/network/relay_messages.h"
#include "server/network/shared.h"
#include "server/protocol/incoming.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

namespace server::relay {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using network::WebSocket;
using network::WebSocketMessage;
using runtime::Task;

constexpr std::string_view relay_target = "tolvad::server::relay";
// Handed to connect_websocket for both the back end and the relay.
constexpr auto connect_limit = std::chrono::seconds(15);
// Pings the back end leaves unanswered before the link counts as dead.
constexpr int silent_pings = 2;

// Returns a copy, so the lock is released before the caller suspends. A config that cannot be
// loaded looks like no relay setting, and run then waits for a change.
std::optional<protocol::RelayConfig> relay_config(network::NetworkState& state) {
    network::Lock lock(state.mutex);
    auto config = network::load_config(state);
    if (!config) return std::nullopt;
    return (*config)->relay;
}

void set_relay_state(network::NetworkState& state, bool connected, std::optional<std::string> error) {
    network::Lock lock(state.mutex);
    state.relay_connected = connected;
    state.relay_error = std::move(error);
}

// The port is announced only while the network is enabled; otherwise hello_text writes it as null.
std::string hello_message(network::Shared& state) {
    const auto status = network::build_status(state.network);
    std::optional<std::uint16_t> port;
    if (status.enabled) port = status.port;
    return hello_text(status.addresses, port);
}

std::uint64_t announced_version(network::NetworkState& state) {
    network::Lock lock(state.mutex);
    return state.announced_version;
}

// Stores the list, then sends one event for each newly added device. The pending list follows
// every time, even when nothing was added, so listeners get the full current set after each
// update.
void take_devices(network::Shared& state, const std::vector<protocol::IncomingDevice>& devices) {
    log::info(relay_target, "账号里的手机", {{"count", devices.size()}});
    for (auto& added : network::set_account_devices(state.network, devices)) {
        log::info(relay_target, "账号里新登录了一台设备", {{"device", added.device.id}, {"pending", added.pending}});
        protocol::ControlEvent event{
            protocol::ControlEvent::AccountDeviceAdded{added.device, added.platform, added.pending}};
        state.events.send(std::move(event));
    }
    protocol::ControlEvent pending{protocol::ControlEvent::DevicesPending{network::pending_devices(state.network)}};
    state.events.send(std::move(pending));
}

// Moves the socket's messages into a queue, so the link can wait for them beside its timer.
Task<void> read_messages(std::shared_ptr<WebSocket> socket, runtime::Sender<WebSocketMessage> messages) {
    for (;;) {
        auto message = co_await socket->receive();
        // Decided before the message is moved away. A closing or error message is still passed on,
        // so the link loop learns how the socket ended; after that the reader stops.
        const bool last =
            message.kind != WebSocketMessage::Kind::text && message.kind != WebSocketMessage::Kind::binary;
        const bool taken = co_await messages.send(std::move(message));
        if (!taken || last) co_return;
    }
}

// How a link ended, for run: outcome carries the error to show, and served decides whether the
// back-off starts over.
struct Attempt {
    base::Result<> outcome;
    bool served = false;  // the back end answered at least once
};

// One connection to the back end, from connecting to its end.
Task<Attempt> run_backend_link(std::shared_ptr<network::Shared> state, protocol::RelayConfig setting) {
    Attempt attempt;
    // A setting whose URL has no http or https scheme fails here without a connection, and run
    // retries it with back-off like other failures.
    auto url = backend_socket_url(setting.url, "machine");
    if (!url) co_return Attempt{base::fail(url.error()), false};
    auto& control = *state->network.relay;
    network::WebSocketRequest request{
        *url, {{"authorization", "Bearer " + setting.token}}, control.roots, connect_limit, "连后端超时"};
    auto opened = co_await network::connect_websocket(std::move(request));
    if (!opened) co_return Attempt{base::fail(opened.error()), false};
    std::shared_ptr<WebSocket> socket = std::move(*opened);
    log::info(relay_target, "连上后端了", {{"url", setting.url}});
    set_relay_state(state->network, true, std::nullopt);

    // Changes of the addresses from here on call for a new hello.
    auto addresses_seen = announced_version(state->network);
    // Built after the version was read: an address change in between costs one repeated hello
    // instead of going unnoticed.
    const std::string hello = hello_message(*state);
    if (auto sent = co_await socket->send_text(hello); !sent) co_return Attempt{base::fail(sent.error()), false};

    auto executor = co_await asio::this_coro::executor;
    auto notifications = state->notifications.channel.subscribe(executor);
    auto messages = runtime::bounded_channel<WebSocketMessage>(executor, 16);
    // Reads on the socket's own strand and feeds a queue of 16 messages; when the queue is full,
    // the reader waits and takes no more from the socket.
    auto reading = runtime::spawn(socket->strand(), read_messages(socket, std::move(messages.sender)));
    // Stops the reader on every way out of this coroutine, including cancellation when the relay
    // setting changes. Declared after reading, so it is destroyed while the handle it refers to
    // still exists.
    struct StopReading {
        runtime::TaskHandle& task;
        ~StopReading() { task.abort(); }
    } stop_reading{reading};

    const auto period = control.timing.ping_period;
    auto last_heard = std::chrono::steady_clock::now();
    // The timer keeps its expiry across rounds of the loop, so steady traffic does not put off the
    // next ping; only the ping branch sets it again.
    asio::steady_timer ping(executor, period);
    for (;;) {
        // The first wait to finish wins and the others are cancelled. The index follows the order
        // written here: 0 message, 1 notification, 2 addresses, 3 ping. Reordering the operands
        // means renumbering the branches below.
        auto next = co_await (messages.receiver.receive() || notifications.receive() ||
                              control.addresses_changed.wait() || ping.async_wait(runtime::use_awaitable));
        if (next.index() == 1) {
            auto& received = std::get<1>(next);
            // A closed notification channel ends the link without an error, so run records none.
            if (received.kind == runtime::Received<hooks::AgentNotification>::Kind::closed)
                co_return Attempt{base::Result<>{}, attempt.served};
            if (received.kind != runtime::Received<hooks::AgentNotification>::Kind::value) continue;  // fell behind
            auto event = notification_payload(*received.value);
            // The payload has no type of its own; the back end's messages are told apart by this
            // member.
            event["type"] = "event";
            std::string text;
            // dump throws on strings that are not valid UTF-8. Catching it turns that into a
            // failed attempt instead of an exception leaving the coroutine.
            try {
                text = event.dump();
            } catch (const nlohmann::json::exception& error) {
                co_return Attempt{base::fail(error.what()), attempt.served};
            }
            if (auto sent = co_await socket->send_text(text); !sent)
                co_return Attempt{base::fail(sent.error()), attempt.served};
            continue;
        }
        if (next.index() == 2) {
            const auto version = announced_version(state->network);
            // The version tells real changes from wake-ups for addresses that the last hello
            // already covered.
            if (version == addresses_seen) continue;
            addresses_seen = version;
            const std::string again = hello_message(*state);
            if (auto sent = co_await socket->send_text(again); !sent)
                co_return Attempt{base::fail(sent.error()), attempt.served};
            continue;
        }
        if (next.index() == 3) {
            // Mended: a back end that stays silent past its pings is gone, even if the socket is not.
            if (std::chrono::steady_clock::now() - last_heard > silent_pings * period) {
                // With the default period of 30 seconds the limit is 60 seconds without a text
                // message, checked only when the ping timer fires.
                co_return Attempt{base::fail("后端太久没有回音"), attempt.served};
            }
            const std::string_view ping_text = ping_message;
            if (auto sent = co_await socket->send_text(ping_text); !sent) {
                co_return Attempt{base::fail(sent.error()), attempt.served};
            }
            ping.expires_after(period);
            continue;
        }
        auto& message = std::get<0>(next);
        // The reader's queue has ended, which is treated like an orderly close.
        if (!message) co_return Attempt{base::Result<>{}, attempt.served};
        switch (message->kind) {
        case WebSocketMessage::Kind::closed:
        case WebSocketMessage::Kind::end: co_return Attempt{base::Result<>{}, attempt.served};
        case WebSocketMessage::Kind::error: co_return Attempt{base::fail(message->data), attempt.served};
        case WebSocketMessage::Kind::binary: break;
        case WebSocketMessage::Kind::text: {
            // Set before parsing, so a text message that cannot be understood still proves that
            // the back end is alive and counts as served.
            last_heard = std::chrono::steady_clock::now();
            attempt.served = true;
            auto incoming = protocol::Incoming::deserialize(message->data);
            if (!incoming) break;
            if (auto* devices = std::get_if<protocol::Incoming::Devices>(&incoming->value)) {
                take_devices(*state, devices->devices);
            } else if (auto* open = std::get_if<protocol::Incoming::Open>(&incoming->value)) {
                // Runs as its own task, so a slow connection to the relay does not hold up this
                // loop. It uses the state's executor and does not depend on this link staying
                // open.
                runtime::spawn(state->executor, open_data_connection(setting.url, open->url, state));
            }
            break;
        }
        }
    }
}

// Carries bytes from the machine link to the relay. The end of the pipe, a read error or a failed
// send closes the socket, which also lets the pump in the other direction finish.
Task<void> pump_to_relay(std::unique_ptr<ByteReader> from_link, std::shared_ptr<WebSocket> socket) {
    std::vector<char> buffer(65536);
    for (;;) {
        auto read = co_await from_link->read_some(buffer);
        if (read.error || read.count == 0) break;
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(buffer.data()), read.count);
        auto sent = co_await socket->send_binary(bytes);
        if (!sent) break;
    }
    co_await socket->close();
}

// Carries binary messages from the relay into the machine link and skips text. Any other kind, or
// a failed write, ends the loop, and the shutdown then marks the end of the stream for the link's
// reader.
Task<void> pump_into_link(std::shared_ptr<WebSocket> socket, std::unique_ptr<ByteWriter> into_link) {
    for (;;) {
        auto message = co_await socket->receive();
        if (message.kind == WebSocketMessage::Kind::text) continue;
        if (message.kind != WebSocketMessage::Kind::binary) break;
        const bool written = co_await into_link->write_all(message.data);
        if (!written) break;
    }
    into_link->shutdown();
}

// Opens one relay connection and hands it to the link code as if it were a local stream. Each
// failure is logged and ends only this connection.
Task<void> connect_data(std::string backend_url, std::string relay_url, std::shared_ptr<network::Shared> state) {
    // Checked before connecting, so no socket is opened when descriptors are running out.
    if (!room_for_outside(1)) {
        log::debug(relay_target, "描述符快用完了，中继的数据连接不开");
        co_return;
    }
    // The relay's address comes in a message from the back end, so its scheme and length are
    // checked against the stored setting first.
    auto checked = check_relay_url(backend_url, relay_url);
    if (!checked) {
        log::info(relay_target, "中继的数据连接开不了", {{"err", checked.error().text()}});
        co_return;
    }
    network::WebSocketRequest request{*checked, {}, state->network.relay->roots, connect_limit, "连中继超时"};
    auto opened = co_await network::connect_websocket(std::move(request));
    if (!opened) {
        log::info(relay_target, "中继的数据连接开不了", {{"err", opened.error().text()}});
        co_return;
    }
    std::shared_ptr<WebSocket> socket = std::move(*opened);
    auto executor = socket->strand();
    // Named from the link's side: inbound carries relay data to the link, outbound carries the
    // link's data to the relay. Each pump owns one end and register_link takes the other two.
    auto inbound = network::make_byte_pipe(executor, network::pipe_capacity, state->output_budget);
    auto outbound = network::make_byte_pipe(executor, network::pipe_capacity, state->output_budget);
    // Both pumps run on the socket's strand, so their use of the shared socket does not overlap in
    // threads.
    runtime::spawn(executor, pump_to_relay(std::move(outbound.reader), socket));
    runtime::spawn(executor, pump_into_link(socket, std::move(inbound.writer)));
    network::register_link(state, std::move(inbound.reader), std::move(outbound.writer), std::nullopt, std::nullopt);
}

}  // namespace

Task<void> open_data_connection(std::string backend_url, std::string relay_url,
                                std::shared_ptr<network::Shared> state) {
    co_await connect_data(std::move(backend_url), std::move(relay_url), std::move(state));
}

Task<void> run(std::shared_ptr<network::Shared> state) {
    auto& control = *state->network.relay;
    std::uint32_t attempts = 0;
    for (;;) {
        auto setting = relay_config(state->network);
        if (!setting) {
            co_await control.changed.wait();
            attempts = 0;
            continue;
        }
        // A changed setting cancels the running attempt, and the next round reads the new one. The
        // status needs no update here because set_relay has already reset it.
        auto raced = co_await (run_backend_link(state, *setting) || control.changed.wait());
        if (raced.index() == 1) {
            attempts = 0;
            continue;
        }
        auto& attempt = std::get<0>(raced);
        if (!attempt.outcome) {
            const auto text = attempt.outcome.error().text();
            log::info(relay_target, "后端的连接断了", {{"error", text}});
            set_relay_state(state->network, false, text);
        } else {
            // A link that ended without an error clears any older error text.
            set_relay_state(state->network, false, std::nullopt);
        }
        // Mended: a link that the back end served starts the back-off over.
        if (attempt.served) attempts = 0;
        // The table gives a count of seconds, which is multiplied by step so that a shorter step
        // scales every wait. Failures in a row wait 1, 2, 5, 10, 30 and then 60 steps; a served
        // link starts again at 1.
        const auto delay = backoff_delay(attempts).count() * control.timing.step;
        ++attempts;
        asio::steady_timer wait(co_await asio::this_coro::executor, delay);
        // A new setting cuts the wait short and starts the back-off over.
        auto slept = co_await (wait.async_wait(runtime::use_awaitable) || control.changed.wait());
        if (slept.index() == 1) attempts = 0;
    }
}

}  // namespace server::relay
