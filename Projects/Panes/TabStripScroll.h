#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QUuid>

#include <chrono>
#include <optional>

// The scroll geometry of a tab strip's row: where its content is, how wide it is and how
// wide the part that shows.
struct TabScrollGeometry {
    double contentOffset = 0;
    double contentWidth = 0;
    double containerWidth = 0;
    double leadingInset = 0;
    double trailingInset = 0;

    double offset() const { return contentOffset + leadingInset; }
    double maximumOffset() const;
    // Within 0 and the maximum offset.
    double clamped(double offset) const;

    bool operator==(const TabScrollGeometry&) const = default;
};

// Whether tabs lie scrolled out beyond either end, which the row shows as a fade there.
struct ScrollEdges {
    bool leadingHidden = false;
    bool trailingHidden = false;
    double leadingInset = 0;
    double trailingInset = 0;

    // A point of slack keeps the fades off at the very ends.
    static ScrollEdges of(const TabScrollGeometry& geometry);

    bool operator==(const ScrollEdges&) const = default;
};

// What a tab strip records on every layout pass and scroll step: its tabs' frames in the
// row, the row's scroll geometry and the last wheel-driven target. Recording it redraws
// nothing; the strip asks it where to scroll.
struct TabLayout {
    using Clock = std::chrono::steady_clock;

    // The room kept beside a tab scrolled into view.
    static constexpr double revealMargin = 16;
    // Wheel clicks closer together than this add up on the pending target.
    static constexpr std::chrono::milliseconds wheelBurst{200};
    // Near an end of the row while dragging, each update scrolls this far.
    static constexpr double nudgeBand = 32;
    static constexpr double nudgeStep = 12;

    struct Wheel {
        double target;
        Clock::time_point time;
    };

    QHash<QUuid, QRectF> frames;
    std::optional<TabScrollGeometry> scroll;
    std::optional<Wheel> wheel;

    // The offset that shows the tab with the margin on both sides, when that is a move of
    // more than half a point; such a move ends any wheel burst.
    std::optional<double> reveal(const std::optional<QUuid>& tab);
    // The offset a wheel turn by `delta` points heads for.
    std::optional<double> wheelScrolled(double delta, Clock::time_point now);
    // The offset a drag held at `x` (in the visible part's coordinates) moves to.
    std::optional<double> nudged(double x);

    // Where a tab dropped at `x` goes: the number of known tab middles before it.
    qsizetype insertionIndex(const QList<QUuid>& tabs, double x) const;
    // The middle of the gap a tab inserted at `index` goes to, in the row's coordinates.
    std::optional<double> insertionX(const QList<QUuid>& tabs, qsizetype index) const;
};
