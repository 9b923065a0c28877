#include "server/runtime/broadcast.h"
#include "server/runtime/channels.h"
#include "server/runtime/select.h"
#include "server/runtime/turn_pool.h"

#include "TestSupport/Waiting.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <vector>

using namespace server::runtime;
using namespace std::chrono_literals;

namespace {

Runtime& test_runtime() {
    static Runtime runtime(4, 4);
    return runtime;
}

template <typename F>
auto run(F body) {
    return test_runtime().block_on(body());
}

}  // namespace

TEST(RuntimeChannels, UnboundedKeepsOrderAndClosesWithTheLastSender) {
    run([]() -> Task<void> {
        auto channel = unbounded_channel<int>(co_await asio::this_coro::executor);
        {
            auto second = channel.sender;
            for (int i = 0; i < 3; ++i) EXPECT_FALSE(second.try_send(i));
        }
        channel.sender = Sender<int>();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(co_await channel.receiver.receive(), i);
        EXPECT_EQ(co_await channel.receiver.receive(), std::nullopt);
    });
}

TEST(RuntimeChannels, SendAfterTheReceiverIsGoneHandsTheValueBack) {
    run([]() -> Task<void> {
        auto channel = unbounded_channel<std::string>(co_await asio::this_coro::executor);
        channel.receiver = Receiver<std::string>();
        EXPECT_EQ(channel.sender.try_send("close"), std::optional<std::string>("close"));
        std::string x = "x";
        EXPECT_FALSE(co_await channel.sender.send(std::move(x)));
    });
}

TEST(RuntimeChannels, BoundedSendWaitsForRoom) {
    run([]() -> Task<void> {
        auto ex = co_await asio::this_coro::executor;
        auto channel = bounded_channel<int>(ex, 2);
        EXPECT_FALSE(channel.sender.try_send(1));
        EXPECT_FALSE(channel.sender.try_send(2));
        EXPECT_EQ(channel.sender.try_send(3), std::optional<int>(3));
        std::atomic<bool> sent{false};
        spawn(ex, [](Sender<int> sender, std::atomic<bool>& sent) -> Task<void> {
            co_await sender.send(int{3});
            sent = true;
        }(channel.sender, sent));
        co_await sleep_for(20ms);
        EXPECT_FALSE(sent.load());
        EXPECT_EQ(co_await channel.receiver.receive(), 1);
        EXPECT_EQ(co_await channel.receiver.receive(), 2);
        EXPECT_EQ(co_await channel.receiver.receive(), 3);
        // The waiting sender resumes in a later turn of the executor.
        for (int turn = 0; turn < 120000 && !sent.load(); ++turn) co_await sleep_for(1ms);
        EXPECT_TRUE(sent.load());
    });
}

TEST(RuntimeChannels, OneshotReportsADroppedSender) {
    run([]() -> Task<void> {
        auto ex = co_await asio::this_coro::executor;
        auto answered = oneshot_channel<int>(ex);
        EXPECT_TRUE(std::move(answered.sender).send(7));
        EXPECT_EQ(co_await answered.receiver.receive(), 7);

        auto dropped = oneshot_channel<int>(ex);
        { auto gone = std::move(dropped.sender); }
        EXPECT_EQ(co_await dropped.receiver.receive(), std::nullopt);
    });
}

namespace {

// Sends a value and completes at once, so that it wins a race against the receive it wakes.
Task<void> send_and_finish(Sender<int> sender, int value) {
    sender.try_send(value);
    co_return;
}

}  // namespace

TEST(RuntimeChannels, AReceiveThatLosesARaceLeavesItsValueQueued) {
    run([]() -> Task<void> {
        using namespace boost::asio::experimental::awaitable_operators;
        auto channel = unbounded_channel<int>(co_await asio::this_coro::executor);
        int received = 0;
        for (int i = 0; i < 200; ++i) {
            auto raced = co_await (channel.receiver.receive() || send_and_finish(channel.sender, i));
            if (raced.index() == 0) {
                EXPECT_EQ(std::get<0>(raced), i);
                ++received;
                continue;
            }
            auto left = co_await channel.receiver.receive();
            EXPECT_EQ(left, i);
            ++received;
        }
        EXPECT_EQ(received, 200);
    });
}

