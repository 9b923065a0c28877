/*
 * Keeps the set of TCP listeners equal to what the settings and the machine's addresses call for,
 * and hands accepted sockets to register_link. One pass compares the wanted addresses with the
 * running listeners, stops the surplus, binds the new ones and announces the result; a watcher
 * repeats the pass when addresses change or after a failure. Each listener is a task stored by
 * address in the network state. A pass holds the apply mutex throughout, but the network lock only
 * before and after binding.
 */
#include "server/network/listeners.h"

#include "server/core/descriptor_room.h"
#include "server/core/log.h"
#include "server/network/link_connection.h"
#include "server/network/relay_link.h"

#include <fmt/ranges.h>

#include <algorithm>

namespace server::network {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using runtime::Task;

constexpr auto watch_period = std::chrono::seconds(3);

// Owns its acceptor and has no exit of its own: it runs until its task is aborted. An accept error
// is a value here, thanks to as_tuple, and does not end the loop.
Task<void> accept_loop(std::shared_ptr<Shared> state, tcp::acceptor acceptor) {
    for (;;) {
        auto [error, socket] = co_await acceptor.async_accept(asio::as_tuple(runtime::use_awaitable));
        if (error) {
            log::warn(log::network, "接不了手机的连接", {{"err", error.message()}});
            // Without the pause, an error that lasts, such as having no free descriptors, would
            // spin this loop.
            co_await runtime::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        boost::system::error_code ignored;
        const auto remote = socket.remote_endpoint(ignored);
        // Skipping the rest of the round closes the socket, since it is destroyed at the end of
        // the iteration.
        if (!room_for_outside(1)) {
            log::debug(log::network, "描述符快用完了，手机的连接不接", {{"address", remote.address().to_string()}});
            continue;
        }
        socket.set_option(tcp::no_delay(true), ignored);
        log::debug(log::network, "手机连进来了", {{"address", remote.address().to_string()}});
        std::optional<std::string> local;
        // Read before split_socket takes the socket. apply_listeners compares this address with
        // its targets to decide which links to end; it stays none if the lookup fails.
        if (auto endpoint = socket.local_endpoint(ignored); !ignored) local = endpoint.address().to_string();
        auto [reader, writer] = split_socket(std::move(socket));
        register_link(state, std::move(reader), std::move(writer), std::move(local), remote.address().to_string());
    }
}

// Takes numeric addresses only, so no name lookup happens. Returns the first endpoint that passes
// all four steps; each step runs only while `error` is clear, and a failed acceptor closes as it
// leaves the loop body. The error returned is that of the last endpoint tried.
base::Result<tcp::acceptor> bind(const runtime::Executor& executor, const std::string& address, std::uint16_t port) {
    boost::system::error_code error;
    tcp::resolver resolver(executor);
    auto endpoints = resolver.resolve(address, std::to_string(port), tcp::resolver::numeric_host, error);
    if (error || endpoints.empty()) return base::fail("could not resolve to any address");
    std::string last_error;
    for (const auto& entry : endpoints) {
        tcp::acceptor acceptor(executor);
        acceptor.open(entry.endpoint().protocol(), error);
        if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) acceptor.bind(entry.endpoint(), error);
        if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (!error) return acceptor;
        last_error = error.message();
    }
    return base::fail(last_error);
}

// Records what the listeners offer now (`targets` without the loopback address that ends
// it); the "addresses" event to send when that changed while the link is on. The caller
// holds the lock.
std::optional<protocol::ControlEvent> announce(NetworkState& network, bool enabled, std::vector<std::string> targets,
                                               std::uint16_t port) {
    std::optional<protocol::ControlEvent::Addresses> now;
    if (enabled) {
        targets.pop_back();
        now = protocol::ControlEvent::Addresses{std::move(targets), port};
    }
    if (now == network.announced) return std::nullopt;
    network.announced = now;
    // Switching off also counts as a change: the version goes up and the relay is woken, but no
    // event is returned.
    ++network.announced_version;
    if (network.relay) network.relay->addresses_changed.notify();
    if (!now) return std::nullopt;
    return protocol::ControlEvent{*now};
}

}  // namespace

