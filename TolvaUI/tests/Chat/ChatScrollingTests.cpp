// The transcript's scrolling without widgets: a simulated column of rows reports its geometry
// the way the list does, and the fake clock runs the waits.

#include "TestSupport/FakeMainExecutor.h"
#include "TolvaUI/Chat/ChatScrolling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Rows of given heights, 16 apart, under a 20-point top padding, seen through a viewport.
class SimulatedColumn final : public ChatScrolling::Host {
public:
    struct Row {
        QString id;
        double height;
    };
    std::vector<Row> rows;
    double viewport = 400;
    // The content position at the viewport's top edge, from 0 to maximum().
    double offset = 0;
    int olderRequests = 0;
    int bottomScrolls = 0;
    // Set after construction, because the scrolling takes its host when it is built. It has to be
    // set before the first report.
    ChatScrolling* scrolling = nullptr;

    // The row at index 10, after ten rows of 100 points, starts at 20 + 10 * 116 = 1180.
    double top(std::size_t index) const {
        double y = 20;
        for (std::size_t i = 0; i < index; ++i) y += rows[i].height + 16;
        return y;
    }
    // Thirty rows of 100 points give 3384 + 100 = 3484, with no padding below the last. The empty
    // case is handled apart because size() - 1 would wrap around.
    double height() const { return rows.empty() ? 20 : top(rows.size() - 1) + rows.back().height; }
    // Held at 0 when the content is shorter than the viewport; otherwise the clamps below would
    // get an upper bound under their lower one.
    double maximum() const { return std::max(0.0, height() - viewport); }

    // Every row reports its frame, then the content and the scroll geometry.
    void report() {
        // The rows come first, so the frames are up to date when the content change is handled.
        // The id serves as both segment and key here.
        for (std::size_t i = 0; i < rows.size(); ++i)
            scrolling->rowFrame(rows[i].id, rows[i].id, top(i) + rows[i].height, rows[i].height);
        // This call may move the offset through the host's scroll methods. The next line reads the
        // offset afterwards, so it reports the new place and not the old one.
        scrolling->contentChanged({height(), offset, viewport});
        scrolling->scrollChanged({offset, viewport, offset + viewport >= height() - 40});
    }
    // The user drags the view to an offset.
    void drag(double to) {
        offset = std::clamp(to, 0.0, maximum());
        report();
    }

    // Moves the offset without reporting back, so a test decides itself when the new geometry is
    // reported.
    void scrollToBottomEdge(int) override {
        ++bottomScrolls;
        offset = maximum();
    }
    void scrollToOffset(double y) override { offset = std::clamp(y, 0.0, maximum()); }
    // A unitY of 0 puts the row's top at the viewport's top and 1 puts its bottom at the
    // viewport's bottom. An id that is not in the column leaves the offset alone.
    void scrollToRow(const QString& id, double unitY) override {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id) offset = std::clamp(top(i) + unitY * (rows[i].height - viewport), 0.0, maximum());
    }
    // Only counted; the tests add rows and update the facts themselves.
    void loadOlder() override { ++olderRequests; }
};

// The end is not included, and names follow the number: joining 80 to 100 with 100 to 130 gives
// one column without doubled ids.
std::vector<SimulatedColumn::Row> rowsNamed(int from, int to, double height = 100) {
    std::vector<SimulatedColumn::Row> rows;
    for (int i = from; i < to; ++i) rows.push_back({QStringLiteral("r%1").arg(i), height});
    return rows;
}

// The number of rows only decides whether the transcript counts as empty and has a last row time;
// the rows themselves are in the column.
ChatScrollFacts loadedWith(std::size_t rows, quint64 start = 0, bool hasOlder = false) {
    ChatScrollFacts facts;
    facts.loaded = true;
    facts.empty = rows == 0;
    facts.start = start;
    facts.hasOlder = hasOlder;
    if (rows) facts.lastRowAt = 1000;
    return facts;
}

class ChatScrollingTest : public ::testing::Test {
protected:
    Platform::FakeMainExecutor clock;
    SimulatedColumn column;
    // Declared after the column and the clock it refers to, so it is built after them and
    // destroyed before them.
    ChatScrolling scrolling{column, clock};

    void SetUp() override { column.scrolling = &scrolling; }

