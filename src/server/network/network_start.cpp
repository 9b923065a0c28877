#include "server/network/network_start.h"

#include "server/log.h"
#include "server/network/network_state.h"
#include "server/state.h"

#include <fmt/ranges.h>

namespace server::network {

// Shown as the status's error while the direct link is switched on.
constexpr std::string_view no_listener = "这个版本还没有手机直连";

runtime::Task<void> start(std::shared_ptr<ServerState> state) {
    const auto addresses = list_addresses();
    auto& network = state->network;
    Lock lock(network.mutex);
    auto config = load_config(network);
    if (!config) co_return;
    auto& settings = **config;
    if (settings.enabled && !settings.networks) {
        settings.networks = effective_networks(std::nullopt, addresses);
        log::info(log::network, "手机直连默认走这个网络", {{"networks", fmt::format("{}", *settings.networks)}});
        if (auto saved = protocol::save_config(network.config_path.string(), settings); !saved)
            log::warn(log::network, "存不了 network.json", {{"err", saved.error().text()}});
    }
    network.listening = false;
    if (settings.enabled) network.listener_error = std::string(no_listener);
}

}  // namespace server::network
