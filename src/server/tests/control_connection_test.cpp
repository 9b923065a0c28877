// A control connection on in-memory pipes over a real ServerState: what it holds for a
// reader that takes nothing counts in the daemon's output budget, and prompts a session has
// not answered hold the connection's places.

#include "server/control/control.h"
#include "server/control/handlers.h"
#include "server/network/byte_pipe.h"
#include "server/tests/network_in_process.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <set>

namespace {

using namespace server;
using Event = protocol::ControlEvent;

// Waits (within a generous bound) until `done` holds.
template <typename Done>
runtime::Task<bool> eventually(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is looked at before the deadline, so one that already holds succeeds without a
    // sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) co_return false;
        // Suspends instead of blocking, so the connection's own tasks can run on this executor
        // between looks.
        co_await runtime::sleep_for(std::chrono::milliseconds(5));
    }
    co_return true;
}

}  // namespace

TEST(ControlConnectionBudget, AnEventWaitingForAReaderCountsAndTheConnectionIsShedPastTheBudget) {
    test_support::InProcessState in;
    auto& state = in.state;
    // The lambda is called on the spot, and the coroutine reads its captures through the closure.
    // That temporary lives until the whole statement ends, so it outlasts block_on.
    in.runtime.block_on([&]() -> runtime::Task<void> {
        auto executor = co_await boost::asio::this_coro::executor;
        auto& budget = *state->output_budget;
        auto requests = network::make_byte_pipe(executor, network::pipe_capacity, budget);
        // Far smaller than the event sent below, 65536 bytes against 8388608, so with nobody
        // reading most of the event has to wait on the connection's side of the pipe.
        auto replies = network::make_byte_pipe(executor, 1 << 16, budget);
        auto reader = std::make_unique<BufferedReader>(std::move(requests.reader));
        runtime::spawn(executor, run_control_connection(std::nullopt, std::nullopt, state, std::move(reader),
                                                        std::move(replies.writer)));
        // The event goes out only after the connection is registered; one sent earlier could find
        // nobody to hold it.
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
        // Returns by hand because gtest's ASSERT macros use a plain `return`, which a coroutine
        // does not allow.
        if (!counted) co_return;

        // Past the budget the connection, furthest behind, ends: its output ends after
        // what was written.
        auto filler = budget.charge(budget.limit());
        std::vector<char> buffer(1 << 16);
        std::size_t read = 0;
        // A count of 0 stands for the end as well as for an error, and either ends the loop. A
        // connection that stayed open would keep the test waiting here.
        for (;;) {
            auto got = co_await replies.reader->read_some(buffer);
            if (got.count == 0) break;
            read += got.count;
        }
        // The whole event would take more than `large` bytes, its text alone being that long, so a
        // smaller total shows that the output was cut short.
        EXPECT_LT(read, large);
        const bool ended = co_await eventually([&] {
            Lock lock(state->registry_mutex);
            return state->registry.control_connections == 0;
        });
        EXPECT_TRUE(ended);
    }());
}

