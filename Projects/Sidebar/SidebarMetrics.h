#pragma once

#include <algorithm>

// The bounds of the projects sidebar column, in pixels.
namespace SidebarMetrics {

inline constexpr int minWidth = 240;
inline constexpr int idealWidth = 280;
inline constexpr int maxWidth = 400;

// Where a divider drag to `proposed` leaves the column.
constexpr int columnWidth(int proposed) { return std::clamp(proposed, minWidth, maxWidth); }

// A new window's column: the ideal width when there is room, never below the minimum.
constexpr int initialWidth(int available) { return std::clamp(available, minWidth, idealWidth); }

}  // namespace SidebarMetrics