namespace {

// Whether `waker` wakes its waiter within `limit`.
Task<bool> woken_within(Notify& waker, std::chrono::milliseconds limit) {
    using namespace boost::asio::experimental::awaitable_operators;
    auto raced = co_await (waker.wait() || sleep_for(limit));
    co_return raced.index() == 0;
}

}  // namespace

TEST(RuntimeWakeUps, NotifyKeepsOnePermitForTheNextWait) {
    run([]() -> Task<void> {
        auto ex = co_await asio::this_coro::executor;
        Notify waker(ex);
        waker.notify();
        waker.notify();
        EXPECT_TRUE(co_await woken_within(waker, 1s));
        EXPECT_FALSE(co_await woken_within(waker, 20ms));
        spawn(ex, [](Notify& waker) -> Task<void> {
            co_await sleep_for(10ms);
            waker.notify();
        }(waker));
        EXPECT_TRUE(co_await woken_within(waker, 10s));
    });
}

TEST(RuntimeWakeUps, AnAlarmRaisesItsWakerAtTheLastDeadlineSet) {
    run([]() -> Task<void> {
        using Clock = std::chrono::steady_clock;
        auto waker = std::make_shared<Notify>(co_await asio::this_coro::executor);
        Alarm alarm(co_await asio::this_coro::executor, waker);

        // Set again and again while it waits, as a task's loop does: it still goes off.
        auto start = Clock::now();
        const auto deadline = start + 30ms;
        for (int i = 0; i < 3; ++i) {
            alarm.set(deadline);
            co_await sleep_for(5ms);
        }
        EXPECT_TRUE(co_await woken_within(*waker, 10s));
        EXPECT_GE(Clock::now(), deadline);

        // A deadline moved later: the earlier arming raises nothing.
        start = Clock::now();
        alarm.set(start + 50ms);
        alarm.set(start + 100ms);
        EXPECT_TRUE(co_await woken_within(*waker, 10s));
        EXPECT_GE(Clock::now(), start + 100ms);

        // Moved earlier, and one already passed.
        alarm.set(Clock::now() + 1h);
        alarm.set(Clock::now() + 10ms);
        EXPECT_TRUE(co_await woken_within(*waker, 10s));
        alarm.set(Clock::now() - 1ms);
        EXPECT_TRUE(co_await woken_within(*waker, 10s));
    });
}

TEST(RuntimeBroadcast, DeliversInOrderAndReportsLag) {
    run([]() -> Task<void> {
        auto ex = co_await asio::this_coro::executor;
        Broadcast<int> broadcast(4);
        broadcast.send(-1);  // nobody listens: dropped
        auto fast = broadcast.subscribe(ex);
        auto slow = broadcast.subscribe(ex);
        for (int i = 0; i < 6; ++i) {
            broadcast.send(i);
            auto got = co_await fast.receive();
            EXPECT_EQ(*got.value, i);
        }
        auto lag = co_await slow.receive();
        EXPECT_EQ(lag.kind, Received<int>::Kind::lagged);
        EXPECT_EQ(lag.lost, 2u);
        for (int i = 2; i < 6; ++i) EXPECT_EQ(*(co_await slow.receive()).value, i);
        EXPECT_EQ(slow.try_receive().kind, Received<int>::Kind::empty);
        broadcast.close();
        EXPECT_EQ((co_await slow.receive()).kind, Received<int>::Kind::closed);
    });
}

