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
    for (int i = 0; i < 500 && open_links() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(open_links(), 0u);
    EXPECT_EQ(state->network.handshakes.in_flight(), 0);
}

TEST_F(LinkTimingTest, TrafficKeepsALinkOpenAndSilenceEndsIt) {
    ASSERT_TRUE(network::offer_pairing(state->network, "TIMED", test_support::key_text(3), 600));
    const machine_link::Bytes secret(32, 3);
    tolvad_test::LinkClient client(port(), {machine_link::KeyPair::generate().private_key,
                                            test_support::public_key_of(*state), "Timed Phone",
                                            machine_link::Pairing{"TIMED", secret}, 10s});
    ASSERT_TRUE(client.handshake());
    const auto control = client.open_stream(R"({"role":"control","protocol":1})" "\n");

    // Twice the idle limit, with a request that needs no answer every 250 ms.
    const auto busy_until = std::chrono::steady_clock::now() + 2 * idle_limit;
    while (std::chrono::steady_clock::now() < busy_until) {
        client.send(control, R"({"type":"transcript_close","id":"none"})" "\n");
        EXPECT_FALSE(client.transport_closed(250ms));
    }
    EXPECT_EQ(client.link().state(), Initiator::State::open);

    // Then nothing (the initiator's own pings are 15 s apart): the daemon ends the link.
    const auto quiet_from = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.transport_closed(20s));
    EXPECT_GE(std::chrono::steady_clock::now() - quiet_from, idle_limit - 300ms);
    for (int i = 0; i < 500 && open_links() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(open_links(), 0u);
}
