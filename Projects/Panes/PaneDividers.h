#pragma once

#include "Projects/Panes/PaneLayout.h"

#include <QList>

#include <vector>

// The arithmetic of a split's dividers: how the children share the split's length, and
// how dragging the divider between two of them changes their fractions.
namespace PaneDividers {

// Each divider takes this much of the split's length.
constexpr double thickness = 5;
// Each of the two neighbours of a dragged divider keeps at least this much.
constexpr double minimumLength = 160;

// What the children share: the length less the dividers, never below zero.
double availableLength(double length, size_t childCount);

// Each child's length along the split's axis.
std::vector<double> childLengths(double length, const std::vector<double>& fractions);

// The fractions after dragging divider `divider` (between children divider − 1 and divider)
// by `translation` points since the drag began from `start`; `available` is the children's
// length. Unchanged when nothing is available or the divider names no pair.
std::vector<double> resized(const std::vector<double>& start, size_t divider, double translation, double available);

// Gives the split with that id the fractions, when it has as many; other splits keep theirs.
void apply(PaneLayout& layout, const QUuid& split, const std::vector<double>& fractions);

}  // namespace PaneDividers
