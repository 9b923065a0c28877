// A control connection on in-memory pipes over a real ServerState: what it holds for a
// reader that takes nothing counts in the daemon's output budget.

#include "server/control/control.h"
#include "server/network/byte_pipe.h"
#include "server/tests/network_in_process.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace server;
using Event = protocol::ControlEvent;

// Waits (within a generous bound) until `done` holds.
template <typename Done>
runtime::Task<bool> eventually(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) co_return false;
        co_await runtime::sleep_for(std::chrono::milliseconds(5));
    }
    co_return true;
}

}  // namespace

TEST(ControlConnectionBudget, AnEventWaitingForAReaderCountsAndTheConnectionIsShedPastTheBudget) {
    test_support::InProcessState in;
    auto& state = in.state;
    in.runtime.block_on([&]() -> runtime::Task<void> {
        auto executor = co_await boost::asio::this_coro::executor;
        auto& budget = *state->output_budget;
        auto requests = network::make_byte_pipe(executor, network::pipe_capacity, budget);
        auto replies = network::make_byte_pipe(executor, 1 << 16, budget);
        auto reader = std::make_unique<BufferedReader>(std::move(requests.reader));
        runtime::spawn(executor, run_control_connection(std::nullopt, state, std::move(reader), std::move(replies.writer)));
        const bool subscribed = co_await eventually([&] {
            Lock lock(state->registry_mutex);
            return state->registry.control_connections == 1;
        });
        EXPECT_TRUE(subscribed);

        constexpr std::size_t large = 8u << 20;
        const Event hook{Event::Hook{"S", std::string(large, 'h'), std::nullopt}};
        state->events.send(hook);
        const bool counted = co_await eventually([&] { return budget.used() >= large; });
        EXPECT_TRUE(counted) << budget.used();
        if (!counted) co_return;

        // Past the budget the connection, furthest behind, ends: its output ends after
        // what was written.
        auto filler = budget.charge(budget.limit());
        std::vector<char> buffer(1 << 16);
        std::size_t read = 0;
        for (;;) {
            auto got = co_await replies.reader->read_some(buffer);
            if (got.count == 0) break;
            read += got.count;
        }
        EXPECT_LT(read, large);
        const bool ended = co_await eventually([&] {
            Lock lock(state->registry_mutex);
            return state->registry.control_connections == 0;
        });
        EXPECT_TRUE(ended);
    }());
}
