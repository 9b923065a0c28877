// A session's clients against the daemon's budget, without a daemon: a client that lost its
// queue and waits for the screen the session owes it is a reader, however long the session
// takes to make it.
#include "server/runtime/output_budget.h"
#include "server/runtime/runtime.h"
#include "server/session/clients.h"
#include "server/session/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;
using namespace server;

namespace {

// One that stopped again and again, and holds a little.
struct Flipper final : runtime::OutputBudget::Holder {
    std::atomic<bool> cut{false};
    std::size_t behind() const override { return 1; }
    bool is_shed() const override { return cut.load(); }
    void shed() override { cut.store(true); }
    std::size_t stops_lately() const override { return 5; }
};

TEST(SessionCatchUp, AClientWaitingForItsScreenIsShedAfterAFlipper) {
    runtime::Runtime runtime(2, 2);
    runtime.block_on([]() -> runtime::Task<void> {
        auto executor = co_await boost::asio::this_coro::executor;
        auto budget = runtime::OutputBudget::make();
        session::Clients clients(executor, *budget);
        clients.wake(std::make_shared<runtime::Notify>(executor));
        auto flipper = std::make_shared<Flipper>();
        budget->enrol(flipper);
        auto attached = clients.attach_claim(nullptr);
        EXPECT_TRUE(co_await attached.output.receive());  // its (empty) screen

        // More than the client may fall behind: it loses its queue and wants the screen, which
        // the session has not made yet.
        clients.forward(std::string(session::client_output_budget + 1, 'x'));
        std::atomic<bool> received = false;
        runtime::spawn(executor,
                       [](session::ClientReceiver& output, std::atomic<bool>& received) -> runtime::Task<void> {
                           co_await output.receive();
                           received = true;
                       }(attached.output, received));
        for (bool wants = false; !wants; co_await runtime::sleep_for(1ms)) wants = clients.catching_up(false);
        // Longer than a reader that takes nothing counts as stopped, or as standing still.
        co_await runtime::sleep_for(runtime::standing_still_after + 100ms);

        budget->charge(budget->limit() + 1);
        EXPECT_TRUE(flipper->cut);
        clients.forward("after");
        EXPECT_TRUE(clients.is_attached(attached.id));
        clients.end(0);
        while (!received) co_await runtime::sleep_for(1ms);
    }());
}

}  // namespace
