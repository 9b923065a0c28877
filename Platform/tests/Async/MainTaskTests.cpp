/*
 * Checks how coroutine tasks wait for futures and pauses, and how they end when a producer, an
 * owner or an executor goes away. Each test launches a small coroutine under an owner, then
 * settles the future or destroys one of the parties, and looks at the future that `launch`
 * returned. Tasks using `awaited` go on through the fake executor, so the test must drain it by
 * hand; those using `awaitedOrDropped` go on from the real event loop. Reference counts and flags
 * held in the coroutine frames show whether the frames were freed.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Async/MainTask.h"
#include "Platform/tests/HalfFinished.h"
#include "TestSupport/Patience.h"

#include <QTest>

#include <optional>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The fallback of -1 is doubled like a real value, so a lost producer shows as -2.
Platform::Task<int> doubled(Platform::MainExecutor& executor, QFuture<int> value) {
    const int got = co_await Platform::awaited(executor, std::move(value), -1);
    co_return got * 2;
}

// `held` is taken by value and so lives in the coroutine frame: its use count tells whether the
// frame still exists. The executor is only a reference and must outlive the task's use of it.
Platform::Task<int> pausedSum(Platform::MainExecutor& executor, std::shared_ptr<int> held, QFuture<int> a,
                              QFuture<int> b) {
    co_await Platform::pause(executor, 100ms);
    const int first = co_await doubled(executor, std::move(a));
    const int second = co_await doubled(executor, std::move(b));
    co_return first + second + *held;
}

}  // namespace

TEST(MainTask, AwaitsFuturesAndPausesThroughTheExecutor) {
    Platform::FakeMainExecutor executor;
    QObject owner;
    auto [later, fulfil] = Platform::promised<int>();
    const auto sum =
        Platform::launch(&owner, pausedSum(executor, std::make_shared<int>(1), Platform::finished(2), later));
    executor.advance(99ms);
    EXPECT_FALSE(sum.isFinished());
    // Ends the pause at exactly 100ms. The first future is already finished, so the task moves on
    // to the second and stops there.
    executor.advance(1ms);
    EXPECT_FALSE(sum.isFinished()) << "waits for the second future";
    fulfil(3);
    // Fulfilling the future does not by itself carry the task on for the test to see; the executor
    // has to be drained first.
    executor.runPosted();
    ASSERT_TRUE(sum.isFinished());
    EXPECT_EQ(sum.result(), 4 + 6 + 1);
}

TEST(MainTask, AFutureWhoseProducerWentAwayGivesTheFallback) {
    Platform::FakeMainExecutor executor;
    QObject owner;
    // Held in an optional so that the test can destroy the producer at a chosen moment, without a
    // value ever being given.
    std::optional<std::function<void(int)>> producer;
    auto [future, fulfil] = Platform::promised<int>();
    producer = std::move(fulfil);
    const auto result = Platform::launch(&owner, doubled(executor, future));
    producer.reset();
    executor.runPosted();
    ASSERT_TRUE(result.isFinished());
    EXPECT_EQ(result.result(), -2);
}

TEST(MainTask, AGoneOwnerDropsTheWholeTask) {
    Platform::FakeMainExecutor executor;
    auto owner = std::make_unique<QObject>();
    const auto held = std::make_shared<int>(1);
    const auto sum =
        Platform::launch(owner.get(), pausedSum(executor, held, Platform::finished(1), Platform::finished(1)));
    // One reference is the test's own, the other is the paused frame's.
    EXPECT_EQ(held.use_count(), 2);
    owner.reset();
    // Goes well past the 100ms pause, so a task that was still alive would have been resumed by
    // now.
    executor.advance(1s);
    EXPECT_TRUE(sum.isCanceled());
    EXPECT_EQ(held.use_count(), 1) << "the frames were freed";
}

TEST(MainTask, AResultArrivingAfterItsExecutorIsGoneIsDropped) {
    // The next executor takes the same place, as the next test's does: the late result must not reach it.
    std::optional<Platform::FakeMainExecutor> executor;
    executor.emplace();
    QObject owner;
    auto [later, fulfil] = Platform::promised<int>();
    const auto result = Platform::launch(&owner, doubled(*executor, later));
    // Destroys the first executor and builds another in the same storage. A task that kept a bare
    // pointer to the old one would now reach the new one unnoticed.
    executor.emplace();
    fulfil(1);
    EXPECT_EQ(executor->pendingCount(), 0u);
    executor->runPosted();
    // The owner is still alive and no result was delivered, so the launched future is left
    // unfinished.
    EXPECT_FALSE(result.isFinished());
}

TEST(MainTask, AFutureAwaitedWhileItsProducerIsStillFinishingGivesItsResultOnce) {
    Platform::FakeMainExecutor executor;
    QObject owner;
    Testing::HalfFinished producer(21);
    // The task starts waiting between the producer's two steps, the moment at which a result could
    // be missed or taken twice. The expected 42 is 21 doubled.
    const auto result = Platform::launch(&owner, doubled(executor, producer.future()));
    producer.finishTheRest();
    executor.runPosted();
    ASSERT_TRUE(result.isFinished());
    EXPECT_EQ(result.result(), 42);
}

namespace {

// Tells when the coroutine frame holding it goes away.
struct FrameGuard {
    // Points at the test's own flag, which must outlive the frame.
    bool* gone;
    ~FrameGuard() { *gone = true; }
};

// The guard is made before the wait, so it is destroyed whether the body returns or the frame is
// dropped while suspended. `gone` without `resumed` therefore means the task was dropped at the
// wait.
Platform::Task<int> doubledOrDropped(QFuture<int> input, bool* resumed, bool* gone) {
    FrameGuard guard{gone};
    const int value = co_await Platform::awaitedOrDropped(std::move(input));
    *resumed = true;
    co_return value * 2;
}

// Owns the inner task by value, so dropping the outer frame takes the inner one with it.
Platform::Task<int> plusOne(Platform::Task<int> inner, bool* resumed) {
    const int value = co_await std::move(inner);
    *resumed = true;
    co_return value + 1;
}

// A QPromise destroyed without finish() cancels its future. The returned future is made before the
// local promise goes, so the caller receives one that is already cancelled.
QFuture<int> cancelledFuture() {
    QPromise<int> dropped;
    dropped.start();
    return dropped.future();
}

}  // namespace

TEST(MainTask, AwaitedOrDroppedGoesOnAtOnceWhenFinishedElseOnTheEventLoop) {
    QObject owner;
    bool resumed = false, gone = false;
    const auto ready = Platform::launch(&owner, doubledOrDropped(Platform::finished(4), &resumed, &gone));
    // Set before the event loop has had a turn: with a finished future the body runs to its end
    // inside `launch`.
    EXPECT_TRUE(resumed);
    ASSERT_TRUE(ready.isFinished());
    EXPECT_EQ(ready.result(), 8);

    auto [input, fulfil] = Platform::promised<int>();
    // The first task has already set both flags, so they are cleared before the second uses them.
    resumed = gone = false;
    const auto later = Platform::launch(&owner, doubledOrDropped(input, &resumed, &gone));
    EXPECT_FALSE(resumed);
    fulfil(21);
    EXPECT_FALSE(resumed) << "goes on from the event loop";
    ASSERT_TRUE(Testing::eventually([&] { return later.isFinished(); }));
    EXPECT_EQ(later.result(), 42);
    EXPECT_TRUE(gone);
}

// A producer that went away leaves nothing to read: the whole task is dropped, its frames freed
// and its launched future cancelled, instead of reading a result that is not there.
TEST(MainTask, AProducerThatWentAwayDropsTheTaskAwaitingItOrDropped) {
    struct Case {
        const char* name;
        bool cancelledBeforeAwaited;
    };
    for (const Case& c : {Case{"while waiting", false}, Case{"already when awaited", true}}) {
        SCOPED_TRACE(c.name);
        QObject owner;
        bool resumed = false, gone = false, outerResumed = false;
        QFuture<int> outer;
        if (c.cancelledBeforeAwaited) {
            outer =
                Platform::launch(&owner, plusOne(doubledOrDropped(cancelledFuture(), &resumed, &gone), &outerResumed));
        } else {
            // Lives until the end of this branch, so it is destroyed after the task has begun to
            // wait on its future.
            auto promise = std::make_unique<QPromise<int>>();
            promise->start();
            outer =
                Platform::launch(&owner, plusOne(doubledOrDropped(promise->future(), &resumed, &gone), &outerResumed));
        }  // the promise goes without a result
        // A cancelled future counts as finished too, so this wait also ends for a dropped task;
        // the next check tells the two apart.
        ASSERT_TRUE(Testing::eventually([&] { return outer.isFinished(); }));
        EXPECT_TRUE(outer.isCanceled());
        EXPECT_TRUE(gone);
        EXPECT_FALSE(resumed);
        // The drop must reach the awaiting task as well: neither body may go past its wait.
        EXPECT_FALSE(outerResumed);
    }
}

TEST(MainTask, AnOwnerGoneWhileAwaitingOrDroppedDropsTheTaskWhenTheFutureFinishes) {
    auto owner = std::make_unique<QObject>();
    auto [input, fulfil] = Platform::promised<int>();
    bool resumed = false, gone = false;
    const auto result = Platform::launch(owner.get(), doubledOrDropped(input, &resumed, &gone));
    owner.reset();
    // The future does deliver a real value here. `resumed` must stay false all the same, since the
    // body may not go on once its owner is gone.
    fulfil(1);
    ASSERT_TRUE(Testing::eventually([&] { return result.isFinished(); }));
    EXPECT_TRUE(result.isCanceled());
    EXPECT_TRUE(gone);
    EXPECT_FALSE(resumed);
}
