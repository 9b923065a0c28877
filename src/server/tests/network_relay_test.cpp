#include "server/network/relay_messages.h"
#include "server/network/websocket.h"
#include "server/protocol/incoming.h"
#include "server/tests/network_stand_in.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

#include <variant>

using namespace server;
using namespace server::relay;
using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
using server::network::WebSocketMessage;

TEST(RelayAddresses, BackEndSocketAddress) {
    struct Case {
        std::string backend;
        std::string expected;  // empty: refused
    };
    // https becomes wss and http becomes ws, the port is kept, and trailing slashes are all
    // dropped before the path is added. The scheme is matched by case, so "HTTPS" is refused like
    // an unknown one.
    const std::vector<Case> cases{
        {"https://api.example.com", "wss://api.example.com/relay/machine"},
        {"https://api.example.com///", "wss://api.example.com/relay/machine"},
        {"http://127.0.0.1:8080/", "ws://127.0.0.1:8080/relay/machine"},
        {"HTTPS://api.example.com", ""},
        {"ftp://x", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backend);
        auto url = backend_socket_url(c.backend, "machine");
        if (c.expected.empty()) {
            // This has to stop the test: error() below is meaningful only on a failed result.
            ASSERT_FALSE(url);
            EXPECT_EQ(url.error().text(), "后端的地址要是 http(s)://");
        } else {
            EXPECT_EQ(url.value(), c.expected);
        }
    }
}

TEST(RelayAddresses, DataConnectionAddress) {
    struct Case {
        std::string backend;
        std::string relay;
        std::string error;  // empty: accepted
    };
    const std::string long_tail(2048 - 6, 'a');
    // The relay may not be less protected than the back end: ws goes with http, but an https back
    // end needs wss. An accepted address comes back unchanged.
    const std::vector<Case> cases{
        {"https://b", "wss://relay/x", ""},
        {"http://b", "ws://relay/x", ""},
        {"https://b", "ws://relay/x", "后端是 https 的，中继也要是 wss://"},
        {"https://b", "WSS://relay/x", "中继的地址要是 ws(s)://"},
        {"https://b", "https://relay/x", "中继的地址要是 ws(s)://"},
        {"https://b", "wss://" + long_tail, ""},
        {"https://b", "wss://" + long_tail + "a", "中继的地址太长"},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters so that the 2048-character rows don't flood a failure message.
        SCOPED_TRACE(c.relay.substr(0, 40));
        auto url = check_relay_url(c.backend, c.relay);
        if (c.error.empty()) {
            EXPECT_EQ(url.value(), c.relay);
        } else {
            ASSERT_FALSE(url);
            EXPECT_EQ(url.error().text(), c.error);
        }
    }
}

TEST(RelayMessages, HelloAndBackOff) {
    // The text can be compared whole because the JSON library writes object keys in sorted order,
    // whatever order they were set in.
    EXPECT_EQ(hello_text({"100.64.1.2"}, 47390),
              R"({"addresses":["100.64.1.2"],"port":47390,"type":"hello","version":"0.1.0"})");
    // A missing port is sent as null, not left out.
    EXPECT_EQ(hello_text({}, std::nullopt), R"({"addresses":[],"port":null,"type":"hello","version":"0.1.0"})");
    EXPECT_EQ(ping_message.size(), 15u);
    std::vector<long> waits;
    // Attempts count from zero. The wait reaches 60 at attempt 5 and stays there, so later
    // attempts need no upper bound from the caller.
    for (std::uint32_t attempt = 0; attempt < 8; ++attempt) waits.push_back(backoff_delay(attempt).count());
    EXPECT_EQ(waits, (std::vector<long>{1, 2, 5, 10, 30, 60, 60, 60}));
}

TEST(RelayMessages, IncomingFromTheBackEnd) {
    using protocol::Incoming;
    // The unknown field "x" is ignored, and a device without a platform is still accepted.
    auto devices = Incoming::deserialize(
        R"({"type":"devices","devices":[{"id":"1","name":"P","public_key":"K","platform":"ios","x":1},)"
        R"({"id":"2","name":"Q","public_key":"L"}]})");
    ASSERT_TRUE(devices);
    const auto& list = std::get<Incoming::Devices>(devices->value).devices;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].platform, "ios");
    EXPECT_FALSE(list[1].platform);

    auto open = Incoming::deserialize(R"({"type":"open","url":"wss://r/1"})");
    ASSERT_TRUE(open);
    EXPECT_EQ(std::get<Incoming::Open>(open->value).url, "wss://r/1");
    EXPECT_TRUE(std::holds_alternative<Incoming::Pong>(Incoming::deserialize(R"({"type":"pong"})")->value));
    // An unknown type parses as Other and is not an error, so a caller can tell a message it
    // doesn't know from a broken one.
    EXPECT_TRUE(std::holds_alternative<Incoming::Other>(Incoming::deserialize(R"({"type":"later"})")->value));

    // Each of these fails as a whole: no JSON, a type that is missing or not a string, a required
    // field left out, text after the object. One device without a key rejects its entire list.
    for (const char* dropped :
         {"not json", R"({"url":"x"})", R"({"type":1})", R"({"type":"open"})",
          R"({"type":"devices","devices":[{"id":"1","name":"P"}]})", R"({"type":"pong"} trailing)"}) {
        EXPECT_FALSE(Incoming::deserialize(dropped)) << dropped;
    }
}

