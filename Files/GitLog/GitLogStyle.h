#pragma once

// The sizes the log's views are drawn with, in the kit's points.
namespace GitLogStyle {
inline constexpr double calloutPoints = 12;
inline constexpr double captionPoints = 10;
inline constexpr double caption2Points = 10;
inline constexpr double subheadlinePoints = 11;
inline constexpr double headlinePoints = 13;
inline constexpr int rowHeight = 22;
inline constexpr int fileIconGap = 6;
}  // namespace GitLogStyle