    // Opens on 30 rows of 100 points and lets the pin task settle the view.
    void openOnThirtyRows() {
        column.rows = rowsNamed(0, 30);
        column.report();
        scrolling.appear(loadedWith(30));
        column.report();
        // Longer than the 30 + 150 ms the pin task takes, so the view has settled when this
        // returns.
        clock.advance(200ms);
    }
};

TEST_F(ChatScrollingTest, SettlesWhenTheTranscriptLoadsEmptyOrFailsAndAfterTheFallbackWait) {
    struct Case {
        const char* name;
        ChatScrollFacts facts;
        bool settledAtOnce;
        bool settledAfterFallback;
    };
    ChatScrollFacts failed;
    failed.failed = true;
    // Without the time of a last row the view is not pinned, which leaves the fallback wait as the
    // only way to settle.
    ChatScrollFacts unpinned = loadedWith(3);
    unpinned.lastRowAt.reset();
    const Case cases[] = {
        {"loaded empty", loadedWith(0), true, true},
        {"failure", failed, true, true},
        {"not loaded", ChatScrollFacts{}, false, false},
        // Rows that never pin: only the 1.5 s wait settles them.
        {"loaded with rows", unpinned, false, true},
    };
    for (const Case& c : cases) {
        // A clock, column and scrolling of its own for each case, so no wait carries over.
        Platform::FakeMainExecutor executor;
        SimulatedColumn host;
        ChatScrolling subject(host, executor);
        host.scrolling = &subject;
        subject.appear(ChatScrollFacts{});
        subject.update(c.facts);
        EXPECT_EQ(subject.isSettled(), c.settledAtOnce) << c.name;
        // One millisecond short of the fallback, to catch a wait that ends early as well as one
        // that ends late. The transcript that is not loaded stays unsettled even after it.
        executor.advance(1499ms);
        if (c.settledAtOnce) continue;
        EXPECT_FALSE(subject.isSettled()) << c.name;
        executor.advance(1ms);
        EXPECT_EQ(subject.isSettled(), c.settledAfterFallback) << c.name;
    }
}

TEST_F(ChatScrollingTest, OpensPinnedToTheBottomAndSettlesThroughThePinTask) {
    column.rows = rowsNamed(0, 30);
    scrolling.appear(loadedWith(30));
    // The column is at its end as soon as appear returns, before the clock has moved or any
    // geometry was reported.
    EXPECT_EQ(column.offset, column.maximum());
    EXPECT_FALSE(scrolling.isSettled());
    clock.advance(30ms);
    EXPECT_FALSE(scrolling.isSettled()) << "the second scroll comes 0.15 s later";
    clock.advance(150ms);
    EXPECT_TRUE(scrolling.isSettled());
    EXPECT_EQ(column.bottomScrolls, 3);
    EXPECT_TRUE(scrolling.isAtBottom());
    EXPECT_FALSE(scrolling.showsBottomButton());
}

TEST_F(ChatScrollingTest, ScrollingUpByMoreThanHalfAPointReleasesTheBottom) {
    openOnThirtyRows();
    const double bottom = column.offset;
    column.offset = bottom - 0.5;
    column.report();
    EXPECT_TRUE(scrolling.isAtBottom()) << "still within 40 points of the end";
    // The bottom is 3484 - 400 = 3084. At 3045 the view ends at 3445, past the limit of 3444, and
    // still counts as being at the bottom; two points higher it ends at 3443 and is released.
    column.drag(bottom - 39);
    EXPECT_TRUE(scrolling.isAtBottom());
    column.drag(bottom - 41);
    EXPECT_FALSE(scrolling.isAtBottom());
    EXPECT_TRUE(scrolling.showsBottomButton());
    // Down again but short of the last 40 points stays released; reaching them returns.
    column.drag(bottom - 100);
    column.drag(bottom - 60);
    EXPECT_FALSE(scrolling.isAtBottom());
    column.drag(bottom - 20);
    EXPECT_TRUE(scrolling.isAtBottom());
}

