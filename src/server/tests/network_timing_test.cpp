// The daemon's time limits on a machine link, with the limits shortened and real waits: a
// link must finish its handshake in time, and then carry a complete frame often enough.

#include "server/network/pairing.h"
#include "server/tests/network_in_process.h"
#include "server/tests/network_link_client.h"

#include <gtest/gtest.h>

using namespace server;
using namespace std::chrono_literals;
using machine_link::Initiator;

namespace {

namespace asio = boost::asio;

struct LinkTimingTest : ::testing::Test, test_support::InProcessState {
    static constexpr auto handshake_limit = 1s;
    static constexpr auto idle_limit = 1500ms;

    LinkTimingTest() {
        state->network.link_timings = {handshake_limit, idle_limit};
        accepting = runtime::spawn(runtime.executor(), test_support::accept_links(state, acceptor));
    }
    // No task may run once the acceptor is gone.
    ~LinkTimingTest() override { runtime.shutdown(); }

    std::uint16_t port() const { return acceptor.local_endpoint().port(); }

    std::size_t open_links() {
        network::Lock lock(state->network.mutex);
        return state->network.open_links.size();
    }

    asio::ip::tcp::acceptor acceptor{runtime.executor(), {asio::ip::make_address("127.0.0.1"), 0}};
    runtime::TaskHandle accepting;
};

}  // namespace

TEST_F(LinkTimingTest, AConnectionThatNeverHandshakesEndsAtTheLimit) {
    const auto started = std::chrono::steady_clock::now();
    const int fd = tolvad_test::connect_tcp(port());
    ASSERT_GE(fd, 0);
    ::send(fd, "tolva/1 pair\n", 13, MSG_NOSIGNAL);  // the first line, then nothing
    pollfd wanted{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&wanted, 1, 20000), 1);
    char byte;
    EXPECT_EQ(::read(fd, &byte, 1), 0);  // ended without a word
    EXPECT_GE(std::chrono::steady_clock::now() - started, handshake_limit - 50ms);
    ::close(fd);
    for (int i = 0; i < 12000 && open_links() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(open_links(), 0u);
    EXPECT_EQ(state->network.handshakes.in_flight(), 0);
}

TEST_F(LinkTimingTest, TrafficKeepsALinkOpenAndSilenceEndsIt) {
    // A handshake never ends by its limit here, and the idle limit is many times the traffic's
    // period, so a loaded machine's stalls cannot pass for silence.
    constexpr auto idle = 4s;
    state->network.link_timings = {60s, idle, 60s};
    ASSERT_TRUE(network::offer_pairing(state->network, "TIMED", test_support::key_text(3), 600));
    const machine_link::Bytes secret(32, 3);
    tolvad_test::LinkClient client(port(),
                                   {machine_link::KeyPair::generate().private_key, test_support::public_key_of(*state),
                                    "Timed Phone", machine_link::Pairing{"TIMED", secret}, 10s});
    ASSERT_TRUE(client.handshake());
    const auto control = client.open_stream(R"({"role":"control","protocol":1})"
                                            "\n");

    // Twice the idle limit, with a request that needs no answer every 100 ms.
    const auto busy_until = std::chrono::steady_clock::now() + 2 * idle;
    while (std::chrono::steady_clock::now() < busy_until) {
        client.send(control, R"({"type":"transcript_close","id":"none"})"
                             "\n");
        EXPECT_FALSE(client.transport_closed(100ms));
    }
    EXPECT_EQ(client.link().state(), Initiator::State::open);

    // Then nothing (the initiator's own pings are 15 s apart): the daemon ends the link.
    const auto quiet_from = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.transport_closed(60s));
    EXPECT_GE(std::chrono::steady_clock::now() - quiet_from, idle - 300ms);
    for (int i = 0; i < 12000 && open_links() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(open_links(), 0u);
}

