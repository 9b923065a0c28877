#pragma once

// The sizes and opacities of the composer's controls, in the design's points.
namespace ComposerStyle {

namespace Chip {
inline constexpr double fontSize = 12;
inline constexpr int horizontalPadding = 8;
inline constexpr int minimumSide = 26;
inline constexpr int radius = 8;
inline constexpr double borderWidth = 0.5;
inline constexpr double disabledOpacity = 0.5;
// Between the parts of a menu chip's label.
inline constexpr int labelSpacing = 5;
inline constexpr double chevronSize = 7.5;
}  // namespace Chip

namespace ModeMenu {
inline constexpr double iconSize = 11;
inline constexpr int spinnerSide = 10;
inline constexpr double spinnerLineWidth = 1.5;
}  // namespace ModeMenu

namespace ModelMenu {
inline constexpr int markSide = 12;
}  // namespace ModelMenu

namespace Panel {
inline constexpr int width = 400;
inline constexpr int padding = 14;
inline constexpr int spacing = 10;
inline constexpr int headerSpacing = 8;
inline constexpr double headlineSize = 13;
inline constexpr int titleLines = 2;
inline constexpr int spinnerSide = 16;
inline constexpr double spinnerLineWidth = 2;
inline constexpr int rowSpacing = 2;
inline constexpr double captionSize = 10;
inline constexpr int detailLines = 2;
inline constexpr int rowHorizontalPadding = 8;
inline constexpr int rowVerticalPadding = 6;
inline constexpr int rowRadius = 7;
inline constexpr int badgeSide = 20;
inline constexpr int badgeRadius = 5;
inline constexpr double badgeSize = 11;
inline constexpr double quaternary = 0.1;
}  // namespace Panel

namespace SendButton {
inline constexpr int side = 28;
inline constexpr double pressedOpacity = 0.75;
}  // namespace SendButton

namespace Field {
inline constexpr double fontSize = 14;
inline constexpr int verticalInset = 4;
inline constexpr int maximumLines = 8;
// The text may overrun 8 lines by this much before the scroller shows.
inline constexpr double scrollerTolerance = 1;
// The width measured at before the field has one.
inline constexpr int defaultWidth = 300;
inline constexpr double placeholderOpacity = 0.45;
}  // namespace Field

namespace Suggestions {
inline constexpr int rowHeight = 26;
inline constexpr int horizontalPadding = 10;
inline constexpr int spacing = 8;
inline constexpr int symbolWidth = 16;
inline constexpr double symbolSize = 13;
inline constexpr double pathSize = 13;
inline constexpr int rowRadius = 6;
inline constexpr double selectedFill = 0.18;
inline constexpr int inset = 4;
inline constexpr int maximumHeight = 216;
inline constexpr int radius = 10;
inline constexpr double borderOpacity = 0.12;
}  // namespace Suggestions

}  // namespace ComposerStyle