TEST_F(ChatScrollingTest, WhileReleasedNewRowsStatusAndMenuChangesLeaveTheViewAlone) {
    openOnThirtyRows();
    column.drag(500);
    ASSERT_FALSE(scrolling.isAtBottom());
    // The column grows, but the new height is reported only after the calls below have had their
    // chance to scroll.
    column.rows.push_back({"r30", 100});
    auto facts = loadedWith(31);
    facts.lastRowAt = 2000;
    scrolling.update(facts);
    scrolling.statusChanged();
    scrolling.menuChanged();
    scrolling.recentHeightChanged();
    column.report();
    // Lets any delayed scroll come due, such as the one 80 ms after a menu change.
    clock.advance(500ms);
    EXPECT_EQ(column.offset, 500);

    scrolling.returnToBottom();
    EXPECT_TRUE(scrolling.isAtBottom());
    EXPECT_EQ(column.offset, column.maximum());
    column.rows.push_back({"r31", 100});
    // A later last row time is what tells the scrolling that a row was added. The update alone has
    // to follow it, without a report.
    facts.lastRowAt = 3000;
    scrolling.update(facts);
    EXPECT_EQ(column.offset, column.maximum()) << "at the bottom a new row is followed";
}

TEST_F(ChatScrollingTest, AResizeStaysPinnedAtTheBottomAndDoesNotJumpWhenReleased) {
    openOnThirtyRows();
    // The end moves from 3084 to 3184, so keeping the old offset would leave the last 100 points
    // out of sight.
    column.viewport = 300;
    column.report();
    EXPECT_EQ(column.offset, column.maximum());
    column.drag(700);
    ASSERT_FALSE(scrolling.isAtBottom());
    column.viewport = 500;
    column.report();
    EXPECT_EQ(column.offset, 700);
    EXPECT_FALSE(scrolling.isAtBottom());
}

TEST_F(ChatScrollingTest, OlderRowsInsertedAboveKeepTheTopmostVisibleRowInPlace) {
    // The three cases: the anchored row measured with the rest, measured only after the
    // content grew, and user scrolling during the hold.
    for (int variant = 0; variant < 3; ++variant) {
        Platform::FakeMainExecutor executor;
        SimulatedColumn host;
        ChatScrolling subject(host, executor);
        host.scrolling = &subject;
        // The row r109 ends at 1164, above the offset of 1234 set below, so r110 is the topmost
        // row still visible and becomes the anchor.
        host.rows = rowsNamed(100, 130);
        subject.appear(loadedWith(30, 5000, true));
        host.report();
        executor.advance(200ms);
        host.drag(1234);
        ASSERT_FALSE(subject.isAtBottom());
        const double topVisible = host.top(10) + 100;  // r110 ends 74 points below the viewport's top
        ASSERT_GT(topVisible, 1234);
        const double gap = topVisible - host.offset;

        // Twenty rows of 70 points push the old ones down by 20 * 86 = 1720, so the offset has to
        // go from 1234 to 2954 to keep r110 in place.
        auto rows = rowsNamed(80, 100, 70);
        rows.insert(rows.end(), host.rows.begin(), host.rows.end());
        host.rows = rows;
        // The lower start says that rows were added above. It has to come before the new frames
        // are reported, while the scrolling still knows where the anchor was.
        subject.update(loadedWith(50, 3000, true));
        if (variant == 1) {
            // The anchored row is built again and unmeasured when the content grows.
            subject.rowGone("r110", "r110");
            subject.contentChanged({host.height(), host.offset, host.viewport});
            EXPECT_NEAR(host.top(30) + 100 - host.offset, gap, 0.5) << "placed through its id";
        }
        // A drag far away from the anchor during the hold: the anchor still wins and the gap is
        // restored.
        if (variant == 2) host.drag(200);
        host.report();
        const std::size_t anchored = 20 + 10;
        EXPECT_EQ(host.rows[anchored].id, "r110");
        EXPECT_NEAR(host.top(anchored) + 100 - host.offset, gap, 0.5) << variant;
        EXPECT_FALSE(subject.isAtBottom()) << variant;
        // After the hold the user scrolls freely again.
        executor.advance(600ms);
        // Reaches the end and stays there, which a hold still in force would prevent.
        host.drag(host.maximum());
        EXPECT_TRUE(subject.isAtBottom()) << variant;
    }
}