TEST(RuntimeBroadcast, HoldsValuesWithinItsByteBoundAndOnlyUntilEveryoneReceivedThem) {
    run([]() -> Task<void> {
        auto ex = co_await asio::this_coro::executor;
        Broadcast<std::string> broadcast(100, 1000, [](const std::string& text) { return text.size(); });
        auto sent = [&](std::size_t bytes) {
            auto value = std::make_shared<const std::string>(bytes, 'x');
            broadcast.send(value);
            return std::weak_ptr<const std::string>(value);
        };
        auto fast = broadcast.subscribe(ex);
        auto slow = broadcast.subscribe(ex);

        // Received by both: let go at once.
        auto first = sent(400);
        EXPECT_FALSE(first.expired());
        (void)fast.try_receive();
        EXPECT_FALSE(first.expired());
        (void)slow.try_receive();
        EXPECT_TRUE(first.expired());

        // Past the byte bound the oldest go, and the one behind learns of its loss.
        std::vector<std::weak_ptr<const std::string>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(sent(400));
            EXPECT_EQ(fast.try_receive().kind, Received<std::string>::Kind::value);
        }
        EXPECT_TRUE(held.front().expired());
        EXPECT_FALSE(held.back().expired());
        auto lag = slow.try_receive();
        EXPECT_EQ(lag.kind, Received<std::string>::Kind::lagged);
        EXPECT_EQ(lag.lost, 1u);

        // A value larger than the bound is still delivered, alone.
        auto huge = sent(5000);
        EXPECT_EQ(fast.try_receive().value->size(), 5000u);
        slow = {};  // a subscriber that leaves holds nothing back
        EXPECT_TRUE(huge.expired());
    });
}

TEST(RuntimeSelect, SharedWakerServesEverySourceWithoutStarving) {
    run([]() -> Task<void> {
        auto ex = co_await asio::this_coro::executor;
        auto busy = unbounded_channel<int>(ex);
        auto quiet = unbounded_channel<int>(ex);
        auto waker = std::make_shared<Notify>(ex);
        busy.receiver.use_waker(waker);
        quiet.receiver.use_waker(waker);
        for (int i = 0; i < 1000; ++i) busy.sender.try_send(i);
        quiet.sender.try_send(42);
        int turns = 0;
        bool quiet_seen = false;
        while (!quiet_seen) {
            std::optional<int> value;
            auto poll_busy = [&] { return busy.receiver.try_receive(value) == Poll::ready; };
            auto poll_quiet = [&] { return quiet_seen = quiet.receiver.try_receive(value) == Poll::ready; };
            while (!poll_ready(poll_busy, poll_quiet)) co_await waker->wait();
            ++turns;
        }
        EXPECT_LT(turns, 100);

        // Nothing ready: the select waits until a sender wakes it.
        spawn(ex, [](Sender<int> sender) -> Task<void> {
            co_await sleep_for(10ms);
            sender.try_send(5);
        }(quiet.sender));
        std::optional<int> late;
        auto poll_late = [&] { return quiet.receiver.try_receive(late) == Poll::ready; };
        while (!poll_ready(poll_late)) co_await waker->wait();
        EXPECT_EQ(late, 5);
    });
}

TEST(RuntimeTasks, AbortEndsAWaitingTaskAndBlockingWorkRunsOffTheWorkers) {
    run([]() -> Task<void> {
        auto ex = co_await asio::this_coro::executor;
        auto done = unbounded_channel<bool>(ex);
        auto handle = spawn(ex, [](Sender<bool> done) -> Task<void> {
            struct Report {
                Sender<bool> done;
                ~Report() { done.try_send(true); }
            } report{std::move(done)};
            co_await sleep_for(1h);
        }(done.sender));
        done.sender = Sender<bool>();
        handle.abort();
        EXPECT_EQ(co_await done.receiver.receive(), true);
        // The report goes out while the task's frame is torn down, which may be just before
        // another worker marks the handle finished.
        for (int i = 0; i < 120000 && !handle.finished(); ++i) co_await sleep_for(1ms);
        EXPECT_TRUE(handle.finished());

        auto worker = std::this_thread::get_id();
        auto pool_thread = co_await blocking([] { return std::this_thread::get_id(); });
        EXPECT_NE(pool_thread, worker);
        EXPECT_EQ(co_await blocking([] { return 6 * 7; }), 42);

        // Blocking work that loses a race is dropped if it has not started, else runs to its end
        // before the race is over; and nothing else breaks.
        using namespace boost::asio::experimental::awaitable_operators;
        std::atomic<bool> started{false}, finished{false};
        auto raced = co_await (blocking([&started, &finished] {
                                   started = true;
                                   std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                   finished = true;
                                   return 1;
                               }) ||
                               sleep_for(std::chrono::milliseconds(1)));
        EXPECT_EQ(finished.load(), started.load());
        EXPECT_EQ(co_await blocking([] { return 6 * 7; }), 42);
        (void)raced;
    });
}

