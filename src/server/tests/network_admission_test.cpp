// A device that loses its access while its handshake is under way keeps no link: the
// revocation comes after the daemon knew the device and before it named the link for it.

#include "base/base64.h"
#include "server/network/link_connection.h"
#include "server/network/pairing.h"
#include "server/tests/network_in_process.h"
#include "server/tests/network_link_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using namespace server;
using namespace std::chrono_literals;

namespace {

namespace asio = boost::asio;

// Runs `before` ahead of the first bytes it writes, which on a device's link are the welcome.
class BeforeFirstWrite final : public ByteWriter {
public:
    BeforeFirstWrite(std::unique_ptr<ByteWriter> inner, std::function<void()> before)
        : inner_(std::move(inner)), before_(std::move(before)) {}
    runtime::Task<bool> write_all(std::string_view bytes) override {
        if (before_) std::exchange(before_, {})();
        return inner_->write_all(bytes);
    }
    void shutdown() override { inner_->shutdown(); }
    void move_to(const runtime::Executor& executor) override { inner_->move_to(executor); }

private:
    std::unique_ptr<ByteWriter> inner_;
    std::function<void()> before_;
};

struct Admission : ::testing::Test, test_support::InProcessState {
    Admission() { accepting = runtime::spawn(runtime.executor(), accept()); }
    // No task may run once the acceptor is gone.
    ~Admission() override { runtime.shutdown(); }

    // Each connection a link, its first write preceded by what `beforeWelcome` holds then.
    runtime::Task<void> accept() {
        for (;;) {
            auto socket = co_await acceptor.async_accept(runtime::use_awaitable);
            const auto peer = socket.remote_endpoint().address().to_string();
            auto [reader, writer] = split_socket(std::move(socket));
            std::function<void()> before;
            {
                std::lock_guard lock(hookMutex);
                before = std::exchange(beforeWelcome, {});
            }
            auto hooked = std::make_unique<BeforeFirstWrite>(std::move(writer), std::move(before));
            auto shared = shared_part(state, &ServerState::network_shared);
            network::register_link(std::move(shared), std::move(reader), std::move(hooked), "127.0.0.1", peer);
        }
    }

    machine_link::Initiator::Options options(const machine_link::KeyPair& identity,
                                             std::optional<machine_link::Pairing> pairing = std::nullopt) {
        return {identity.private_key, test_support::public_key_of(*state), "Phone", std::move(pairing), 10s};
    }

    std::size_t open_links() {
        network::Lock lock(state->network.mutex);
        return state->network.open_links.size();
    }

    asio::ip::tcp::acceptor acceptor{runtime.executor(), {asio::ip::make_address("127.0.0.1"), 0}};
    std::uint16_t port = acceptor.local_endpoint().port();
    std::mutex hookMutex;
    std::function<void()> beforeWelcome;  // set before the connection it is for
    runtime::TaskHandle accepting;
};

}  // namespace

TEST_F(Admission, ADeviceThatLosesItsAccessDuringItsHandshakeIsShutOut) {
    const auto identity = machine_link::KeyPair::generate();
    const std::string key =
        base::base64_encode(std::vector<unsigned char>(identity.public_key.begin(), identity.public_key.end()));
    const struct {
        const char* what;
        std::function<std::string()> admit;  // the device's id
        std::function<void(const std::string&)> shutOut;
    } cases[] = {
        {"a paired device revoked",
         [&] {
             EXPECT_TRUE(network::offer_pairing(state->network, "OFFER", test_support::key_text(7), 600));
             tolvad_test::LinkClient pairing(
                 port, options(identity, machine_link::Pairing{"OFFER", machine_link::Bytes(32, 7)}));
             EXPECT_TRUE(pairing.handshake());
             const auto control = pairing.open_stream(R"({"role":"control","protocol":1})"
                                                      "\n");
             EXPECT_TRUE(pairing.line(control));  // the first frame proved it: the pairing is stored
             return pairing.link().welcome()->device;
         },
         [&](const std::string& device) { network::revoke_device(state->network, device); }},
        {"an account's device denied",
         [&] {
             network::set_account_devices(state->network, {{"M1", "Mac", key, "macos"}});
             EXPECT_TRUE(network::approve_device(state->network, key));
             return std::string("M1");
         },
         [&](const std::string&) { network::deny_device(state->network, key); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string device = c.admit();
        ASSERT_FALSE(device.empty());
        {
            std::lock_guard lock(hookMutex);
            beforeWelcome = [&] { c.shutOut(device); };
        }
        tolvad_test::LinkClient link(port, options(identity));
        ASSERT_TRUE(link.handshake());  // the welcome went out before the access went
        EXPECT_TRUE(link.transport_closed());
        for (int i = 0; i < 2000 && open_links() > 0; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(open_links(), 0u);
    }
}
