/*
 * Checks the geometry of dragging tabs and dividers between panes, using literal sizes and
 * layouts, so no window is needed. A drop is followed in the order it happens: a pointer position
 * resolves to a zone, the zone edits a PaneLayout, and separate functions give the highlight
 * rectangle and the tab index. The divider tests then go from fractions to lengths, from a drag to
 * new fractions, and from those into a layout. Each test builds its own values, so they can run in
 * any order.
 */
#include "Projects/Panes/PaneDividers.h"
#include "Projects/Panes/PaneDropZone.h"

#include <gtest/gtest.h>

namespace {

using Edge = PaneLayout::Edge;

// Turns a zone into text so that a table row can state its expected result as a string and a
// failure prints readable words. The side is left out for center, where it has no bearing on the
// result.
std::string describe(const PaneDropZone& zone) {
    // Indexed by the numeric value of the side, so the order here must match the order of the Edge
    // enumerators.
    static const char* const sides[] = {"leading", "trailing", "top", "bottom"};
    switch (zone.kind) {
    case PaneDropZone::Kind::edge: return std::string("edge ") + sides[int(zone.side)];
    case PaneDropZone::Kind::outer: return std::string("outer ") + sides[int(zone.side)];
    case PaneDropZone::Kind::center: return "center";
    }
    return "?";
}

// The same number gives an equal id on every call, which lets two separately built layouts compare
// equal. Zero would give the null QUuid, so the tests count from 1.
QUuid id(uint number) { return QUuid(number, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

}  // namespace

// An edge zone takes the outer quarter of a side: at width 400, x = 99 is still leading while x =
// 100 is center. An outer zone is a band less than 32 wide, present only on the sides passed in,
// and it wins over the edge zone. When two sides are equally near, as at (20, 20) or (40, 40) in a
// square, leading wins over top. A size with a zero dimension gives center, even with all outer
// sides on offer.
TEST(PaneDropZone, ResolvesThePointerOnAContentArea) {
    const std::set<Edge> none;
    const std::set<Edge> leadingAndTop{Edge::leading, Edge::top};
    const std::set<Edge> all{Edge::leading, Edge::trailing, Edge::top, Edge::bottom};
    const struct {
        QPointF at;
        QSizeF size;
        std::set<Edge> outer;
        std::string zone;
    } cases[] = {
        {{50, 150}, {400, 300}, none, "edge leading"},
        {{200, 150}, {400, 300}, none, "center"},
        {{100, 75}, {400, 300}, none, "center"},
        {{99, 75}, {400, 300}, none, "edge leading"},
        {{350, 150}, {400, 300}, none, "edge trailing"},
        {{200, 280}, {400, 300}, none, "edge bottom"},
        {{200, 10}, {400, 300}, none, "edge top"},
        {{10, 20}, {400, 300}, leadingAndTop, "outer leading"},
        {{31.9, 200}, {400, 300}, leadingAndTop, "outer leading"},
        {{32, 200}, {400, 300}, leadingAndTop, "edge leading"},
        {{200, 10}, {400, 300}, leadingAndTop, "outer top"},
        {{390, 150}, {400, 300}, leadingAndTop, "edge trailing"},
        {{20, 20}, {400, 400}, all, "outer leading"},
        {{40, 40}, {400, 400}, none, "edge leading"},
        {{0, 0}, {0, 300}, all, "center"},
        {{5, 5}, {400, 0}, all, "center"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(PaneDropZone::resolve(c.at, c.size, c.outer)), c.zone) << c.at.x() << ", " << c.at.y();
}

TEST(PaneDropZone, OuterEdgesAreTheWorkspaceEdgesAPaneTouches) {
    const QSizeF area(800, 600);
    // With 1 as the last argument the result is empty, although this rectangle touches all four
    // sides.
    EXPECT_EQ(PaneDropZone::outerEdges({0, 0, 800, 600}, area, 1), std::set<Edge>{});
    EXPECT_EQ(PaneDropZone::outerEdges({0, 0, 400, 600}, {0, 600}, 2), std::set<Edge>{});
    // Touching allows for small gaps: the left is off by 1 and the bottom, at 600.5, overshoots by
    // 0.5, yet both count. The right side ends at 399, far from 800.
    EXPECT_EQ(PaneDropZone::outerEdges({1, 0.5, 398, 600}, area, 2),
              (std::set<Edge>{Edge::leading, Edge::top, Edge::bottom}));
    // The right side ends at 799 and counts, while the bottom ends at 591, and a gap of 9 is too
    // wide.
    EXPECT_EQ(PaneDropZone::outerEdges({405, 301, 394, 290}, area, 3), (std::set<Edge>{Edge::trailing}));
}

// Each case starts from a fresh copy of the same layout, because drop edits the layout it is given
// and returns whether it did anything.
TEST(PaneDropZone, DroppingEditsTheLayoutByZone) {
    const auto twoPanes = [] {
        PaneLayout layout;
        layout.root = {PaneLayout::Split{
            id(200),
            PaneLayout::Axis::horizontal,
            {{PaneLayout::Pane{id(101), {id(1), id(2)}, id(1)}}, {PaneLayout::Pane{id(102), {id(3)}, id(3)}}},
            {0.5, 0.5}}};
        layout.activePane = id(101);
        return layout;
    };
    PaneLayout own = twoPanes();
    // Tab 3 already sits in pane 102, so dropping it on that center is refused and the layout must
    // stay as it was.
    EXPECT_FALSE(PaneDropZone::center().drop(own, id(3), id(102)));
    EXPECT_EQ(own, twoPanes());

    PaneLayout moved = twoPanes();
    EXPECT_TRUE(PaneDropZone::center().drop(moved, id(1), id(102)));
    EXPECT_EQ(moved.pane(id(102))->tabs, (QList<QUuid>{id(3), id(1)}));

    // Tab 9 is in neither pane, so the drop brings it in and records it among the guests.
    PaneLayout foreign = twoPanes();
    EXPECT_TRUE(PaneDropZone::center().drop(foreign, id(9), id(102)));
    EXPECT_TRUE(foreign.guests.contains(id(9)));

    PaneLayout beside = twoPanes();
    EXPECT_TRUE(PaneDropZone::edge(Edge::bottom).drop(beside, id(2), id(102)));
    EXPECT_EQ(beside.panes().size(), 3);
    // The root is horizontal, so a bottom drop cannot add a sibling there; pane 102's place is
    // taken by a vertical split holding it and the new pane.
    EXPECT_EQ(beside.root.split()->children[1].split()->axis, PaneLayout::Axis::vertical);

    PaneLayout whole = twoPanes();
    EXPECT_TRUE(PaneDropZone::outer(Edge::trailing).drop(whole, id(2), id(101)));
    // An outer drop works on the root, not on the pane under the pointer: the target is 101, yet
    // the new pane comes last. The root already runs horizontally, so it gains a third child
    // instead of being nested in another split.
    EXPECT_EQ(whole.root.split()->children.size(), 3u);
    EXPECT_EQ(whole.root.split()->children[2].pane()->tabs, QList<QUuid>{id(2)});
}

// The area is first inset by 4 on each side, leaving 400 by 300, and the share is taken of that.
// For trailing at 0.25 the width is 100 and x is 4 + 300 = 304. Without an edge the share is
// ignored.
TEST(PaneDropZone, HighlightFillsItsShareOfTheInsetArea) {
    const QSizeF area(408, 308);
    EXPECT_EQ(dropHighlightRect(area, std::nullopt, 0.5), QRectF(4, 4, 400, 300));
    EXPECT_EQ(dropHighlightRect(area, Edge::leading, 0.5), QRectF(4, 4, 200, 300));
    EXPECT_EQ(dropHighlightRect(area, Edge::trailing, 0.25), QRectF(304, 4, 100, 300));
    EXPECT_EQ(dropHighlightRect(area, Edge::top, 0.5), QRectF(4, 4, 400, 150));
    EXPECT_EQ(dropHighlightRect(area, Edge::bottom, 0.5), QRectF(4, 154, 400, 150));
}

// A midpoint counts only when it lies strictly before the pointer, so x = 40 still inserts at 0
// and x = 41 at 1.
TEST(PaneDropZone, InsertionIndexCountsMidpointsBeforeThePointer) {
    const QList<double> midpoints{40, 120, 200};
    const struct {
        double x;
        qsizetype index;
    } cases[] = {{0, 0}, {40, 0}, {41, 1}, {150, 2}, {500, 3}};
    for (const auto& c : cases) EXPECT_EQ(tabInsertionIndex(midpoints, c.x), c.index) << c.x;
    EXPECT_EQ(tabInsertionIndex({}, 10), 0);
}

// Three children have two dividers of 5 between them, so 1000 leaves 990 to share. A length of 9
// is less than the dividers need, and the lengths become zero, not negative. A single child has no
// divider and keeps the full length.
TEST(PaneDividers, ChildrenShareTheLengthLeftByTheDividers) {
    const auto lengths = PaneDividers::childLengths(1000, {0.5, 0.25, 0.25});
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_DOUBLE_EQ(lengths[0] + lengths[1] + lengths[2], 990);
    EXPECT_DOUBLE_EQ(lengths[0], 495);
    EXPECT_DOUBLE_EQ(lengths[1], 247.5);
    EXPECT_EQ(PaneDividers::childLengths(9, {0.5, 0.25, 0.25}), (std::vector<double>{0, 0, 0}));
    EXPECT_DOUBLE_EQ(PaneDividers::availableLength(1000, 1), 1000);
}

// Divider n lies between children n - 1 and n, so 0 and the child count name no divider and leave
// the fractions alone, as does an available length of 0. A drag of 99 in 990 moves 0.1 from one
// neighbour to the other, and each neighbour stops at 160.
TEST(PaneDividers, DraggingKeepsEachNeighbourAtLeastItsMinimum) {
    const double available = 990;
    const struct {
        std::vector<double> start;
        size_t divider;
        double translation;
        double available;
        std::vector<double> fractions;
    } cases[] = {
        {{0.5, 0.5}, 1, 99, available, {594.0 / 990, 396.0 / 990}},
        {{0.5, 0.5}, 1, -1000, available, {160.0 / 990, 830.0 / 990}},
        {{0.5, 0.5}, 1, 1000, available, {830.0 / 990, 160.0 / 990}},
        {{0.2, 0.3, 0.5}, 2, 49.5, available, {0.2, 0.35, 0.45}},
        {{0.2, 0.1, 0.7}, 1, 300, available, {0.15, 0.15, 0.7}},  // a pair of 297 points splits in half
        {{0.5, 0.5}, 1, 50, 0, {0.5, 0.5}},
        {{0.5, 0.5}, 0, 50, available, {0.5, 0.5}},
        {{0.5, 0.5}, 2, 50, available, {0.5, 0.5}},
    };
    for (const auto& c : cases) {
        const auto fractions = PaneDividers::resized(c.start, c.divider, c.translation, c.available);
        ASSERT_EQ(fractions.size(), c.fractions.size());
        // Fractions are compared with a tolerance, as the division by the available length need
        // not be exact in floating point.
        for (size_t i = 0; i < fractions.size(); ++i) EXPECT_NEAR(fractions[i], c.fractions[i], 1e-12) << i;
        const double pair = c.start.size() > 1 ? fractions[0] + fractions[1] : 0;
        // Only divider 1 trades length within the first two children; divider 2 changes their sum,
        // from 0.5 to 0.55 in the fourth row.
        if (c.divider == 1) {
            EXPECT_NEAR(pair, c.start[0] + c.start[1], 1e-12);
        }
    }
}

TEST(PaneDividers, ApplyingChangesOnlyTheNamedSplitWithTheSameCount) {
    PaneLayout layout;
    layout.root = {PaneLayout::Split{
        id(200),
        PaneLayout::Axis::horizontal,
        {{PaneLayout::Pane{id(101), {id(1)}, id(1)}},
         {PaneLayout::Split{id(201),
                            PaneLayout::Axis::vertical,
                            {{PaneLayout::Pane{id(102), {id(2)}, id(2)}}, {PaneLayout::Pane{id(103), {id(3)}, id(3)}}},
                            {0.5, 0.5}}}},
        {0.5, 0.5}}};
    PaneDividers::apply(layout, id(201), {0.3, 0.7});
    // Three fractions do not fit a split with two children, so this call changes nothing, while
    // the one before it finds its split below the root.
    PaneDividers::apply(layout, id(200), {0.2, 0.3, 0.5});
    EXPECT_EQ(layout.root.split()->fractions, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(layout.root.split()->children[1].split()->fractions, (std::vector<double>{0.3, 0.7}));
}