namespace {

// Holds its worker thread until `other` is set, then sets `own`; false when `other` stayed
// clear for the whole limit, which happens only when the two tasks cannot run at once.
Task<void> hold_until(std::atomic<bool>& own, std::atomic<bool>& other, Sender<bool> met) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    own = true;
    while (!other.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    met.try_send(other.load());
    co_return;
}

}  // namespace

TEST(RuntimeTasks, TasksSpawnedFromATaskRunAtTheSameTime) {
    run([]() -> Task<void> {
        auto ex = co_await asio::this_coro::executor;  // the strand block_on runs this task on
        auto met = unbounded_channel<bool>(ex);
        std::atomic<bool> first{false}, second{false};
        spawn(ex, hold_until(first, second, met.sender));
        spawn(ex, hold_until(second, first, met.sender));
        EXPECT_EQ(co_await met.receiver.receive(), true);
        EXPECT_EQ(co_await met.receiver.receive(), true);
    });
}

namespace {

using Threads = std::pair<std::thread::id, std::thread::id>;

// The thread the task starts on, and the one it goes on with after a wait.
Task<void> report_threads(Sender<Threads> out) {
    const auto first = std::this_thread::get_id();
    co_await sleep_for(1ms);
    out.try_send(Threads{first, std::this_thread::get_id()});
}

}  // namespace

TEST(RuntimeTasks, SessionsSpreadOverTheWorkersButTheFirstAndATaskStaysOnItsWorkersThread) {
    run([]() -> Task<void> {
        auto ex = co_await asio::this_coro::executor;
        std::vector<Executor> placed;
        for (int i = 0; i < 4; ++i) placed.push_back(session_worker(ex));
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NE(&placed[i].context(),
                      &Runtime::current().executor().context());  // where connections are accepted
            for (std::size_t j = i + 1; j < 3; ++j) EXPECT_NE(&placed[i].context(), &placed[j].context());
        }
        EXPECT_EQ(&placed[3].context(), &placed[0].context());  // the other three workers in turn

        auto reports = unbounded_channel<Threads>(ex);
        for (int i = 0; i < 3; ++i) spawn_on(placed[1], report_threads(reports.sender));
        std::set<std::thread::id> seen;
        for (int i = 0; i < 3; ++i) {
            const auto threads = co_await reports.receiver.receive();
            seen.insert(threads->first);
            seen.insert(threads->second);
        }
        EXPECT_EQ(seen.size(), 1u);

        // Anything else than a worker keeps its own place.
        asio::io_context foreign;
        EXPECT_EQ(&session_worker(foreign.get_executor()).context(), &foreign);
    });
}

// Each party runs one piece at a time and the parties take turns: however many pieces one
// party has waiting, and however long they hold, another party's piece runs meanwhile.
TEST(RuntimeTurns, AFloodOfOnePartyWaitsBehindItselfAlone) {
    TurnPool pool(4, 1);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> flood_started = 0;
    for (int i = 0; i < 10; ++i)
        pool.post("flood", [&flood_started, released] {
            ++flood_started;
            released.wait();
        });
    std::promise<void> other;
    pool.post("other", [&other] { other.set_value(); });
    EXPECT_EQ(other.get_future().wait_for(Testing::patience), std::future_status::ready);
    EXPECT_TRUE(Testing::until([&] { return flood_started == 1; }));
    EXPECT_EQ(flood_started, 1) << "the flood's next waits for its first";
    release.set_value();
    pool.join();
    EXPECT_EQ(flood_started, 10);
}

TEST(RuntimeTurns, BlockingWorkInATurnAnswersItsCaller) {
    EXPECT_EQ(run([]() -> Task<std::string> {
                  co_return co_await blocking([] { return std::string("done"); }, test_runtime().content_pool(), "p");
              }),
              "done");
    EXPECT_THROW(run([]() -> Task<int> {
                     co_return co_await blocking([]() -> int { throw std::runtime_error("failed"); },
                                                 test_runtime().content_pool(), "p");
                 }),
                 std::runtime_error);
}

