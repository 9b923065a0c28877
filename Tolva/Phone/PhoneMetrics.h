/*
 * Compile-time constants that keep type sizes, gaps, fixed widths and opacities of the phone
 * pane's widgets in one place; being inline, they can be included by several source files without
 * clashing definitions.
 */
#pragma once

// The sizes the phone pane draws with, in design points.
namespace PhoneMetrics {
inline constexpr double bodyPointSize = 13;
inline constexpr double calloutPointSize = 12;
inline constexpr double captionPointSize = 10;
inline constexpr double title3PointSize = 15;
// The settings pane also makes its loading spinner this wide and high.
inline constexpr int stepIcon = 16;
inline constexpr int stateDot = 7;
// A factor from 0 to 1, not a length.
inline constexpr double unknownDotOpacity = 0.5;
inline constexpr int lineSpacing = 4;
inline constexpr int lineRowSpacing = 8;
inline constexpr int lineVerticalPadding = 2;
inline constexpr int noteIndent = 15;
// Get the App.
inline constexpr int appSpacing = 22;
// Applied both above and below the row, so it adds 16 to the height.
inline constexpr int appVerticalPadding = 8;
inline constexpr int appTextSpacing = 6;
// The pairing code.
inline constexpr int pairingSpacing = 18;
inline constexpr int pairingVerticalPadding = 4;
inline constexpr int qrSide = 150;
inline constexpr int qrPadding = 8;
inline constexpr int qrRadius = 10;
// Also a factor: 0.12 leaves the code barely visible.
inline constexpr double pairedQrOpacity = 0.12;
inline constexpr int pairedMark = 44;
inline constexpr int pairingTextSpacing = 10;
// Device rows.
inline constexpr int deviceSpacing = 10;
inline constexpr int deviceSymbolWidth = 22;
inline constexpr int deviceTextSpacing = 1;
inline constexpr int routeSpacing = 4;
inline constexpr int pendingTextSpacing = 6;
inline constexpr int pendingNameSpacing = 2;
inline constexpr int codeSpacing = 6;
inline constexpr int nameFieldWidth = 220;
}  // namespace PhoneMetrics
