#pragma once

#include "Projects/Panes/PaneLayout.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <set>

// Where a dragged tab lands on a pane's content area: beside the pane, beside the whole
// workspace, or into the pane.
struct PaneDropZone {
    enum class Kind { edge, outer, center };
    using Edge = PaneLayout::Edge;

    Kind kind;
    Edge side;  // meaningless for center

    static PaneDropZone edge(Edge side) { return {Kind::edge, side}; }
    static PaneDropZone outer(Edge side) { return {Kind::outer, side}; }
    static PaneDropZone center() { return {Kind::center, Edge::leading}; }

    // The zone under `location` in a content area of `size`; `outerEdges` are the workspace
    // edges the pane touches, which offer a band for splitting the whole workspace.
    static PaneDropZone resolve(QPointF location, QSizeF size, const std::set<Edge>& outerEdges);

    // The workspace edges a pane's frame touches, within a point; none with a single pane.
    static std::set<Edge> outerEdges(const QRectF& frame, QSizeF area, qsizetype paneCount);

    // Drops `tab` on `pane` in this zone; false when the layout is to be left unwritten
    // (a tab dropped on the centre of its own pane).
    bool drop(PaneLayout& layout, const QUuid& tab, const QUuid& pane) const;

    bool operator==(const PaneDropZone& other) const {
        return kind == other.kind && (kind == Kind::center || side == other.side);
    }
};

// The rectangle a drop highlight fills in an area: the area inset by 4 points, of which the
// `share` along an edge's axis, or all of it with no edge.
QRectF dropHighlightRect(QSizeF area, std::optional<PaneLayout::Edge> edge, double share);

// How many of the tabs' mid-points lie strictly before `x`: the index a dropped tab takes.
qsizetype tabInsertionIndex(const QList<double>& midpoints, double x);
