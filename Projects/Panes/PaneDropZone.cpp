/*
 * Turns a pointer position into a drop zone and a drop zone into an edit of the PaneLayout.
 * resolve() tries the workspace edges first, measured in points, then the pane's sides, measured
 * as shares of its size, and settles on the centre when neither is near. Two free functions supply
 * the geometry around a drop: the rectangle to highlight and the index in a row of tabs.
 */
#include "Projects/Panes/PaneDropZone.h"

#include <array>
#include <utility>

namespace {

using Edge = PaneLayout::Edge;

// Distances shorter than this to a touched workspace edge split the workspace.
constexpr double outerBand = 32;
// Relative distances below this to a pane's side split the pane.
constexpr double paneBand = 0.25;
constexpr double highlightInset = 4;

// The side nearest by distance, the earlier side winning a tie.
std::pair<Edge, double> nearest(const std::array<std::pair<Edge, double>, 4>& sides,
                                const std::set<Edge>* only = nullptr) {
    std::optional<std::pair<Edge, double>> best;
    for (const auto& side : sides) {
        if (only && !only->contains(side.first)) continue;
        if (!best || side.second < best->second) best = side;
    }
    // With no side allowed the distance is infinite, so a caller's band test fails and the
    // placeholder side is never used.
    return best.value_or(std::pair{Edge::leading, std::numeric_limits<double>::infinity()});
}

}  // namespace

PaneDropZone PaneDropZone::resolve(QPointF location, QSizeF size, const std::set<Edge>& outerEdges) {
    const double x = location.x(), y = location.y(), w = size.width(), h = size.height();
    // An empty area would make the relative distances below divide by zero.
    if (w <= 0 || h <= 0) return center();
    const auto outerSide =
        nearest({{{Edge::leading, x}, {Edge::trailing, w - x}, {Edge::top, y}, {Edge::bottom, h - y}}}, &outerEdges);
    // Tested first because the pane's own band usually covers the same points. At x = 20, halfway
    // down a pane 1000 wide, a touched leading edge splits the workspace; an untouched one gives
    // 20 / 1000 = 0.02 and splits the pane.
    if (outerSide.second < outerBand) return outer(outerSide.first);
    const auto paneSide =
        nearest({{{Edge::leading, x / w}, {Edge::trailing, 1 - x / w}, {Edge::top, y / h}, {Edge::bottom, 1 - y / h}}});
    // In a pane of 1000 × 400, the point (300, 80) is 0.3 from the leading side but 0.2 from the
    // top, so the top wins although it has to be within 0.25.
    if (paneSide.second < paneBand) return edge(paneSide.first);
    return center();
}

std::set<Edge> PaneDropZone::outerEdges(const QRectF& frame, QSizeF area, qsizetype paneCount) {
    // With a single pane, splitting the workspace and splitting the pane give the same result, so
    // no outer band is offered.
    if (paneCount < 2 || area.width() <= 0) return {};
    std::set<Edge> touched;
    // The frame must be in the area's own coordinates, with the origin at its top left corner.
    if (frame.left() <= 1) touched.insert(Edge::leading);
    if (frame.right() >= area.width() - 1) touched.insert(Edge::trailing);
    if (frame.top() <= 1) touched.insert(Edge::top);
    if (frame.bottom() >= area.height() - 1) touched.insert(Edge::bottom);
    return touched;
}

bool PaneDropZone::drop(PaneLayout& layout, const QUuid& tab, const QUuid& pane) const {
    switch (kind) {
    case Kind::edge: layout.split(tab, pane, side); return true;
    case Kind::outer: layout.splitWorkspace(tab, side); return true;
    case Kind::center: {
        const auto holder = layout.paneContaining(tab);
        // The tab is already here, and moving it would merely push it to the end of its own pane.
        if (holder && holder->id == pane) return false;
        layout.move(tab, pane, PaneLayout::end);
        return true;
    }
    }
    return false;
}

QRectF dropHighlightRect(QSizeF area, std::optional<Edge> edge, double share) {
    const QRectF inset =
        QRectF(QPointF(0, 0), area).adjusted(highlightInset, highlightInset, -highlightInset, -highlightInset);
    // An area of 208 × 108 is inset to 200 × 100; a share of 0.5 on the trailing edge then fills x
    // from 104 to 204 at full height.
    const double width = share * inset.width(), height = share * inset.height();
    if (!edge) return inset;
    switch (*edge) {
    case Edge::leading: return {inset.left(), inset.top(), width, inset.height()};
    case Edge::trailing: return {inset.right() - width, inset.top(), width, inset.height()};
    case Edge::top: return {inset.left(), inset.top(), inset.width(), height};
    case Edge::bottom: return {inset.left(), inset.bottom() - height, inset.width(), height};
    }
    return inset;
}

// Mid-points 50, 150 and 250 with x = 160 give 2; x = 150 gives 1, since a tab exactly at x is not
// counted.
qsizetype tabInsertionIndex(const QList<double>& midpoints, double x) {
    return std::ranges::count_if(midpoints, [&](double midpoint) { return midpoint < x; });
}
