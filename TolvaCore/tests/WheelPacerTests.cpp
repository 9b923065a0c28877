/*
 * Adds owed wheel units to a WheelPacer, asks for steps at given times and checks what comes back:
 * a list of directions, true for positive units, and the remainder still owed. Times are plain
 * numbers of seconds passed in by the test, so no clock runs. Some tests set the pacer's fields
 * directly to begin in the middle of a run.
 */
#include "TolvaCore/WheelPacer.h"

#include <gtest/gtest.h>

namespace {

using Steps = std::vector<bool>;

struct SteadyCase {
    double owed;
    Steps steps;
    double left;
};

// 2.5 rounds up to three steps and leaves -0.5 owed, so the overpaid half counts against later
// units. 10 sends four and keeps 6 for later calls.
TEST(WheelPacerTest, SteadyRoundsHalfUpAndSendsAtMostFour) {
    const std::vector<SteadyCase> cases = {
        {2.4, {true, true}, 0.4}, {2.5, {true, true, true}, -0.5}, {10, {true, true, true, true}, 6}, {-1, {false}, 0},
        {0.49, {}, 0.49},
    };
    for (const auto& c : cases) {
        WheelPacer pacer(WheelPacer::Behavior::steady);
        pacer.add(c.owed);
        EXPECT_EQ(pacer.steps(1), c.steps) << c.owed;
        EXPECT_DOUBLE_EQ(pacer.owed, c.left) << c.owed;
    }
}

TEST(WheelPacerTest, SettledBelowHalfAUnit) {
    WheelPacer pacer(WheelPacer::Behavior::claude);
    pacer.add(0.49);
    EXPECT_TRUE(pacer.isSettled());
    pacer.add(0.01);
    EXPECT_FALSE(pacer.isSettled());
    pacer.reset();
    EXPECT_TRUE(pacer.isSettled());
}

TEST(WheelPacerTest, ClaudeSendsOneStepPerCallAndHoldsBackCloseOnes) {
    WheelPacer pacer(WheelPacer::Behavior::claude);
    pacer.add(3);
    EXPECT_EQ(pacer.steps(10), Steps{true});
    EXPECT_DOUBLE_EQ(pacer.owed, 2);
    EXPECT_EQ(pacer.steps(10.01), Steps{true});  // fast run: m 1.3, k 1
    EXPECT_DOUBLE_EQ(pacer.owed, 1);
    EXPECT_DOUBLE_EQ(pacer.multiplier, 1.3);
    EXPECT_EQ(pacer.steps(10.05), Steps{});  // 0.04 s after: held back, nothing changes
    EXPECT_DOUBLE_EQ(pacer.owed, 1);
    EXPECT_DOUBLE_EQ(*pacer.lastSend, 10.01);
    // The held back call left lastSend at 10.01, so the gap is 0.19 s, counted from the last step
    // really sent.
    EXPECT_EQ(pacer.steps(10.2), Steps{true});  // a pause: the multiplier starts again
    EXPECT_DOUBLE_EQ(pacer.multiplier, 1);
}

TEST(WheelPacerTest, ClaudeFastRunsPayMoreUnitsPerStep) {
    WheelPacer pacer(WheelPacer::Behavior::claude);
    pacer.add(1000);
    std::vector<double> paid;
    double now = 0, before = pacer.owed;
    for (int i = 0; i < 19; ++i, now += 0.01) {
        ASSERT_EQ(pacer.steps(now), Steps{true});
        paid.push_back(before - pacer.owed);
        before = pacer.owed;
    }
    // The list fits a multiplier that grows by 0.3 per step and is rounded down: 1, 1.3, 1.6 and
    // 1.9 pay 1, and 2.2 pays 2. The eleventh sum ends just under 4 in floating point and so still
    // pays 3.
    EXPECT_EQ(paid, (std::vector<double>{1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6}));

    WheelPacer capped(WheelPacer::Behavior::claude);
    capped.add(3);
    capped.lastSend = 0;
    capped.direction = 1;
    capped.multiplier = 5.9;
    // Three owed units do not cover a step at this multiplier, so nothing is sent and the
    // multiplier stays as it was.
    EXPECT_EQ(capped.steps(0.01), Steps{});
    EXPECT_DOUBLE_EQ(capped.multiplier, 5.9);
}

TEST(WheelPacerTest, ClaudeReversalsWaitForConfirmation) {
    // A positive run, then one negative unit: the first step the other way is sent but not yet
    // paid for, and the old direction stands until a later call settles it.
    auto reversed = [] {
        WheelPacer pacer(WheelPacer::Behavior::claude);
        pacer.direction = 1;
        pacer.lastSend = 0;
        pacer.add(-1);
        EXPECT_EQ(pacer.steps(1), Steps{false});
        EXPECT_TRUE(pacer.flipPending);
        EXPECT_DOUBLE_EQ(pacer.owed, -1);
        EXPECT_EQ(pacer.direction, 1);
        return pacer;
    };
    WheelPacer back = reversed();
    back.add(2);  // positive again within 0.25 s
    EXPECT_EQ(back.steps(1.1), Steps{});
    EXPECT_TRUE(back.flipPending);

    WheelPacer confirmed = reversed();
    // A second call in the same new direction confirms the turn: the unit is paid and the
    // direction changes.
    EXPECT_EQ(confirmed.steps(1.1), Steps{false});
    EXPECT_DOUBLE_EQ(confirmed.owed, 0);
    EXPECT_EQ(confirmed.direction, -1);
    EXPECT_FALSE(confirmed.flipPending);

    WheelPacer late = reversed();
    late.add(2);
    // 0.3 s after the unconfirmed step the wait is over, and the one positive unit left (-1 + 2)
    // goes out as an ordinary step.
    EXPECT_EQ(late.steps(1.3), Steps{true});
    EXPECT_EQ(late.direction, 1);
    EXPECT_DOUBLE_EQ(late.multiplier, 1);
}

}  // namespace
