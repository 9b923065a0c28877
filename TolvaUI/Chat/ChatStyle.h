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
// Longer code is built away from the window, its first lines shown meanwhile.
inline constexpr int longestBuildInPlace = 65536;
inline constexpr int headLength = 16384;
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

// The transcript's scrolling; durations in ms.
namespace Scrolling {
// Within this of the content's end counts as at the bottom.
inline constexpr double bottomSlack = 40;
// A move up by more than this is the user letting go of the bottom.
inline constexpr double releaseDistance = 0.5;
// Offsets under this are near the top, where older rows are asked for.
inline constexpr double nearTop = 300;
// A measured place within this of the wanted one needs no scroll.
inline constexpr double anchorTolerance = 0.5;
inline constexpr int holdDuration = 500;
inline constexpr int pinFirstWait = 30;
inline constexpr int pinSecondWait = 150;
inline constexpr int settleFallback = 1500;
inline constexpr int menuWait = 80;
inline constexpr int menuScroll = 200;
inline constexpr int olderAfterChange = 100;
inline constexpr int olderAfterPage = 300;
}  // namespace Scrolling

// The transcript's column.
namespace Transcript {
inline constexpr int maximumWidth = 760;
inline constexpr int horizontalPadding = 28;
inline constexpr int topPadding = 20;
inline constexpr int rowSpacing = 16;
inline constexpr int bottomSpacer = 20;
// Rows not built yet count with this height until they are.
inline constexpr double estimatedRowHeight = 60;
}  // namespace Transcript

// New rows uncovered from the top down; durations in ms.
namespace Reveal {
inline constexpr double edge = 28;
inline constexpr int firstWait = 16;
inline constexpr double shortest = 300;
inline constexpr double longer = 700;  // added for a row of fullHeight or taller
inline constexpr double fullHeight = 900;
inline constexpr int unmaskDelay = 200;
inline constexpr int frameInterval = 16;
}  // namespace Reveal

// The chat view around its rows.
namespace View {
inline constexpr int emptyHeaderSpacing = 18;
inline constexpr int emptyHeaderPadding = 24;
inline constexpr int emptyHeaderBottom = 18;
inline constexpr int emptyComposerWidth = 640;
inline constexpr int composerHorizontal = 20;
inline constexpr int composerBottom = 14;
inline constexpr int composerTop = 4;
inline constexpr double statusTextSize = 12;
inline constexpr int statusArc = 16;
inline constexpr double statusArcLine = 1.5;
inline constexpr int statusArcPadding = 4;
inline constexpr int loadingArc = 20;
inline constexpr double loadingArcLine = 2;
inline constexpr int rowSpacing = 10;
inline constexpr int headerSpacing = 7;
inline constexpr int headerMark = 15;
inline constexpr double headerNameSize = 12;
inline constexpr int headerTop = 2;
inline constexpr double timeSize = 11;
inline constexpr int timeHorizontal = 10;
inline constexpr int timeVertical = 3;
inline constexpr double timeBorder = 0.5;
inline constexpr int timeOuter = 4;
inline constexpr double fadedOpacity = 0.6;
inline constexpr int workingSpacing = 6;
inline constexpr int workingArc = 10;
inline constexpr int workingArcFrame = 15;
inline constexpr double workingArcLine = 1.5;
inline constexpr double workingTextSize = 12;
inline constexpr int menuPoll = 1000;    // ms
inline constexpr int screenPoll = 3000;  // ms
inline constexpr int emptyMark = 34;
inline constexpr double emptyTitleSize = 20;
}  // namespace View

// The round "Scroll to Bottom" button over the transcript.
namespace BottomButton {
inline constexpr int size = 34;
inline constexpr int lift = 10;
inline constexpr double symbolSize = 14;
inline constexpr double border = 0.5;
inline constexpr int shadowRadius = 6;
inline constexpr int shadowOffset = 2;
inline constexpr double shadowDark = 0.3;
inline constexpr double shadowLight = 0.1;
}  // namespace BottomButton

namespace SubagentSheet {
inline constexpr int minimumWidth = 560;
inline constexpr int minimumHeight = 460;
inline constexpr int idealWidth = 720;
inline constexpr int idealHeight = 640;
}  // namespace SubagentSheet

// The composer box under the transcript and its toolbar.
namespace Composer {
inline constexpr int maximumWidth = 760;
inline constexpr int spacing = 6;
inline constexpr double errorSize = 11;
inline constexpr int radius = 18;
inline constexpr double border = 0.5;
inline constexpr int shadowRadius = 12;
inline constexpr int shadowOffset = 3;
inline constexpr double shadowDark = 0.22;
inline constexpr double shadowLight = 0.06;
// Room around the box inside the area for the shadow to fade in, taken from the outer padding.
inline constexpr int shadowRoom = shadowRadius / 2 + shadowOffset;
inline constexpr int contextSpacing = 12;
inline constexpr int contextHeight = 26;
inline constexpr int contextLeading = 12;
inline constexpr int contextTrailing = 6;
inline constexpr int contextTop = 8;
inline constexpr int labelSpacing = 4;
inline constexpr double contextSize = 11.5;
inline constexpr int stripHorizontal = 12;
inline constexpr int stripTop = 10;
inline constexpr int fieldHorizontal = 14;
inline constexpr int fieldBottom = 6;
inline constexpr int fieldTopUnderContext = 6;
inline constexpr int fieldTop = 14;
inline constexpr int fieldLines = 2;
inline constexpr int suggestionsHeight = 216;
inline constexpr int suggestionsLift = 222;
}  // namespace Composer

namespace Toolbar {
inline constexpr int spacing = 4;
inline constexpr int horizontal = 8;
inline constexpr int bottom = 8;
inline constexpr int spacerMinimum = 8;
inline constexpr double attachSize = 12;
inline constexpr double tokenSize = 13;
inline constexpr double dictateSize = 13;
inline constexpr double stopSize = 10;
inline constexpr double sendSize = 13;
}  // namespace Toolbar

}  // namespace ChatStyle

// The item views of a transcript: steps, groups, bubbles, details, notices and cards.
namespace ChatStyle::Items {

namespace Steps {
inline constexpr int spacing = 6;
inline constexpr int listSpacing = 1;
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
// The text's width below which the leading gap narrows.
inline constexpr int readableWidth = 160;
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