void apply_listeners(const std::shared_ptr<Shared>& state) {
    auto& network = state->network;
    // Taken before the network lock and kept for the whole pass, so two passes cannot both try to
    // start the same address.
    std::lock_guard apply(network.apply_mutex);
    const auto entries = list_addresses();

    std::vector<std::string> targets;
    std::vector<std::string> to_start;
    std::uint16_t port = 0;
    bool enabled = false;
    {
        Lock lock(network.mutex);
        auto config = load_config(network);
        if (!config) return;
        auto& settings = **config;
        // Applies only while no choice is stored; an empty list is a choice. The list is sorted by
        // kind, so with both a "lan" and a "tailscale" address the latter is chosen. Saving it
        // keeps the default from shifting when addresses change later.
        if (settings.enabled && !settings.networks && !entries.empty()) {
            settings.networks = std::vector<std::string>{entries.front().kind};
            log::info(log::network, "手机直连默认走这个网络", {{"networks", fmt::format("{}", *settings.networks)}});
            if (auto saved = protocol::save_config(network.config_path.string(), settings); !saved) {
                log::warn(log::network, "存不了 network.json", {{"err", saved.error().text()}});
            }
        }
        const auto networks = effective_networks(settings.networks, entries);
        enabled = settings.enabled;
        // When disabled, `targets` stays empty, so the steps below stop every listener and end
        // every link that has a local address.
        if (enabled) {
            for (const auto& entry : entries) {
                const bool offered = std::any_of(networks.begin(), networks.end(), [&](const std::string& n) {
                    return n == entry.kind || n == "if:" + entry.interface;
                });
                if (offered) targets.push_back(entry.address);
            }
            targets.push_back("127.0.0.1");
        }
        port = settings.port;
        // Listeners are keyed by address alone, so a new port would go unnoticed in the comparison
        // below; all of them are dropped and started afresh.
        if (port != network.listening_port) {
            for (auto& [address, task] : network.listeners) task.abort();
            network.listeners.clear();
            network.listening_port = port;
        }
        for (auto it = network.listeners.begin(); it != network.listeners.end();) {
            if (std::find(targets.begin(), targets.end(), it->first) == targets.end()) {
                log::info(log::network, "不在这个地址上听了", {{"address", it->first}});
                it->second.abort();
                it = network.listeners.erase(it);
            } else {
                ++it;
            }
        }
        // Links through the relay have no address and are left alone.
        end_links(network, [&](const OpenLink& link) {
            return link.address && std::find(targets.begin(), targets.end(), *link.address) == targets.end();
        });
        for (const auto& address : targets) {
            // An address that failed to bind in an earlier pass is not in `listeners`, so it is
            // picked again here; this is how a retry works.
            if (!network.listeners.contains(address)) to_start.push_back(address);
        }
    }

    std::map<std::string, runtime::TaskHandle> started;
    std::vector<std::string> failures;
    // Binding runs without the network lock. One failed address does not stop the others; the
    // failures are joined into one text.
    for (const auto& address : to_start) {
        auto acceptor = bind(state->executor, address, port);
        if (!acceptor) {
            failures.push_back(address + ": " + acceptor.error().text());
            continue;
        }
        log::info(log::network, "开始听手机的连接", {{"address", address}, {"port", port}});
        started.emplace(address, runtime::spawn(state->executor, accept_loop(state, std::move(*acceptor))));
    }
    std::optional<std::string> error;
    if (!failures.empty()) error = fmt::format("{}", fmt::join(failures, "; "));

    std::optional<protocol::ControlEvent> announcement;
    {
        Lock lock(network.mutex);
        network.listeners.merge(started);
        network.listening = !network.listeners.empty();
        // Logs only when the text differs from the last one, so a failure retried every few
        // seconds is not logged each time.
        if (error && error != network.listener_error) {
            log::warn(log::network, "听不了手机的连接", {{"port", port}, {"error", *error}});
        }
        // A pass without failures clears the error, which also stops the retries of
        // watch_addresses.
        network.listener_error = error;
        announcement = announce(network, enabled, targets, port);
    }
    // Sent after the network lock is released.
    if (announcement) state->events.send(std::move(*announcement));
}

Task<void> watch_addresses(std::shared_ptr<Shared> state) {
    auto last = list_addresses();
    for (;;) {
        co_await runtime::sleep_for(watch_period);
        auto current = list_addresses();
        bool retry = false;
        {
            Lock lock(state->network.mutex);
            // The loaded settings are checked as well, so an error left over while the link is
            // disabled causes no retry.
            retry = state->network.listener_error && state->network.config && state->network.config->enabled;
        }
        if (current != last || retry) {
            last = std::move(current);
            // apply_listeners takes locks and does file work, so it goes through
            // runtime::blocking. The closure is named first for the same reason as in start().
            auto apply = [state] { apply_listeners(state); };
            co_await runtime::blocking(std::move(apply));
        }
    }
}

}  // namespace server::network
