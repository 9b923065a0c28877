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

// The item views of a transcript: steps, groups, bubbles, details, notices and cards.
namespace ChatStyle::Items {

namespace Steps {
inline constexpr int spacing = 6;
inline constexpr int listSpacing = 1;
inline constexpr int rowLeading = -6;
inline constexpr double summarySize = 12;
inline constexpr double summarySymbolSize = 11;
inline constexpr int summarySymbolFrame = 14;
inline constexpr double summaryChevronSize = 8;
inline constexpr int summaryLeading = 8;
inline constexpr int summaryTrailing = 10;
inline constexpr int summaryVertical = 5;
inline constexpr double summaryBorder = 0.5;
}  // namespace Steps

namespace StepLine {
inline constexpr int spacing = 6;
inline constexpr double textSize = 12;
inline constexpr double monoSize = 11;
inline constexpr double symbolSize = 10.5;
inline constexpr int symbolFrame = 15;
inline constexpr double chevronSize = 8.5;
inline constexpr double vertical = 3.5;
inline constexpr int horizontal = 6;
inline constexpr int radius = 6;
inline constexpr int stackSpacing = 4;
// Where the details and the thinking text sit under the line.
inline constexpr int detailLeading = 27;
inline constexpr int detailTrailing = 6;
inline constexpr int detailBottom = 6;
inline constexpr int todoBottom = 4;
inline constexpr int thinkingLineSpacing = 3;
inline constexpr int arcFrame = 10;
inline constexpr double arcLineWidth = 1.5;
inline constexpr int trailingSpacing = 6;
}  // namespace StepLine

namespace Badge {
inline constexpr double textSize = 11;
inline constexpr int horizontal = 6;
inline constexpr double vertical = 1.5;
inline constexpr double fill = 0.12;
}  // namespace Badge

namespace LineCounts {
inline constexpr double textSize = 11;
inline constexpr int spacing = 3;
}  // namespace LineCounts

namespace Bubble {
inline constexpr int leadingGap = 56;
inline constexpr int stackSpacing = 4;
inline constexpr double queuedSize = 11;
inline constexpr int spacing = 6;
inline constexpr double commandSize = 12;
inline constexpr double textSize = 14;
inline constexpr int lineSpacing = 4;
inline constexpr double imagesSize = 11;
inline constexpr int horizontal = 13;
inline constexpr int vertical = 9;
inline constexpr int radius = 16;
inline constexpr int tailRadius = 5;
}  // namespace Bubble

namespace Details {
inline constexpr int spacing = 8;
inline constexpr double buttonSize = 12;
inline constexpr double exitCodeSize = 11;
// A one-line command longer than this shows whole in a code block.
inline constexpr int longCommand = 60;
inline constexpr int todoSpacing = 4;
inline constexpr int todoRowSpacing = 7;
inline constexpr double todoSize = 12;
inline constexpr double todoSymbolSize = 11;
inline constexpr double outputSize = 11;
inline constexpr int outputLineSpacing = 2;
inline constexpr int outputHorizontal = 10;
inline constexpr int outputVertical = 8;
inline constexpr int outputMaximumHeight = 240;
inline constexpr int radius = 8;
inline constexpr double hairline = 0.5;
inline constexpr double diffSize = 11;
inline constexpr int diffHeaderSpacing = 6;
inline constexpr int diffHorizontal = 10;
inline constexpr int diffHeaderVertical = 6;
inline constexpr int diffLinesVertical = 4;
inline constexpr double diffLineVertical = 0.5;
inline constexpr int diffMaximumLines = 400;
inline constexpr double diffTextOpacity = 0.85;
inline constexpr double diffTint = 0.13;
}  // namespace Details

namespace Notice {
inline constexpr int captionSpacing = 10;
inline constexpr double captionSize = 11;
inline constexpr int captionVertical = 2;
inline constexpr int errorSpacing = 7;
inline constexpr double errorSize = 12;
inline constexpr int errorHorizontal = 12;
inline constexpr int errorVertical = 8;
inline constexpr double errorFill = 0.08;
inline constexpr int errorRadius = 8;
inline constexpr int recapSpacing = 6;
inline constexpr double recapHeadingSize = 11;
inline constexpr int recapPadding = 12;
inline constexpr int recapRadius = 10;
}  // namespace Notice

namespace PromptCard {
inline constexpr int spacing = 10;
inline constexpr int padding = 14;
inline constexpr int radius = 12;
inline constexpr int headerSpacing = 6;
inline constexpr int dot = 6;
inline constexpr double headerSize = 11;
inline constexpr double titleSize = 14;
inline constexpr int optionSpacing = 4;
inline constexpr double linkSize = 11;
inline constexpr int optionRowSpacing = 10;
inline constexpr double badgeSize = 11;
inline constexpr int badgeFrame = 18;
inline constexpr double badgeCursorFill = 0.15;
inline constexpr int badgeRadius = 5;
inline constexpr int labelSpacing = 2;
inline constexpr double labelSize = 12.5;
inline constexpr double detailSize = 11;
inline constexpr int optionHorizontal = 10;
inline constexpr int optionVertical = 8;
inline constexpr int optionRadius = 8;
inline constexpr double cursorBorderOpacity = 0.45;
inline constexpr double cursorBorder = 1;
}  // namespace PromptCard

}  // namespace ChatStyle::Items
