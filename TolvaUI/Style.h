#pragma once

// Every size, radius, opacity and duration the interface kit draws with, in one place.
// Lengths are in device-independent pixels (the design's points), durations in ms.
namespace Style {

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
// Secondary text without a window theme.
inline constexpr double systemSecondary = 0.55;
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

}  // namespace Style
