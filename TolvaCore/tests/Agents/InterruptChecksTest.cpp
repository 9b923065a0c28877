/*
 * Exercises checks that wait out a grace period per session before they run, on a fake executor
 * whose time moves only through advance. Each test schedules callbacks that leave a trace, moves
 * time to just before or past the deadline, and looks at the trace and at the set of pending
 * sessions.
 */
#include "TolvaCore/Agents/InterruptChecks.h"

#include "TestSupport/FakeMainExecutor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

const QUuid first = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid second = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));

class InterruptChecksTest : public testing::Test {
protected:
    // Declared before checks, which is constructed from it; members are built in this order and
    // destroyed in reverse.
    Platform::FakeMainExecutor executor;
    InterruptChecks checks{InterruptChecks::defaultGrace, executor};
    std::vector<int> ran;

    // Returns a callback that appends its number, so ran shows both which checks ran and in what
    // order.
    std::function<void()> record(int check) {
        return [this, check] { ran.push_back(check); };
    }
};

TEST_F(InterruptChecksTest, RunsOnceAfterTheGracePeriod) {
    checks.schedule(first, record(1));
    EXPECT_EQ(checks.pendingSessions(), QSet<QUuid>{first});
    // The default grace is 1500 ms: nothing may run at 1499, and the next millisecond triggers it.
    executor.advance(1499ms);
    EXPECT_TRUE(ran.empty());
    executor.advance(1ms);
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_TRUE(checks.pendingSessions().isEmpty());
    executor.advance(10s);
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(InterruptChecksTest, SchedulingAgainReplacesAndRestartsTheWait) {
    checks.schedule(first, record(1));
    executor.advance(1s);
    checks.schedule(first, record(2));
    // Time is now 2499 ms, past the first deadline of 1500 but 1 ms short of the new one at 2500.
    executor.advance(1499ms);
    EXPECT_TRUE(ran.empty());
    executor.advance(1ms);
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST_F(InterruptChecksTest, SessionsAreIndependent) {
    checks.schedule(first, record(1));
    executor.advance(1s);
    checks.schedule(second, record(2));
    checks.cancel(QUuid::createUuid());  // nothing pending there: nothing changes
    EXPECT_EQ(checks.pendingSessions(), (QSet<QUuid>{first, second}));
    // Reaches 1500 ms, when the first session is due; the second is due at 2500.
    executor.advance(500ms);
    EXPECT_EQ(ran, std::vector<int>{1});
    checks.cancel(second);
    executor.advance(5s);
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(InterruptChecksTest, ACheckIsNoLongerPendingAndMayScheduleTheNext) {
    checks.schedule(first, [this] {
        // Records -1 if the session still counts as pending while its own check runs.
        ran.push_back(checks.pendingSessions().contains(first) ? -1 : 1);
        checks.schedule(first, record(2));
    });
    executor.advance(1500ms);
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_EQ(checks.pendingSessions(), QSet<QUuid>{first});
    executor.advance(1500ms);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(InterruptChecksTest, CancelAllLeavesNothingToRun) {
    checks.schedule(first, record(1));
    checks.schedule(second, record(2));
    checks.cancelAll();
    EXPECT_TRUE(checks.pendingSessions().isEmpty());
    executor.advance(1min);
    EXPECT_TRUE(ran.empty());
    // Cancelling must also withdraw the work queued on the executor, not just empty the set.
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST(InterruptChecks, PendingChecksDieWithTheirOwner) {
    Platform::FakeMainExecutor executor;
    bool ran = false;
    {
        InterruptChecks checks(2s, executor);
        checks.schedule(first, [&ran] { ran = true; });
        executor.advance(1s);
    }
    // The owner died at 1 s of its 2 s grace; the flag outlives it, so a late run would be seen.
    executor.advance(5s);
    EXPECT_FALSE(ran);
}

}  // namespace
