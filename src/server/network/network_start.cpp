#include "server/network/network_start.h"

#include "server/network/listeners.h"
#include "server/state.h"

namespace server::network {

runtime::Task<void> start(std::shared_ptr<ServerState> state) {
    // (GCC 12 destroys temporaries of a co_await expression twice: name them first.)
    auto apply = [state] { apply_listeners(state); };
    co_await runtime::blocking(std::move(apply));
    runtime::spawn(state->executor, watch_addresses(state));
}

}  // namespace server::network
