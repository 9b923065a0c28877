#pragma once

// The daemon's server state in this process, in a temporary directory, for tests of the
// network side that reach into it.

#include "base/base64.h"
#include "link/noise.h"
#include "server/network/link_connection.h"
#include "server/network/network_state.h"
#include "server/daemon/state.h"
#include "server/tests/daemon_process.h"

#include <memory>
#include <string>

namespace server::test_support {

struct InProcessState {
    runtime::Runtime runtime{4, 2};
    tolvad_test::TempDir dir;
    runtime::Channel<UpgradeRequest> upgrades = runtime::unbounded_channel<UpgradeRequest>(runtime.executor());
    std::shared_ptr<ServerState> state =
        std::make_shared<ServerState>(runtime.executor(), dir.path(), "hooks.sock", std::nullopt, upgrades.sender);
};

// Hands every connection of `acceptor` to a link task, as a listener does.
inline runtime::Task<void> accept_links(std::shared_ptr<ServerState> state, boost::asio::ip::tcp::acceptor& acceptor) {
    for (;;) {
        auto socket = co_await acceptor.async_accept(runtime::use_awaitable);
        const auto peer = socket.remote_endpoint().address().to_string();
        auto [reader, writer] = split_socket(std::move(socket));
        network::register_link(shared_part(state, &ServerState::network_shared), std::move(reader), std::move(writer),
                               "127.0.0.1", peer);
    }
}

// The daemon's static public key, as an initiator needs it.
inline machine_link::Bytes public_key_of(ServerState& state) {
    const auto key = base::base64_decode(network::build_status(state.network).public_key).value_or("");
    return machine_link::Bytes(key.begin(), key.end());
}

// 32 bytes of `fill` in standard Base64.
inline std::string key_text(std::uint8_t fill) {
    std::vector<unsigned char> bytes(32, fill);
    return base::base64_encode(bytes);
}

}  // namespace server::test_support
