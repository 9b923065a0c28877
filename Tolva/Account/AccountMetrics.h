/*
 * Holds the spacings, sizes and opacities of the account views as inline constants, so several
 * sources can include them without clashing definitions.
 */
#pragma once

// The sizes the account's views draw with, in design points.
namespace AccountMetrics {
inline constexpr int rowSpacing = 8;
inline constexpr int rowPadding = 2;
inline constexpr int avatarSide = 30;
inline constexpr int avatarSymbol = 14;
inline constexpr double avatarRim = 0.75;
inline constexpr double avatarRimOpacity = 0.35;
inline constexpr double avatarShadowOpacity = 0.22;
// With the offset below, the shadow circle reaches 0.5 + 0.75 = 1.25 points under the avatar.
inline constexpr double avatarShadowRadius = 0.75;
inline constexpr double avatarShadowOffset = 0.5;
inline constexpr int lineSpacing = 1;
inline constexpr double namePointSize = 13;
inline constexpr double captionPointSize = 11;
inline constexpr double calloutPointSize = 12;
inline constexpr double headlinePointSize = 13;
inline constexpr int introSpacing = 8;
inline constexpr int featureSpacing = 12;
// The width of the symbol's column; the symbol itself is drawn 4 points narrower, at 16, so the
// texts beside it line up.
inline constexpr int featureSymbolWidth = 20;
inline constexpr int featureLineSpacing = 2;
inline constexpr int linkSpacing = 12;
// The sign-in sheet.
inline constexpr int sheetWidth = 400;
inline constexpr int sheetSpacing = 16;
inline constexpr int sheetPadding = 24;
inline constexpr double sheetTitlePointSize = 22;
inline constexpr int providerSpacing = 8;
inline constexpr int providerButtonHeight = 32;
inline constexpr double captionTextPointSize = 10;
inline constexpr int codeLength = 6;
}  // namespace AccountMetrics