// Each prompt its session has not answered holds one of the connection's places: past them
// the next is "busy". A session that lets its prompts go unanswered (it ended) has them
// answered "ended", and their places serve the next prompt, which its answer reaches.
TEST(ControlConnectionPrompts, UnansweredPromptsHoldTheConnectionsPlacesUntilTheirSessionLetsThemGo) {
    test_support::InProcessState in;
    auto& state = in.state;
    // There is no session task behind this channel: the test holds the receiver and plays the
    // session, deciding when a prompt is answered or let go.
    auto session = runtime::unbounded_channel<session::SessionCommand>(in.runtime.executor());
    {
        SessionEntry entry;
        entry.id = "S";
        entry.requests = session.sender;
        // The entry is in the registry before the connection starts, so its first prompt already
        // finds session "S".
        Lock lock(state->registry_mutex);
        state->registry.sessions.emplace("S", std::move(entry));
    }
    in.runtime.block_on([&]() -> runtime::Task<void> {
        auto executor = co_await boost::asio::this_coro::executor;
        auto& budget = *state->output_budget;
        auto requests = network::make_byte_pipe(executor, network::pipe_capacity, budget);
        auto replies = network::make_byte_pipe(executor, network::pipe_capacity, budget);
        runtime::spawn(executor, run_control_connection(std::nullopt, std::nullopt, state,
                                                        std::make_unique<BufferedReader>(std::move(requests.reader)),
                                                        std::move(replies.writer)));
        BufferedReader answers(std::move(replies.reader));
        // The next answer to a request ("prompted" or "keyed").
        auto next = [&]() -> runtime::Task<nlohmann::json> {
            // Other events on the connection are skipped. A null value means the stream ended or
            // failed, which lets the loops below stop instead of waiting on.
            for (;;) {
                const Line line = co_await answers.read_line();
                if (line.status != Line::Status::line) co_return nlohmann::json();
                auto event = nlohmann::json::parse(line.text);
                const std::string type = event.value("type", "");
                if (type == "prompted" || type == "keyed") co_return event;
            }
        };
        auto prompt = [](const std::string& id) {
            return nlohmann::json{{"type", "prompt"}, {"id", id}, {"session", "S"}, {"text", "hi"}}.dump() + "\n";
        };
        // The answers before the mark are all there are.
        const std::string mark =
            nlohmann::json{{"type", "keys"}, {"id", "MARK"}, {"session", "NONE"}, {"keys", {"Enter"}}}.dump() + "\n";

        constexpr std::size_t places = ConnectionAnswers::in_flight_limit;
        std::string flood;
        // The `<=` makes one prompt more than there are places: with four places, p0 to p3 would
        // take them and p4 would be refused.
        for (std::size_t n = 0; n <= places; ++n) flood += prompt("p" + std::to_string(n));
        EXPECT_TRUE(co_await requests.writer->write_all(flood + mark));
        std::vector<session::Prompt> taken;
        while (taken.size() < places) {
            auto command = co_await session.receiver.receive();
            if (!command) break;
            // Moved out of `command`, which dies with each round: a prompt destroyed here would
            // count as let go and give its place back too early.
            if (auto* given = std::get_if<session::Prompt>(&*command)) taken.push_back(std::move(*given));
        }
        std::vector<nlohmann::json> before_mark;
        // Reading up to the mark proves an absence without a timeout: the held prompts have no
        // answer yet, so the refused one is all that may come before it.
        for (auto answer = co_await next(); !answer.is_null() && answer.value("id", "") != "MARK";
             answer = co_await next())
            if (answer.value("type", "") == "prompted") before_mark.push_back(answer);
        EXPECT_EQ(before_mark.size(), 1u);
        if (before_mark.size() != 1) co_return;
        EXPECT_EQ(before_mark[0].value("id", ""), "p" + std::to_string(places));
        EXPECT_EQ(before_mark[0].value("error", ""), "busy");

        // Destroying the prompts unanswered is what makes the connection answer them "ended" and
        // free their places.
        taken.clear();
        std::set<std::string> ended;
        for (std::size_t n = 0; n < places; ++n) {
            const auto answer = co_await next();
            EXPECT_EQ(answer.value("error", ""), "ended");
            ended.insert(answer.value("id", ""));
        }
        // The set folds repeated ids together, so a full count means that each answer belonged to
        // a different prompt.
        EXPECT_EQ(ended.size(), places);

        // Reaching the session's channel at all shows that a place is free again; with none, the
        // prompt would be answered "busy" and not handed on.
        EXPECT_TRUE(co_await requests.writer->write_all(prompt("again")));
        auto command = co_await session.receiver.receive();
        auto* again = command ? std::get_if<session::Prompt>(&*command) : nullptr;
        EXPECT_TRUE(again);
        if (!again) co_return;
        // No error text is passed, which the client sees as "ok" being true. `again` points into
        // `command`, so `command` has to live until here.
        publish_prompted(*state, again->id, std::nullopt);
        const auto typed = co_await next();
        EXPECT_EQ(typed.value("id", ""), "again");
        EXPECT_EQ(typed.value("ok", false), true);
    }());
}
