/*
 * Works out where a tab strip should scroll and where a dragged tab would land, from recorded
 * frames and scroll geometry. Nothing here moves the row: reveal(), wheelScrolled() and nudged()
 * return a target offset, or none without geometry. They share the wheel record, which
 * wheelScrolled() sets and the other two clear when they return a move.
 */
#include "Projects/Panes/TabStripScroll.h"

#include "Projects/Panes/PaneDropZone.h"

#include <algorithm>
#include <cmath>

namespace {

// The insertion marker sits this far outside a tab's edge: the middle of the 4-point gap.
constexpr double markerGap = 2;
// Moves this small are not worth a scroll.
constexpr double negligibleMove = 0.5;
constexpr double edgeSlack = 1;

}  // namespace

double TabScrollGeometry::maximumOffset() const { return std::max(0.0, contentWidth - containerWidth); }

double TabScrollGeometry::clamped(double offset) const { return std::min(maximumOffset(), std::max(0.0, offset)); }

ScrollEdges ScrollEdges::of(const TabScrollGeometry& geometry) {
    const double offset = geometry.offset();
    return {offset > edgeSlack, offset < geometry.maximumOffset() - edgeSlack, geometry.leadingInset,
            geometry.trailingInset};
}

std::optional<double> TabLayout::reveal(const std::optional<QUuid>& tab) {
    if (!tab || !scroll) return std::nullopt;
    const auto frame = frames.constFind(*tab);
    if (frame == frames.cend()) return std::nullopt;
    const double start = scroll->offset(), width = scroll->containerWidth;
    double target;
    if (start > frame->left() - revealMargin)
        target = frame->left() - revealMargin;
    else if (start + width < frame->right() + revealMargin)
        target = frame->right() + revealMargin - width;
    else
        return std::nullopt;
    // Clamping can cancel the move: for a first tab at 0 with the row at 0, the target is -16,
    // clamps to 0 and yields none.
    target = scroll->clamped(target);
    if (std::abs(target - start) <= negligibleMove) return std::nullopt;
    wheel.reset();
    return target;
}

std::optional<double> TabLayout::wheelScrolled(double delta, Clock::time_point now) {
    if (!scroll) return std::nullopt;
    // The row may still be on its way to the last target, so a quick second click adds to that
    // target: two clicks of 40 from 0 head for 80 if the row is long enough.
    const double base = wheel && now - wheel->time < wheelBurst ? wheel->target : scroll->offset();
    const double target = scroll->clamped(base + delta);
    wheel = Wheel{target, now};
    return target;
}

std::optional<double> TabLayout::nudged(double x) {
    if (!scroll) return std::nullopt;
    double step;
    if (x < nudgeBand)
        step = -nudgeStep;
    else if (x > scroll->containerWidth - nudgeBand)
        step = nudgeStep;
    else
        return std::nullopt;
    wheel.reset();
    return scroll->clamped(scroll->offset() + step);
}

qsizetype TabLayout::insertionIndex(const QList<QUuid>& tabs, double x) const {
    const double offset = scroll ? scroll->offset() : 0;
    QList<double> middles;
    for (const QUuid& tab : tabs)
        if (const auto frame = frames.constFind(tab); frame != frames.cend()) middles.append(frame->center().x());
    // Frames are in row coordinates, `x` in the visible part's: 50 with the row scrolled by 100 is
    // 150.
    return tabInsertionIndex(middles, x + offset);
}

std::optional<double> TabLayout::insertionX(const QList<QUuid>& tabs, qsizetype index) const {
    if (index >= 0 && index < tabs.size())
        if (const auto frame = frames.constFind(tabs[index]); frame != frames.cend()) return frame->left() - markerGap;
    // An index outside the list, or a tab without a frame, puts the marker after the last tab: a
    // right edge of 200 gives 202.
    if (!tabs.isEmpty())
        if (const auto last = frames.constFind(tabs.last()); last != frames.cend()) return last->right() + markerGap;
    return std::nullopt;
}