TEST_F(ChatScrollingTest, OlderRowsArrivingAtTheBottomKeepItPinned) {
    openOnThirtyRows();
    auto rows = rowsNamed(-20, 0);
    rows.insert(rows.end(), column.rows.begin(), column.rows.end());
    column.rows = rows;
    scrolling.update(loadedWith(50, 0, false));
    // The start goes from 0 to 500 and then down to 100. Only the last step lowers it, as older
    // rows arriving do, and the view must stay at the bottom through all of them.
    auto earlier = loadedWith(30, 500);
    scrolling.update(earlier);
    scrolling.update(loadedWith(50, 100));
    column.report();
    EXPECT_EQ(column.offset, column.maximum());
}

TEST_F(ChatScrollingTest, NearTheTopPagesLoadAThirdOfASecondApartWhileOlderRowsExist) {
    column.rows = rowsNamed(0, 30);
    auto facts = loadedWith(30, 9000, true);
    scrolling.appear(facts);
    column.report();
    clock.advance(300ms);
    EXPECT_EQ(column.olderRequests, 0) << "at the bottom, far from the top";
    column.drag(100);
    EXPECT_TRUE(scrolling.isNearTop());
    // The first page waits 100 ms after the top comes near, so passing by it quickly asks for
    // nothing.
    clock.advance(99ms);
    EXPECT_EQ(column.olderRequests, 0);
    clock.advance(1ms);
    EXPECT_EQ(column.olderRequests, 1);

    for (int page = 2; page <= 4; ++page) {
        facts.isLoadingOlder = true;
        scrolling.update(facts);
        facts.isLoadingOlder = false;
        // A lower start marks the page as arrived. The next request then comes 300 ms later
        // without another scroll, as the view is still near the top.
        facts.start -= 1000;
        scrolling.update(facts);
        clock.advance(299ms);
        EXPECT_EQ(column.olderRequests, page - 1);
        clock.advance(1ms);
        EXPECT_EQ(column.olderRequests, page);
    }
    // No more pages once the start is reached, nor while a page is loading.
    facts.hasOlder = false;
    facts.isLoadingOlder = true;
    scrolling.update(facts);
    facts.isLoadingOlder = false;
    scrolling.update(facts);
    clock.advance(1s);
    EXPECT_EQ(column.olderRequests, 4);
}

TEST_F(ChatScrollingTest, NoOlderPageIsAskedForBeforeTheViewSettled) {
    // Two rows reach down to 236, less than the viewport of 400, so the view is near the top from
    // the start and only the missing settling holds the request back.
    column.rows = rowsNamed(0, 2);
    ChatScrollFacts facts;
    facts.hasOlder = true;
    scrolling.appear(facts);
    column.report();
    clock.advance(1s);
    EXPECT_TRUE(scrolling.isNearTop());
    EXPECT_EQ(column.olderRequests, 0);
    facts.loaded = true;
    facts.empty = false;
    facts.lastRowAt = 10;
    scrolling.update(facts);
    column.report();
    // Settling takes 180 ms and the request 100 more, so 300 ms has room for exactly one page.
    clock.advance(300ms);
    EXPECT_TRUE(scrolling.isSettled());
    EXPECT_EQ(column.olderRequests, 1) << "0.1 s after settling";
}

TEST_F(ChatScrollingTest, AGoneRowRemovesOnlyItsOwnEntry) {
    // The arguments are segment, key, bottom and height. Entries are stored by key and remember
    // the segment that reported last, so a segment leaving late cannot remove its successor's
    // entry.
    scrolling.rowFrame("steps-a", "b", 100, 50);
    scrolling.rowFrame("steps-c", "b", 300, 60);  // a later row took the key
    scrolling.rowGone("steps-a", "b");
    ASSERT_TRUE(scrolling.spots().bottoms.contains("b"));
    EXPECT_EQ(scrolling.spots().bottoms["b"].segment, "steps-c");
    scrolling.rowGone("steps-c", "b");
    EXPECT_FALSE(scrolling.spots().bottoms.contains("b"));
}

TEST_F(ChatScrollingTest, AMenuChangeAtTheBottomScrollsAfterAShortWait) {
    openOnThirtyRows();
    // Opening already scrolled to the bottom a few times, so only the difference counts.
    const int before = column.bottomScrolls;
    scrolling.menuChanged();
    clock.advance(79ms);
    EXPECT_EQ(column.bottomScrolls, before);
    clock.advance(1ms);
    EXPECT_EQ(column.bottomScrolls, before + 1);
}

}  // namespace
