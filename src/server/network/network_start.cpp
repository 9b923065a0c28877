#include "server/network/network_start.h"

#include "server/network/listeners.h"
#include "server/network/relay_link.h"

namespace server::network {

runtime::Task<void> start(std::shared_ptr<Shared> state) {
    if (!state->network.relay) state->network.relay = std::make_unique<relay::RelayControl>(state->executor);
    // (GCC 12 destroys temporaries of a co_await expression twice: name them first.)
    auto apply = [state] { apply_listeners(state); };
    co_await runtime::blocking(std::move(apply));
    runtime::spawn(state->executor, watch_addresses(state));
    runtime::spawn(state->executor, relay::run(state));
}

}  // namespace server::network
