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

namespace Prose {
inline constexpr double bodySize = 14;
inline constexpr double codeSize = 12;
inline constexpr double headingSizes[] = {18, 16, 14.5};  // levels 1, 2 and every deeper one
inline constexpr int lineSpacing = 5;
inline constexpr int paragraphSpacing = 10;
inline constexpr int majorHeadingSpacing = 16;  // levels 1 and 2
inline constexpr int minorHeadingSpacing = 12;
inline constexpr int firstItemSpacing = 10;
inline constexpr int itemSpacing = 6;
inline constexpr int depthIndent = 18;
inline constexpr int markerGap = 8;
// The width a prose view measures at before any width was offered to one.
inline constexpr int defaultWidth = 400;
// Offered widths closer than this to the last one reuse its height.
inline constexpr double widthTolerance = 0.5;
}  // namespace Prose

namespace Markdown {
inline constexpr int runSpacing = 10;
inline constexpr int quoteBarWidth = 3;
inline constexpr double quoteBarRadius = 1.5;
inline constexpr int quoteSpacing = 10;
inline constexpr double ruleHeight = 0.5;
inline constexpr int rulePadding = 4;
}  // namespace Markdown

namespace Table {
inline constexpr double textSize = 12.5;
inline constexpr int columnSpacing = 16;
inline constexpr int rowSpacing = 7;
inline constexpr int horizontalPadding = 12;
inline constexpr int verticalPadding = 9;
inline constexpr int cornerRadius = 8;
inline constexpr double borderWidth = 0.5;
inline constexpr double ruleHeight = 0.5;
}  // namespace Table

namespace Diagram {
inline constexpr int cornerRadius = 8;
inline constexpr double borderWidth = 0.5;
inline constexpr int inset = 12;
inline constexpr int loadingHeight = 96;
inline constexpr int spinnerSide = 16;
inline constexpr double spinnerLineWidth = 2;
inline constexpr int failureSpacing = 6;
inline constexpr double noteSize = 11;
inline constexpr int noteIconSpacing = 4;
}  // namespace Diagram

}  // namespace ChatStyle
