// The back-end link and a relay data connection against a stand-in back end on loopback,
// with the daemon's server state in this process and the test authority as trusted root.

#include "link/initiator.h"
#include "server/network/listeners.h"
#include "server/network/pairing.h"
#include "server/network/relay_link.h"
#include "server/network/relay_messages.h"
#include "server/daemon/state.h"
#include "server/tests/network_in_process.h"
#include "server/tests/network_link_client.h"
#include "server/tests/network_stand_in.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

using namespace server;
using namespace std::chrono_literals;
using network::WebSocketMessage;

namespace {

struct BackEndTest : ::testing::Test, test_support::InProcessState {
    BackEndTest() {
        state->network.relay = std::make_unique<relay::RelayControl>(runtime.executor());
        state->network.relay->roots = &test_support::test_roots();
        state->network.relay->timing = {200ms, 10ms};
    }

    test_support::StandIn stand_in{runtime.executor()};
};

using test_support::key_text;
using test_support::public_key_of;

// The next message from the daemon that is not one of its pings.
runtime::Task<WebSocketMessage> next_but_pings(test_support::StandInConnection& connection) {
    for (;;) {
        auto message = co_await connection.receive();
        if (message.kind != WebSocketMessage::Kind::text || message.data != relay::ping_message) co_return message;
    }
}

// Runs an initiator over the stand-in's side of a relay data connection until it is open.
runtime::Task<bool> pair_through(test_support::StandInConnection& data, machine_link::Initiator& link) {
    for (int round = 0; round < 50 && link.state() == machine_link::Initiator::State::handshaking; ++round) {
        auto out = link.take_output();
        if (!out.empty()) {
            co_await data.send({reinterpret_cast<const char*>(out.data()), out.size()}, false);
            link.written(machine_link::Initiator::Clock::now());
        }
        auto message = co_await data.receive();
        if (message.kind != WebSocketMessage::Kind::binary) co_return false;
        link.receive({reinterpret_cast<const std::uint8_t*>(message.data.data()), message.data.size()},
                     machine_link::Initiator::Clock::now());
    }
    auto ping = link.take_output();  // the first ping commits the pairing
    co_await data.send({reinterpret_cast<const char*>(ping.data()), ping.size()}, false);
    co_return link.state() == machine_link::Initiator::State::open;
}

}  // namespace

TEST_F(BackEndTest, HelloPingsDevicesOpenAndReconnect) {
    ASSERT_TRUE(network::set_relay(state->network, protocol::RelayConfig{stand_in.https_url() + "//", "tok-1"}));
    ASSERT_TRUE(network::offer_pairing(state->network, "RELAYED", key_text(5), 60));
    const auto daemon_key = public_key_of(*state);
    auto backend = runtime::spawn(runtime.executor(), relay::run(shared_part(state, &ServerState::network_shared)));

    runtime.block_on([&]() -> runtime::Task<void> {
        auto connection = co_await stand_in.accept();
        CO_ASSERT_TRUE(connection);
        EXPECT_EQ(connection->request.target(), "/relay/machine");
        EXPECT_EQ(connection->request["authorization"], "Bearer tok-1");

        auto hello = co_await connection->receive();
        // The direct link is off: no port. (The addresses are this machine's own.)
        EXPECT_TRUE(hello.data.starts_with(R"({"addresses":[)"));
        EXPECT_TRUE(hello.data.ends_with(R"(],"port":null,"type":"hello","version":"0.1.0"})"));
        auto ping = co_await connection->receive();
        EXPECT_EQ(ping.data, R"({"type":"ping"})");
        EXPECT_TRUE(network::build_status(state->network).relay->connected);

        // Unknown and malformed messages change nothing; a device list is taken in.
        co_await connection->send(R"({"type":"pong"})");
        co_await connection->send("not json");
        co_await connection->send(R"({"type":"devices","devices":[{"id":"A1","name":"Pad","public_key":")" +
                                  key_text(8) + R"("}]})");

        // "open" makes a data connection that carries a whole machine link.
        co_await connection->send(R"({"type":"open","url":")" + stand_in.wss_url("/data/1") + R"("})");
        auto data = co_await stand_in.accept();
        CO_ASSERT_TRUE(data);
        EXPECT_EQ(data->request.count("authorization"), 0u);
        const auto phone = machine_link::KeyPair::generate();
        std::vector<unsigned char> secret(32, 5);
        auto link = machine_link::Initiator::start(
            {phone.private_key, daemon_key, "Relayed Phone",
             machine_link::Pairing{"RELAYED", machine_link::Bytes(secret.begin(), secret.end())}, 10s},
            machine_link::Initiator::Clock::now());
        CO_ASSERT_TRUE(link);
        const bool opened = co_await pair_through(*data, *link);
        EXPECT_TRUE(opened);

        // The account's devices and the relayed pairing reach the status.
        bool seen = false;
        for (int i = 0; i < 1000 && !seen; ++i) {
            auto status = network::build_status(state->network);
            seen = status.account_devices.size() == 1 && status.devices.size() == 1;
            if (!seen) co_await runtime::sleep_for(10ms);
        }
        EXPECT_TRUE(seen);

        // The back end goes away: the daemon comes back after its back-off.
        connection->drop();
        auto again = co_await stand_in.accept();
        CO_ASSERT_TRUE(again);
        auto second_hello = co_await again->receive();
        EXPECT_NE(second_hello.data.find(R"("type":"hello")"), std::string::npos);

        // Mended: a back end that answers nothing is left after two pings' time. The error
        // shows until the next connection is accepted, so look before accepting it.
        bool left = false;
        for (int i = 0; i < 1000 && !left; ++i) {
            left = network::build_status(state->network).relay->error.has_value();
            if (!left) co_await runtime::sleep_for(10ms);
        }
        EXPECT_TRUE(left);
        auto third = co_await stand_in.accept();
        CO_ASSERT_TRUE(third);
    }());
    backend.abort();
}

