/*
 * Converts between fractions and lengths along a split and moves one divider at a time, working on
 * plain numbers until apply() writes them into the layout.
 */
#include "Projects/Panes/PaneDividers.h"

#include <algorithm>

namespace PaneDividers {

double availableLength(double length, size_t childCount) {
    if (childCount == 0) return 0;
    // Three children have two dividers between them, so a length of 1000 leaves 990.
    return std::max(0.0, length - thickness * double(childCount - 1));
}

std::vector<double> childLengths(double length, const std::vector<double>& fractions) {
    const double available = availableLength(length, fractions.size());
    std::vector<double> lengths;
    lengths.reserve(fractions.size());
    for (double fraction : fractions) lengths.push_back(available * fraction);
    return lengths;
}

std::vector<double> resized(const std::vector<double>& start, size_t divider, double translation, double available) {
    // Divider 0 must be turned away before the subtraction below, since an unsigned index would
    // wrap around.
    if (available <= 0 || divider == 0 || divider >= start.size()) return start;
    const double sum = start[divider - 1] + start[divider];
    // A pair narrower than twice the minimum keeps its divider in the middle.
    const double minimum = std::min(sum * 0.5, minimumLength / available);
    // With 1000 available and halves at the start, dragging by −400 asks for 0.1 but stops at
    // 0.16, and the neighbour gets 0.84. The pair's sum is kept, so the other children do not
    // move.
    const double first = std::min(std::max(minimum, start[divider - 1] + translation / available), sum - minimum);
    std::vector<double> fractions = start;
    fractions[divider - 1] = first;
    fractions[divider] = sum - first;
    return fractions;
}

void apply(PaneLayout& layout, const QUuid& split, const std::vector<double>& fractions) {
    layout.root.updateSplits([&](PaneLayout::Split& each) {
        // A split that gained or lost a child since the fractions were worked out is left as it
        // is.
        if (each.id == split && each.fractions.size() == fractions.size()) each.fractions = fractions;
    });
}

}  // namespace PaneDividers
