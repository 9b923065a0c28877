#pragma once

// The sizes the machines settings pane and its import sheet draw with, in design points.
namespace MachinesMetrics {
inline constexpr int importSheetSide = 420;
inline constexpr double headlinePointSize = 13;
inline constexpr double namePointSize = 13;
inline constexpr double captionPointSize = 11;
inline constexpr int dot = 8;
inline constexpr double disconnectedDotOpacity = 0.5;
inline constexpr int moreButtonSide = 22;
inline constexpr int linkSheetWidth = 460;
inline constexpr double calloutPointSize = 12;
inline constexpr double footnotePointSize = 10;
}  // namespace MachinesMetrics
