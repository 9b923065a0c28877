// The daemon-wide output budget on its own: what it counts and whom it sheds.
#include "server/runtime/output_budget.h"

#include "TestSupport/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using server::runtime::OutputBudget;

struct StandingHolder final : OutputBudget::Holder {
    explicit StandingHolder(std::size_t behind, bool still = true, std::size_t stops = 0, bool paused = false)
        : waiting(behind), still(still), stops(stops), paused(paused) {}
    std::size_t waiting;
    bool still;
    std::size_t stops;
    bool paused;
    std::atomic<bool> cut{false};
    std::size_t behind() const override { return waiting; }
    bool is_shed() const override { return cut.load(); }
    void shed() override { cut.store(true); }
    bool standing_still() const override { return still; }
    bool stopped_now() const override { return paused; }
    std::size_t stops_lately() const override { return stops; }
};

TEST(OutputBudget, PastItsLimitItShedsOnlyTheHolderFurthestBehind) {
    auto budget = OutputBudget::make(100);
    auto near = std::make_shared<StandingHolder>(10);
    auto far = std::make_shared<StandingHolder>(60);
    auto middle = std::make_shared<StandingHolder>(30);
    for (const auto& holder : {near, far, middle}) budget->enrol(holder);

    auto within = budget->charge(100);
    EXPECT_FALSE(near->cut || far->cut || middle->cut);
    auto past = budget->charge(1);
    EXPECT_TRUE(far->cut);
    EXPECT_FALSE(near->cut || middle->cut);
    // The next charge past the limit goes on to the next furthest.
    auto further = budget->charge(1);
    EXPECT_TRUE(middle->cut);
    EXPECT_FALSE(near->cut);
}

// A reader in the middle of its replay holds more than a client that stopped: the one that
// stands still goes first, then one stopped now (a link that takes nothing), then the one that
// stopped and read on most often lately (a flipper before a reader a busy machine held back
// once), the readers only once none of those is left, the furthest behind of those alike first.
TEST(OutputBudget, PastItsLimitItShedsWhoStandsStillThenWhoStoppedMostOftenBeforeWhoReads) {
    auto budget = OutputBudget::make(100);
    auto replaying = std::make_shared<StandingHolder>(80, false);
    auto reading = std::make_shared<StandingHolder>(20, false);
    auto held_once = std::make_shared<StandingHolder>(15, false, 1);
    auto flipping = std::make_shared<StandingHolder>(10, false, 6);
    auto paused = std::make_shared<StandingHolder>(3, false, 0, true);
    auto stopped = std::make_shared<StandingHolder>(5);
    auto holding_nothing = std::make_shared<StandingHolder>(0);
    for (const auto& holder : {replaying, reading, held_once, flipping, paused, stopped, holding_nothing})
        budget->enrol(holder);

    const auto shed_next = [&] { return budget->charge(1); };
    auto past = budget->charge(100);
    std::vector<OutputBudget::Charge> charges;
    std::vector<std::shared_ptr<StandingHolder>> order;
    for (const auto& expected : {stopped, paused, flipping, held_once, replaying}) {
        charges.push_back(shed_next());
        EXPECT_TRUE(expected->cut) << "shed after " << order.size() << " others";
        order.push_back(expected);
        EXPECT_FALSE(reading->cut || holding_nothing->cut);
    }
}

TEST(OutputBudget, SharedBytesCountOnceUntilTheLastHolderLetsGo) {
    auto budget = OutputBudget::make(1 << 20);
    auto piece = server::runtime::counted(*budget, std::make_shared<const std::string>(1000, 'x'), 1000);
    auto shared = piece;
    EXPECT_EQ(budget->used(), 1000u);
    piece.reset();
    EXPECT_EQ(budget->used(), 1000u);
    shared.reset();
    EXPECT_EQ(budget->used(), 0u);
}

TEST(OutputBudget, AHolderGoneOrShedIsPassedOver) {
    auto budget = OutputBudget::make(10);
    auto kept = std::make_shared<StandingHolder>(1);
    {
        auto gone = std::make_shared<StandingHolder>(50);
        budget->enrol(gone);
    }
    auto shed = std::make_shared<StandingHolder>(40);
    shed->cut = true;
    budget->enrol(shed);
    budget->enrol(kept);
    auto past = budget->charge(11);
    EXPECT_TRUE(kept->cut);
}

// Lets go of the last outside reference to itself as soon as it is asked how far behind it
// is, and gives back bytes of its own as it dies, as a link stream's pipe does.
struct VanishingHolder final : OutputBudget::Holder {
    OutputBudget::Charge own;
    mutable std::shared_ptr<VanishingHolder> self;
    std::size_t behind() const override {
        self.reset();
        return 50;
    }
    bool is_shed() const override { return false; }
    void shed() override {}
};

TEST(OutputBudget, AHolderThatDiesWhileItIsShedGivesBackItsBytes) {
    auto budget = OutputBudget::make(100);
    auto holder = std::make_shared<VanishingHolder>();
    holder->own = budget->charge(50);
    budget->enrol(holder);
    std::weak_ptr<VanishingHolder> watched = holder;
    holder->self = holder;
    holder.reset();

    // On a thread of its own, so that a charge that never comes back fails the test; it
    // keeps what it uses alive should it hang.
    auto charged = std::make_shared<std::atomic<bool>>(false);
    std::thread charging([budget, charged] {
        auto past = budget->charge(60);
        *charged = true;
    });
    if (!Testing::until([&] { return charged->load(); })) {
        charging.detach();
        FAIL() << "the charge never came back";
    }
    charging.join();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(budget->used(), 0u);
}

}  // namespace