TEST_F(BackEndTest, BadAddressesAreRefusedAndRetried) {
    ASSERT_TRUE(network::set_relay(state->network, protocol::RelayConfig{"ftp://nowhere", "t"}));
    auto backend = runtime::spawn(runtime.executor(), relay::run(shared_part(state, &ServerState::network_shared)));
    std::optional<std::string> error;
    for (int i = 0; i < 200 && !error; ++i) {
        std::this_thread::sleep_for(10ms);
        auto status = network::build_status(state->network);
        if (status.relay) error = status.relay->error;
    }
    EXPECT_EQ(error, "后端的地址要是 http(s)://");
    backend.abort();
}

TEST_F(BackEndTest, AgentNotificationsAndNewAddressesReachTheBackEnd) {
    ASSERT_TRUE(network::set_relay(state->network, protocol::RelayConfig{stand_in.https_url(), "tok"}));
    auto events = state->events.subscribe(runtime.executor());
    auto backend = runtime::spawn(runtime.executor(), relay::run(shared_part(state, &ServerState::network_shared)));
    const auto port = tolvad_test::free_port();

    runtime.block_on([&]() -> runtime::Task<void> {
        auto connection = co_await stand_in.accept();
        CO_ASSERT_TRUE(connection);
        auto hello = co_await connection->receive();
        EXPECT_NE(hello.data.find(R"("port":null)"), std::string::npos);

        // Once the link has taken a message in, it is past its subscriptions.
        const std::string devices =
            R"({"type":"devices","devices":[{"id":"A1","name":"Pad","public_key":")" + key_text(8) + R"("}]})";
        co_await connection->send(devices);
        for (int i = 0; i < 1000 && network::build_status(state->network).account_devices.empty(); ++i)
            co_await runtime::sleep_for(10ms);

        state->notifications.channel.send(
            hooks::AgentNotification{"needs_input", "S1", "claude", "Allow Bash?", std::nullopt, true, 42});
        auto event = co_await next_but_pings(*connection);
        EXPECT_EQ(event.data, R"({"agent":"claude","approval":true,"at":42,"detail":"Allow Bash?",)"
                              R"("kind":"needs_input","session":"S1","type":"event"})");

        // Switching the direct link on announces loopback's port: a new hello, and the event.
        network::set_network(state->network, true, port, std::vector<std::string>{});
        auto apply = [this] { network::apply_listeners(shared_part(state, &ServerState::network_shared)); };
        co_await runtime::blocking(std::move(apply));
        auto new_hello = co_await next_but_pings(*connection);
        EXPECT_EQ(new_hello.data,
                  R"({"addresses":[],"port":)" + std::to_string(port) + R"(,"type":"hello","version":"0.1.0"})");
    }());
    backend.abort();

    std::optional<std::string> announced;
    for (auto got = events.try_receive(); got.value; got = events.try_receive())
        if (got.value->type() == "addresses") announced = got.value->serialize();
    EXPECT_EQ(announced, R"({"type":"addresses","addresses":[],"port":)" + std::to_string(port) + "}");
}

TEST_F(BackEndTest, ANewTokenReplacesTheLinkAtOnceAndRemovingTheRelayEndsIt) {
    ASSERT_TRUE(network::set_relay(state->network, protocol::RelayConfig{stand_in.https_url(), "old"}));
    auto backend = runtime::spawn(runtime.executor(), relay::run(shared_part(state, &ServerState::network_shared)));

    runtime.block_on([&]() -> runtime::Task<void> {
        auto first = co_await stand_in.accept();
        CO_ASSERT_TRUE(first);
        EXPECT_EQ(first->request["authorization"], "Bearer old");
        co_await first->receive();  // the hello

        EXPECT_TRUE(network::set_relay(state->network, protocol::RelayConfig{stand_in.https_url(), "new"}));
        state->network.relay->changed.notify();
        auto second = co_await stand_in.accept();
        CO_ASSERT_TRUE(second);
        EXPECT_EQ(second->request["authorization"], "Bearer new");
        // The old link ends (after any pings it had sent).
        auto dropped = co_await next_but_pings(*first);
        EXPECT_NE(dropped.kind, WebSocketMessage::Kind::text);

        co_await second->receive();  // the hello
        EXPECT_TRUE(network::set_relay(state->network, std::nullopt));
        state->network.relay->changed.notify();
        auto ended = co_await next_but_pings(*second);
        EXPECT_NE(ended.kind, WebSocketMessage::Kind::text);
        EXPECT_FALSE(network::build_status(state->network).relay);
    }());
    backend.abort();
}
