/*
 * Compile-time layout constants, grouped in one namespace for each part of the attachment display.
 * They are inline, so every source file that includes them shares one definition, and a changed
 * value takes effect only in files compiled again.
 */
#pragma once

// The sizes of the composer's attachments and of the transcript's pictures, in points.
namespace AttachmentStyle {

namespace Strip {
inline constexpr int spacing = 8;
inline constexpr int topPadding = 2;
}  // namespace Strip

namespace Thumbnail {
inline constexpr int side = 56;
inline constexpr int cornerRadius = 8;
inline constexpr double fill = 0.06;
inline constexpr int symbolSize = 20;
}  // namespace Thumbnail

namespace Chip {
inline constexpr int symbolSize = 18;
inline constexpr int spacing = 8;
inline constexpr int lineSpacing = 2;
inline constexpr double nameSize = 12;
inline constexpr double sizeSize = 11;
inline constexpr int leading = 12;
inline constexpr int trailing = 22;
inline constexpr int maxWidth = 220;
// Equal to Thumbnail::side, so a chip of minimum height is as tall as a thumbnail. The two are
// separate constants and must be changed together to keep that.
inline constexpr int minHeight = 56;
inline constexpr int cornerRadius = 8;
}  // namespace Chip

namespace Remove {
inline constexpr int side = 16;
inline constexpr int padding = 3;
inline constexpr double discOpacity = 0.6;
inline constexpr double glyphFactor = 0.6;
}  // namespace Remove

namespace Inline {
inline constexpr int spacing = 6;
inline constexpr int shown = 4;
inline constexpr int maxWidth = 160;
inline constexpr int maxHeight = 120;
inline constexpr int placeholderSide = 64;
inline constexpr int cornerRadius = 8;
inline constexpr int symbolSize = 20;
inline constexpr double imageScale = 2.0;
inline constexpr double countSize = 10;
}  // namespace Inline

namespace Viewer {
inline constexpr int minWidth = 480;
inline constexpr int minHeight = 360;
// The ideal size must not fall below the minimum: 900 by 700 against 480 by 360.
inline constexpr int idealWidth = 900;
inline constexpr int idealHeight = 700;
inline constexpr int padding = 16;
}  // namespace Viewer

}  // namespace AttachmentStyle
