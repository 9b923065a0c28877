/*
 * Checks in what order, at what time and on which thread a main executor runs the work it is
 * given, and that cancelled work stays undone. The fake executor is driven by hand through
 * `advance` and `runPosted`, so its tests can state exact times. The Qt executor needs a running
 * event loop, so its tests wait with `Testing::eventually` for flags and counts set by the
 * actions. A third executor discards what it is given, to show what happens when an action is
 * destroyed instead of run.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Patience.h"

#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Platform::FakeMainExecutor;
using Platform::MainExecutor;

TEST(FakeMainExecutor, RunsScheduledActionsInDueOrderWithTheClockAtTheirDueTime) {
    FakeMainExecutor executor;
    const auto start = executor.now();
    std::vector<std::pair<std::string, MainExecutor::Duration>> ran;
    // The name is copied into the returned action, because the parameter of `note` is gone by the
    // time the action runs.
    auto note = [&](std::string name) { return [&, name] { ran.emplace_back(name, executor.now() - start); }; };

    executor.schedule(300ms, note("late"));
    executor.schedule(100ms, note("early"));
    executor.schedule(100ms, note("early-second"));
    executor.post(note("posted"));

    // Stops 1ms short of the first timed action. The posted one runs although it was added last.
    executor.advance(99ms);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].first, "posted");

    // Moves the clock from 99ms to 1099ms in one step, yet the actions must read 100ms and 300ms,
    // their own due times. The two due at 100ms keep the order in which they were scheduled.
    executor.advance(1s);
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran[1], (std::pair<std::string, MainExecutor::Duration>{"early", 100ms}));
    EXPECT_EQ(ran[2].first, "early-second");
    EXPECT_EQ(ran[3], (std::pair<std::string, MainExecutor::Duration>{"late", 300ms}));
    EXPECT_EQ(executor.now() - start, 99ms + 1s);
}

TEST(FakeMainExecutor, CancelledActionsNeverRunAndActionsMayScheduleMore) {
    FakeMainExecutor executor;
    int runs = 0;
    // Adds 100 rather than 1, so a cancelled action that ran after all could not pass for one of
    // the expected runs.
    auto cancelled = executor.schedule(10ms, [&] { runs += 100; });
    executor.schedule(10ms, [&] {
        ++runs;
        executor.schedule(10ms, [&] { ++runs; });
    });
    EXPECT_EQ(executor.pendingCount(), 2u);
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isPending());
    EXPECT_EQ(executor.pendingCount(), 1u);

    // The first action runs with the clock at 10ms, so the one it schedules is due at 20ms and the
    // next 5ms reach it. Counted from 15ms it would be due at 25ms and be missed.
    executor.advance(15ms);
    EXPECT_EQ(runs, 1);
    executor.advance(5ms);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST(FakeMainExecutor, RunPostedLeavesTimeAndLaterActionsAlone) {
    FakeMainExecutor executor;
    const auto start = executor.now();
    std::vector<int> ran;
    executor.schedule(1ms, [&] { ran.push_back(3); });
    executor.post([&] {
        ran.push_back(1);
        executor.post([&] { ran.push_back(2); });
    });
    // Also runs what a posted action posts in turn, which is why 2 follows 1 within a single call.
    executor.runPosted();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(executor.now(), start);
}

TEST(QtMainExecutor, RunsActionsOnTheEventLoopUnlessCancelled) {
    auto& executor = MainExecutor::main();
    bool posted = false, scheduled = false, cancelledRan = false;
    executor.post([&] { posted = true; });
    auto handle = executor.schedule(1ms, [&] { scheduled = true; });
    auto cancelled = executor.schedule(1ms, [&] { cancelledRan = true; });
    cancelled.cancel();
    // Posting from the main thread must not run the action inline.
    EXPECT_FALSE(posted);
    EXPECT_TRUE(handle.isPending());

    EXPECT_TRUE(Testing::eventually([&] { return posted && scheduled; }));
    EXPECT_FALSE(handle.isPending());
    // The cancelled one was due with the other; let its timer fire too.
    bool later = false;
    executor.schedule(5ms, [&] { later = true; });
    EXPECT_TRUE(Testing::eventually([&] { return later; }));
    EXPECT_FALSE(cancelledRan);
}

TEST(QtMainExecutor, ActionsScheduledFromOtherThreadsRunOnTheMainThread) {
    auto& executor = MainExecutor::main();
    QThread* mainThread = QThread::currentThread();
    std::atomic<int> ran = 0;
    std::atomic<bool> onMain = true;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            executor.schedule(1ms, [&] {
                // Once false, this stays false, so a single action on a wrong thread fails the
                // test.
                onMain = onMain && QThread::currentThread() == mainThread;
                ++ran;
            });
            executor.post([&] { ++ran; });
        }
    });
    // After the join all ten actions, five scheduled and five posted, have been handed over, and
    // nothing touches the worker's captures from its own thread any more.
    worker.join();
    EXPECT_TRUE(Testing::eventually([&] { return ran == 10; }));
    EXPECT_TRUE(onMain);
}

namespace {

// Drops what is posted, as the main executor does once the application object is gone.
class DroppingExecutor final : public MainExecutor {
public:
    // Called in this destructor's body, while `post` is still this class's override and `dropped`
    // still exists.
    ~DroppingExecutor() override { retire(); }
    Clock::time_point now() const override { return Clock::now(); }
    void post(std::function<void()>) override { ++dropped; }
    Platform::ScheduledAction schedule(Duration, std::function<void()>) override { return {}; }
    int dropped = 0;
};

// Posts through the handle when destroyed, as a coroutine frame's last owner may.
struct PostsWhenDestroyed {
    explicit PostsWhenDestroyed(Platform::ExecutorHandle handle) : handle(std::move(handle)) {}
    Platform::ExecutorHandle handle;
    ~PostsWhenDestroyed() {
        handle.post([] {});
    }
};

}  // namespace

TEST(ExecutorHandle, AnActionDroppedWhilePostingMayPostAgainAsItIsDestroyed) {
    DroppingExecutor executor;
    auto owner = std::make_shared<PostsWhenDestroyed>(executor.handle());
    // The action takes the last reference to the owner. Dropping it destroys the owner, whose
    // destructor posts a second time while the first post is still under way, hence the count of
    // 2. A handle that held a plain mutex while the action was destroyed would deadlock here.
    executor.handle().post([owner = std::move(owner)] {});
    EXPECT_EQ(executor.dropped, 2);
}
