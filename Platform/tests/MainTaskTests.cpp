/*
 * Checks coroutine tasks that wait for futures and pauses through a fake executor, whose time
 * moves only when a test advances it. The tasks are launched with an owner object, and the tests
 * cover the normal course, a producer that goes away and an owner that goes away.
 */
#include "Platform/FakeMainExecutor.h"
#include "Platform/MainTask.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The fallback of -1 is doubled as well, so a lost producer shows as -2.
Platform::Task<int> doubled(Platform::MainExecutor& executor, QFuture<int> value) {
    const int got = co_await Platform::awaited(executor, std::move(value), -1);
    co_return got * 2;
}

// The shared pointer is taken by value, so the coroutine's frame holds a reference for as long as
// it lives; its use count shows whether the frame was freed.
Platform::Task<int> pausedSum(Platform::MainExecutor& executor, std::shared_ptr<int> held, QFuture<int> a, QFuture<int> b) {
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
    const auto sum = Platform::launch(&owner, pausedSum(executor, std::make_shared<int>(1), Platform::finished(2), later));
    executor.advance(99ms);
    EXPECT_FALSE(sum.isFinished());
    // The pause of 100 ms ends here. The first future is already finished and gives 4; the second
    // has no value yet.
    executor.advance(1ms);
    EXPECT_FALSE(sum.isFinished()) << "waits for the second future";
    fulfil(3);
    // The awaiting task resumes through the executor, so posted work is run before the result is
    // read: 3 doubled is 6.
    executor.runPosted();
    ASSERT_TRUE(sum.isFinished());
    EXPECT_EQ(sum.result(), 4 + 6 + 1);
}

TEST(MainTask, AFutureWhoseProducerWentAwayGivesTheFallback) {
    Platform::FakeMainExecutor executor;
    QObject owner;
    std::optional<std::function<void(int)>> producer;
    auto [future, fulfil] = Platform::promised<int>();
    producer = std::move(fulfil);
    const auto result = Platform::launch(&owner, doubled(executor, future));
    // Destroys the function that could have given the value, which the optional held so that the
    // test can choose the moment.
    producer.reset();
    executor.runPosted();
    ASSERT_TRUE(result.isFinished());
    EXPECT_EQ(result.result(), -2);
}

TEST(MainTask, AGoneOwnerDropsTheWholeTask) {
    Platform::FakeMainExecutor executor;
    auto owner = std::make_unique<QObject>();
    const auto held = std::make_shared<int>(1);
    const auto sum = Platform::launch(owner.get(), pausedSum(executor, held, Platform::finished(1), Platform::finished(1)));
    // One reference here and one in the task, which is paused at this point.
    EXPECT_EQ(held.use_count(), 2);
    owner.reset();
    // Goes well past the pause, so a task that was still alive would resume and finish.
    executor.advance(1s);
    EXPECT_TRUE(sum.isCanceled());
    EXPECT_EQ(held.use_count(), 1) << "the frames were freed";
}