TEST_F(LinkTimingTest, StalledOpeningsGiveTheirPlacesToANewConnection) {
    state->network.link_timings = {60s, 60s, 60s};  // nothing here ends by a time limit
    // Four sources with four stalled openings each take every place.
    std::vector<int> stalled;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (int i = 0; i < 4; ++i) {
            stalled.push_back(tolvad_test::connect_tcp(port(), source));
            ASSERT_GE(stalled.back(), 0);
        }
    for (int i = 0; i < 12000 && state->network.handshakes.in_flight() < 16; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(state->network.handshakes.in_flight(), 16);

    ASSERT_TRUE(network::offer_pairing(state->network, "CROWDED", test_support::key_text(4), 600));
    tolvad_test::LinkClient client(port(),
                                   {machine_link::KeyPair::generate().private_key, test_support::public_key_of(*state),
                                    "Late Phone", machine_link::Pairing{"CROWDED", machine_link::Bytes(32, 4)}, 30s});
    EXPECT_TRUE(client.handshake(30s));
    // A stalled opening (the one that took its place first) gave it up and was ended.
    std::vector<pollfd> wanted;
    for (int fd : stalled) wanted.push_back({fd, POLLIN, 0});
    ASSERT_GE(::poll(wanted.data(), wanted.size(), 20000), 1);
    const auto ended = std::find_if(wanted.begin(), wanted.end(), [](const pollfd& p) { return p.revents != 0; });
    char byte;
    EXPECT_EQ(::read(ended->fd, &byte, 1), 0);
    for (int fd : stalled) ::close(fd);
}

TEST_F(LinkTimingTest, StalledOpeningsFromADevicesOwnAddressLetTheDeviceIn) {
    state->network.link_timings = {60s, 60s, 60s};  // nothing here ends by a time limit
    ASSERT_TRUE(network::offer_pairing(state->network, "OWN", test_support::key_text(5), 600));
    const auto identity = machine_link::KeyPair::generate();
    const auto options = [&](std::optional<machine_link::Pairing> pairing) {
        return Initiator::Options{identity.private_key, test_support::public_key_of(*state), "Own Phone",
                                  std::move(pairing), 30s};
    };
    {
        tolvad_test::LinkClient pairing(port(), options(machine_link::Pairing{"OWN", machine_link::Bytes(32, 5)}));
        ASSERT_TRUE(pairing.handshake());
        const auto control = pairing.open_stream(R"({"role":"control","protocol":1})"
                                                 "\n");
        ASSERT_TRUE(pairing.line(control));  // the first frame proved it: the pairing is stored
    }
    // Stalled openings from the device's own address, as many as one source may hold.
    std::vector<int> stalled;
    for (int i = 0; i < network::handshake_limit_per_source; ++i) {
        stalled.push_back(tolvad_test::connect_tcp(port(), "127.0.0.1"));
        ASSERT_GE(stalled.back(), 0);
    }
    for (int i = 0; i < 2000 && state->network.handshakes.in_flight() < network::handshake_limit_per_source; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(state->network.handshakes.in_flight(), network::handshake_limit_per_source);

    int through = 0;
    for (int i = 0; i < 24; ++i) {
        tolvad_test::LinkClient device(port(), options(std::nullopt));
        if (device.handshake(30s)) ++through;
    }
    EXPECT_EQ(through, 24);
    for (int fd : stalled) ::close(fd);
}

TEST(HandshakeSlots, CountSourcesByAddressAndIPv6ByItsSlash64) {
    const struct {
        std::string address;
        std::string source;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"not an address", "not an address"},
    };
    for (const auto& c : cases) EXPECT_EQ(network::handshake_source(c.address), c.source) << c.address;

    boost::asio::io_context context;
    network::HandshakeSlots slots;
    std::vector<std::shared_ptr<network::HandshakePlace>> held;
    for (int i = 0; i < network::handshake_limit_per_source; ++i) {
        held.push_back(slots.take("2001:db8::" + std::to_string(i + 1), context.get_executor()));
        ASSERT_TRUE(held.back());
    }
    // A fifth from one /64 takes the place of its oldest that has not opened; once all four
    // have opened, it is refused.
    auto fifth = slots.take("2001:db8::ff", context.get_executor());
    ASSERT_TRUE(fifth);
    EXPECT_EQ(slots.in_flight(), network::handshake_limit_per_source);
    held.front() = std::move(fifth);
    for (auto& place : held) slots.opened(*place);
    EXPECT_FALSE(slots.take("2001:db8::fe", context.get_executor())) << "a fifth from one /64";
    held.push_back(slots.take("2001:db8:0:1::1", context.get_executor()));
    EXPECT_TRUE(held.back()) << "another /64";

    // A full house: the oldest that has not opened gives its place up; once every place has
    // opened, a newcomer is refused.
    for (int i = 0; held.size() < std::size_t{network::handshake_limit}; ++i)
        held.push_back(slots.take("192.0.2." + std::to_string(i / 4), context.get_executor()));
    slots.opened(*held[0]);
    auto newcomer = slots.take("198.51.100.1", context.get_executor());
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(slots.in_flight(), network::handshake_limit);
    for (auto& place : held) slots.opened(*place);
    slots.opened(*newcomer);
    EXPECT_FALSE(slots.take("198.51.100.2", context.get_executor()));
}
