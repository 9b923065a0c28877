#pragma once

// Every size, radius, opacity and duration the interface kit draws with, in one place.
// Lengths are in device-independent pixels (the design's points), durations in ms.
namespace Style {

// A size of the design (points that are pixels at 96 dpi) as a type size.
inline constexpr double typePoints(double designPoints) { return designPoints * 72 / 96; }

namespace Spacing {
inline constexpr int xxSmall = 2;
inline constexpr int xSmall = 4;
inline constexpr int small = 8;
inline constexpr int medium = 12;
inline constexpr int large = 16;
inline constexpr int xLarge = 24;
}  // namespace Spacing

// Text on the window's chrome or on a pane card.
namespace Ink {
inline constexpr double paneSecondary = 0.6;
inline constexpr double paneTertiary = 0.4;
inline constexpr double chromeDarkSecondary = 0.7;
inline constexpr double chromeDarkTertiary = 0.48;
inline constexpr double chromeLightSecondary = 0.78;
inline constexpr double chromeLightTertiary = 0.56;
// The standard ink's tertiary level.
inline constexpr double standardTertiary = 0.3;
// The system's secondary and tertiary text.
inline constexpr double systemSecondary = 0.55;
inline constexpr double systemTertiary = 0.26;
inline constexpr double systemQuaternary = 0.1;
}  // namespace Ink

namespace Window {
inline constexpr double chromeTintDark = 0.07;
inline constexpr double chromeTintLight = 0.05;
inline constexpr double chromeTextMix = 0.3;
inline constexpr double paneBorderDark = 0.11;
inline constexpr double paneBorderLight = 0.13;
inline constexpr double liftShadowDark = 0.14;
inline constexpr double liftShadowLight = 0.05;
}  // namespace Window

namespace Quiet {
inline constexpr int hoverDuration = 120;
inline constexpr int pressDuration = 80;
inline constexpr double disabledOpacity = 0.4;
inline constexpr double pressedScale = 0.94;
inline constexpr double iconRadiusFactor = 0.3;
inline constexpr int iconRadiusCap = 6;
// The symbol fills this share of the square.
inline constexpr double iconGlyphFactor = 0.62;
inline constexpr double iconOnFill = 0.18;
inline constexpr double iconPressedFill = 0.16;
inline constexpr double iconHoverFill = 0.09;
inline constexpr int tabRadius = 6;
inline constexpr double tabSelectedFill = 0.10;
inline constexpr double tabPressedFill = 0.08;
inline constexpr double tabHoverFill = 0.05;
inline constexpr int fieldHeight = 26;
inline constexpr int fieldRadius = 7;
inline constexpr double fieldFocusedFill = 0.08;
inline constexpr double fieldFill = 0.06;
inline constexpr double fieldFocusedBorder = 0.7;
inline constexpr double fieldBorder = 0.08;
}  // namespace Quiet

// A keyboard shortcut as key caps.
namespace KeyHint {
inline constexpr int spacing = 3;
inline constexpr double pointSize = 11;
inline constexpr int capSize = 18;
inline constexpr int capPadding = 4;
inline constexpr int radius = 4;
inline constexpr double fill = 0.7;
}  // namespace KeyHint

// The one prominent call to action of a screen.
namespace Filled {
inline constexpr double headlinePointSize = 13;
inline constexpr int horizontalPadding = 22;
inline constexpr int height = 44;
inline constexpr int fullWidthHeight = 50;
inline constexpr double disabledOpacity = 0.3;
inline constexpr double pressedOpacity = 0.75;
inline constexpr int pressDuration = 150;
}  // namespace Filled

namespace Panel {
inline constexpr double fontPointSize = 12;
inline constexpr int horizontalPadding = 10;
inline constexpr int minimumHeight = 26;
inline constexpr int radius = 6;
inline constexpr double primaryPressed = 0.78;
inline constexpr double primaryHover = 0.9;
inline constexpr double quietPressed = 0.18;
inline constexpr double quietHover = 0.13;
inline constexpr double quietRest = 0.08;
// The small activity indicator before the label of a busy button.
inline constexpr int busyIndicator = 10;
inline constexpr double busyLine = 1.5;
}  // namespace Panel

// The platform's named colours, where no theme gives one.
namespace SystemColor {
inline constexpr unsigned orange = 0xff9500;
inline constexpr unsigned green = 0x34c759;
inline constexpr unsigned red = 0xff3b30;
inline constexpr unsigned gray = 0x8e8e93;
inline constexpr unsigned indigo = 0x5856d6;
inline constexpr unsigned blue = 0x007aff;
inline constexpr unsigned teal = 0x30b0c7;
inline constexpr unsigned purple = 0xaf52de;
inline constexpr unsigned pink = 0xff2d55;
inline constexpr unsigned yellow = 0xffcc00;
}  // namespace SystemColor

namespace MachineEditor {
inline constexpr int width = 500;
inline constexpr int progressWidth = 60;
}  // namespace MachineEditor

namespace EmptyState {
inline constexpr int maximumWidth = 280;
inline constexpr int padding = 16;
inline constexpr int labelSpacing = 8;
inline constexpr int iconSize = 20;
inline constexpr double titlePointSize = 13;
inline constexpr double descriptionPointSize = 12;
inline constexpr int descriptionGap = 4;
inline constexpr int actionsGap = 12;
}  // namespace EmptyState

namespace Settings {
inline constexpr double switchTintContrast = 1.25;
inline constexpr double switchGrey = 0.55;
// The candidate number in the window's corner.
inline constexpr double candidatePointSize = 10;
inline constexpr int candidatePadding = 6;
// The custom form: one column at the leading side.
inline constexpr int horizontalPadding = 28;
inline constexpr int topPadding = 24;
inline constexpr int bottomPadding = 28;
inline constexpr int maxWidth = 680;
inline constexpr int sectionSpacing = 30;
inline constexpr double headerPointSize = 11;
inline constexpr double headerTracking = 0.6;
inline constexpr int headerGap = 6;
inline constexpr double footerPointSize = 12;
inline constexpr int footerGap = 10;
inline constexpr int rowPadding = 10;
inline constexpr int rowMinimumHeight = 38;
inline constexpr double hairline = 0.09;
inline constexpr int rowSpacing = 24;
inline constexpr int labelSpacing = 3;
inline constexpr double titlePointSize = 13;
inline constexpr double descriptionPointSize = 12;
// The toolkit's grouped form: rows on rounded cards.
inline constexpr int groupedPadding = 20;
inline constexpr int groupedSectionSpacing = 20;
inline constexpr int groupedRadius = 8;
inline constexpr int groupedRowInset = 10;
inline constexpr double groupedFill = 0.04;
inline constexpr double groupedBorder = 0.08;
inline constexpr double groupedHeaderPointSize = 13;
// A row's borderless menu picker.
inline constexpr int pickerGap = 4;
inline constexpr int pickerChevron = 12;
// The small switch of settings rows.
inline constexpr int switchWidth = 32;
inline constexpr int switchHeight = 18;
inline constexpr int switchKnobInset = 2;
inline constexpr double switchOffFill = 0.12;
inline constexpr double switchHoverOffFill = 0.18;
inline constexpr double switchKnobShadow = 0.25;
// The settings page around a pane.
inline constexpr int pageTitleBand = 52;
inline constexpr double pageTitlePointSize = 15;
inline constexpr int pageTitlePaddingGrouped = 20;
inline constexpr int pageFade = 12;
}  // namespace Settings

namespace Notice {
inline constexpr double pointSize = 12;
inline constexpr int padding = 12;
inline constexpr int messageGap = 3;
inline constexpr int buttonsGap = 10;
inline constexpr int radius = 10;
inline constexpr double fill = 0.055;
inline constexpr double border = 0.08;
}  // namespace Notice

namespace Links {
inline constexpr int shownCharacters = 400;
}  // namespace Links

namespace Files {
// The caption size of line counts.
inline constexpr double lineCountPointSize = 10;
}  // namespace Files

namespace Checkbox {
inline constexpr int mark = 14;
inline constexpr int frame = 16;
inline constexpr int radius = 4;
inline constexpr int symbol = 9;
inline constexpr double offFill = 0.05;
inline constexpr double offBorder = 0.32;
inline constexpr double offHoverFill = 0.10;
inline constexpr double offHoverBorder = 0.45;
inline constexpr double onHover = 0.9;
}  // namespace Checkbox

namespace Indicator {
// 30 frames a second is smooth for a slow breath and cheap with hundreds of dots.
inline constexpr int tickInterval = 33;
inline constexpr double breathPeriod = 1.4;
inline constexpr double breathLowOpacity = 0.3;
inline constexpr double breathLowScale = 0.65;
inline constexpr double spinPeriod = 1.0;
inline constexpr double arcLength = 0.3;
inline constexpr int subagentDot = 5;
inline constexpr double subagentDelayStep = 0.16;
inline constexpr int subagentSpacing = 2;
inline constexpr int subagentGroupSpacing = 4;
// The caption-2 size of the group counts.
inline constexpr double captionPointSize = 8.5;
}  // namespace Indicator

// A pane drawn as a floating card on the glass material.
namespace PaneCard {
inline constexpr int radius = 11;
inline constexpr int margin = 6;
inline constexpr int shadowBlur = 5;
inline constexpr int shadowOffset = 1;
}  // namespace PaneCard

namespace Avatar {
inline constexpr double markPadding = 0.05;
inline constexpr double badge = 0.44;
// The gap around the badge, added to its diameter.
inline constexpr double cutOutMargin = 0.12;
inline constexpr double badgeCentre = 0.9;
inline constexpr double idleCutOut = 0.01;
inline constexpr double arcWidth = 0.14;
inline constexpr double arcInset = 0.24;
inline constexpr double symbol = 0.5;
inline constexpr double enteringScale = 0.3;
// The spring of status changes, as an eased curve of the same length.
inline constexpr int springDuration = 500;
inline constexpr int menuIcon = 16;
}  // namespace Avatar

// The small notices over a terminal.
namespace TerminalNotice {
inline constexpr double pointSize = 12;
inline constexpr int capsulePaddingX = 12;
inline constexpr int capsulePaddingY = 8;
inline constexpr double border = 0.15;
inline constexpr double shadowOpacity = 0.2;
inline constexpr int shadowRadius = 6;
inline constexpr int shadowOffsetY = 2;
inline constexpr int topMargin = 10;
inline constexpr int sideMargin = 16;
inline constexpr int dropSpacing = 8;
inline constexpr int dropMessageLines = 3;
inline constexpr int iconSize = 14;
inline constexpr double spinnerLine = 1.5;
inline constexpr int phoneSpacing = 10;
inline constexpr int phonePaddingX = 12;
inline constexpr int phonePaddingY = 7;
inline constexpr double phoneBorder = 0.12;
inline constexpr int phoneMargin = 16;
inline constexpr int linkPaddingX = 8;
inline constexpr int linkPaddingY = 4;
inline constexpr int linkRadius = 6;
inline constexpr int linkMaximumWidth = 560;
inline constexpr int linkMargin = 8;
inline constexpr int copiedFadeMs = 150;
}  // namespace TerminalNotice

}  // namespace Style
