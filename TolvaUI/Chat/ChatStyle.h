#pragma once

// The sizes and opacities of the chat's views, in the design's points.
namespace ChatStyle {

// Each chat colour is the window's foreground at one of these opacities.
namespace Opacity {
inline constexpr double text = 0.92;
inline constexpr double secondary = 0.6;
inline constexpr double tertiary = 0.4;
inline constexpr double surface = 0.05;
inline constexpr double raised = 0.09;
inline constexpr double border = 0.1;
inline constexpr double field = 0.065;
inline constexpr double fieldBorder = 0.15;
}  // namespace Opacity

namespace CodeBlock {
inline constexpr double labelSize = 11;
inline constexpr double codeSize = 12;
inline constexpr int lineSpacing = 3;
inline constexpr int headerHeight = 30;
inline constexpr int headerLeading = 12;
inline constexpr int headerTrailing = 6;
inline constexpr int headerSpacing = 8;
inline constexpr double ruleHeight = 0.5;
inline constexpr int codeLeading = 12;
inline constexpr int codeTrailingWithHeader = 12;
inline constexpr int codeTrailingBare = 40;
inline constexpr int codeVertical = 11;
inline constexpr int cornerRadius = 10;
inline constexpr double borderWidth = 0.5;
inline constexpr int floatingInset = 4;
inline constexpr int copyMinimum = 24;
inline constexpr int copyPadding = 6;
inline constexpr int copySpacing = 4;
inline constexpr double copyTextSize = 11;
inline constexpr int copiedDuration = 2000;
// Longer code stays plain.
inline constexpr int highlightLimit = 200000;
inline constexpr int cachedTexts = 200;
}  // namespace CodeBlock

}  // namespace ChatStyle