TEST(RelayMessages, NotificationEvents) {
    hooks::AgentNotification full{"needs_input", "S1", "claude", "Run ls?", "/w", true, 1700000000123};
    auto event = notification_payload(full);
    // The payload carries no type of its own; it is added here to form the complete event.
    event["type"] = "event";
    EXPECT_EQ(event.dump(), R"({"agent":"claude","approval":true,"at":1700000000123,"detail":"Run ls?",)"
                            R"("directory":"/w","kind":"needs_input","session":"S1","type":"event"})");
    hooks::AgentNotification bare{"finished", "S2", "codex", std::nullopt, std::nullopt, false, std::nullopt};
    // Absent optional fields are left out, not written as null, and so is an approval that is
    // false.
    EXPECT_EQ(notification_payload(bare).dump(), R"({"agent":"codex","kind":"finished","session":"S2"})");
}

namespace {

struct WebSocketTest : ::testing::Test {
    runtime::Runtime runtime{2, 2};
    test_support::StandIn stand_in{runtime.executor()};

    // The request keeps only a pointer to the roots, so whatever is passed must outlive the
    // connection attempt. The defaults connect successfully; tests change single fields to provoke
    // one failure at a time.
    network::WebSocketRequest request(std::string path,
                                      const network::TrustedRoots& roots = test_support::test_roots()) {
        network::WebSocketRequest r;
        r.url = stand_in.wss_url(path);
        r.headers = {{"authorization", "Bearer secret-token"}};
        r.roots = &roots;
        r.limit = 10s;
        r.timeout_error = "连后端超时";
        return r;
    }
};

}  // namespace

TEST_F(WebSocketTest, TalksBothWaysOverTlsWithTheInjectedRoot) {
    runtime.block_on([&]() -> runtime::Task<void> {
        // The && operator runs both sides at once and resumes when both are done. Awaiting the
        // connection first would wait for a handshake nobody is serving yet.
        auto [client, server] =
            co_await (network::connect_websocket(request("/relay/machine?x=1")) && stand_in.accept());
        // GoogleTest's own ASSERT macros use a plain return, which a coroutine doesn't allow,
        // hence the CO_ variant.
        CO_ASSERT_TRUE(client);
        CO_ASSERT_TRUE(server);
        // The query string must arrive along with the path.
        EXPECT_EQ(server->request.target(), "/relay/machine?x=1");
        EXPECT_EQ(server->request["authorization"], "Bearer secret-token");

        EXPECT_TRUE(co_await (*client)->send_text("hello"));
        auto got = co_await server->receive();
        EXPECT_EQ(got.kind, WebSocketMessage::Kind::text);
        EXPECT_EQ(got.data, "hello");

        const std::vector<std::uint8_t> bytes{0, 1, 2};
        EXPECT_TRUE(co_await (*client)->send_binary(bytes));
        got = co_await server->receive();
        EXPECT_EQ(got.kind, WebSocketMessage::Kind::binary);
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end.
        EXPECT_EQ(got.data, std::string("\0\1\2", 3));

        // With false the frame goes out as binary, even though the data is text.
        co_await server->send("down", false);
        got = co_await (*client)->receive();
        EXPECT_EQ(got.kind, WebSocketMessage::Kind::binary);
        EXPECT_EQ(got.data, "down");

        // The client has to be reading while the server closes, since the closing handshake needs
        // its answer. The end arrives as a message of kind closed, not as an error.
        auto closed = co_await ((*client)->receive() && server->close());
        EXPECT_EQ(closed.kind, WebSocketMessage::Kind::closed);
    }());
}

TEST_F(WebSocketTest, RefusesWhatItCannotTrustOrSend) {
    runtime.block_on([&]() -> runtime::Task<void> {
        // The built-in web roots do not hold the test authority.
        auto [untrusted, server] = co_await (
            network::connect_websocket(request("/x", network::TrustedRoots::built_in())) && stand_in.accept());
        EXPECT_FALSE(untrusted);
        // The refused handshake fails on the server's side too, so accept() ends without a
        // connection and the pair can complete.
        EXPECT_FALSE(server);

        auto bad_header = request("/x");
        // A line break would end the header early. No accept runs beside this attempt, and the
        // error is not the timeout text: the value is refused without the server's help.
        bad_header.headers = {{"authorization", "Bearer a\nb"}};
        auto refused = co_await network::connect_websocket(bad_header);
        CO_ASSERT_TRUE(!refused);
        EXPECT_EQ(refused.error().text(), "invalid HTTP header value");
    }());
}

TEST_F(WebSocketTest, ASilentServerRunsIntoTheLimit) {
    // The stand-in's listening socket takes the connection but nobody ever answers.
    runtime.block_on([&]() -> runtime::Task<void> {
        auto slow = request("/x");
        // Far below the usual 10 seconds, to keep the test short. The limit has to cover the
        // handshakes as well, because the TCP connection itself succeeds.
        slow.limit = 200ms;
        auto result = co_await network::connect_websocket(slow);
        CO_ASSERT_TRUE(!result);
        // The text is the request's own timeout_error, passed through unchanged.
        EXPECT_EQ(result.error().text(), "连后端超时");
    }());
}
