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

namespace SendButton {
inline constexpr int side = 28;
inline constexpr double pressedOpacity = 0.75;
}  // namespace SendButton

}  // namespace ComposerStyle
