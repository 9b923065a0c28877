#include "Platform/Async.h"
#include "Platform/FutureWatch.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Tells when the coroutine frame holding it goes away.
struct FrameGuard {
    bool* gone;
    ~FrameGuard() { *gone = true; }
};

Platform::Async<int> doubled(QFuture<int> input, bool* resumed, bool* gone) {
    FrameGuard guard{gone};
    const int value = co_await input;
    *resumed = true;
    co_return value * 2;
}

Platform::Async<int> plusOne(Platform::Async<int> inner, bool* resumed) {
    const int value = co_await inner;
    *resumed = true;
    co_return value + 1;
}

TEST(Async, GoesOnWithTheResultOnTheEventLoop) {
    auto [input, fulfil] = Platform::promised<int>();
    bool resumed = false, gone = false;
    const auto result = doubled(input, &resumed, &gone).future();
    EXPECT_FALSE(resumed);
    fulfil(21);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.isFinished(); }));
    EXPECT_EQ(result.result(), 42);
    EXPECT_TRUE(gone);
}

// A producer that went away leaves nothing to read: the waiting coroutines are dropped, each
// one's frame freed and its own future cancelled, instead of reading a result that is not there.
TEST(Async, AProducerThatWentAwayDropsTheWaitingCoroutines) {
    bool resumed = false, gone = false, outerResumed = false;
    QFuture<int> outer;
    {
        auto promise = std::make_unique<QPromise<int>>();
        promise->start();
        outer = plusOne(doubled(promise->future(), &resumed, &gone), &outerResumed).future();
    }  // the promise goes without a result
    ASSERT_TRUE(QTest::qWaitFor([&] { return outer.isFinished(); }));
    EXPECT_TRUE(outer.isCanceled());
    EXPECT_TRUE(gone);
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(outerResumed);

    // Already gone when awaited.
    QFuture<int> cancelled;
    {
        QPromise<int> dropped;
        dropped.start();
        cancelled = dropped.future();
    }
    ASSERT_TRUE(cancelled.isFinished() && cancelled.isCanceled());
    bool again = false, againGone = false;
    const auto late = doubled(cancelled, &again, &againGone).future();
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.isFinished(); }));
    EXPECT_TRUE(late.isCanceled());
    EXPECT_FALSE(again);
}

}  // namespace