// Floods of several parties, each holding its pieces until released: no party runs more than
// its share of the threads at once, the parties together leave the daemon's own threads, and
// the daemon's work and a party that asks later run while every flood waits.
TEST(RuntimeTurns, EachPartyHoldsAtMostItsShareAndTheDaemonsThreadsStayFree) {
    constexpr unsigned threads = 8, share = 2, kept = 2;
    TurnPool pool(threads, share, kept);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    struct Count {
        std::atomic<int> running = 0, most = 0, started = 0;
    };
    std::map<std::string, Count> counts;
    const std::vector<std::string> floods{"a", "b", "c", "d"};
    for (const auto& party : floods) counts[party];
    for (int i = 0; i < 5; ++i)
        for (const auto& party : floods)
            pool.post(party, [&count = counts[party], released] {
                ++count.started;
                const int now = ++count.running;
                for (int most = count.most; now > most && !count.most.compare_exchange_weak(most, now);) {}
                released.wait();
                --count.running;
            });
    const auto started = [&] {
        int all = 0;
        for (auto& [party, count] : counts) all += count.started;
        return all;
    };
    EXPECT_TRUE(Testing::until([&] { return started() == static_cast<int>(threads - kept); }));
    std::promise<void> daemons, later;
    pool.post("", [&daemons] { daemons.set_value(); });
    EXPECT_EQ(daemons.get_future().wait_for(Testing::patience), std::future_status::ready);
    EXPECT_EQ(started(), static_cast<int>(threads - kept)) << "the floods took the daemon's threads";
    release.set_value();
    pool.post("later", [&later] { later.set_value(); });
    EXPECT_EQ(later.get_future().wait_for(Testing::patience), std::future_status::ready);
    pool.join();
    for (auto& [party, count] : counts) {
        EXPECT_EQ(count.started, 5) << party;
        EXPECT_LE(count.most, static_cast<int>(share)) << party;
    }
}

// A caller cancelled while its work waits drops the work, which never runs; one cancelled
// while its work runs lets the work see it, and resumes once the work has stopped.
TEST(RuntimeTurns, WorkOfACancelledCallerIsDroppedOrSeesTheCancel) {
    TurnPool pool(1, 1);
    std::promise<void> holding_started;
    std::atomic<bool> dropped_ran = false;
    auto& runtime = test_runtime();
    asio::cancellation_signal cancel_running, cancel_waiting;
    auto running = asio::co_spawn(runtime.executor(),
                                  blocking(
                                      [&holding_started] {
                                          holding_started.set_value();
                                          while (!work_cancelled()) std::this_thread::yield();
                                          return std::string("stopped");
                                      },
                                      pool, "p"),
                                  asio::bind_cancellation_slot(cancel_running.slot(), asio::use_future));
    ASSERT_EQ(holding_started.get_future().wait_for(Testing::patience), std::future_status::ready);
    auto waiting = asio::co_spawn(runtime.executor(), blocking([&dropped_ran] { dropped_ran = true; }, pool, "p"),
                                  asio::bind_cancellation_slot(cancel_waiting.slot(), asio::use_future));
    // Emitted on the callers' own executor, as a race or an abort does.
    asio::post(runtime.executor(), [&] { cancel_waiting.emit(asio::cancellation_type::terminal); });
    asio::post(runtime.executor(), [&] { cancel_running.emit(asio::cancellation_type::terminal); });
    EXPECT_EQ(running.get(), "stopped");
    EXPECT_THROW(waiting.get(), boost::system::system_error);
    pool.join();
    EXPECT_FALSE(dropped_ran);
}

// A pool that ends lets a long piece still running see it and stop.
TEST(RuntimeTurns, APoolThatEndsStopsTheLongPieceRunning) {
    TurnPool pool(1, 1);
    std::promise<void> started;
    pool.post("p", [&started] {
        started.set_value();
        while (!work_cancelled()) std::this_thread::yield();
    });
    ASSERT_EQ(started.get_future().wait_for(Testing::patience), std::future_status::ready);
    pool.join();
}
