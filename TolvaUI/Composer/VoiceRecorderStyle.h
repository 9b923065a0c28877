#pragma once

#include <chrono>

// The sizes, opacities and times of the voice views, in points and seconds.
namespace VoiceRecorderStyle {

// About one display frame, for the views that move while recording.
inline constexpr std::chrono::milliseconds frameInterval{16};

namespace Waveform {
inline constexpr double opacity = 0.85;
inline constexpr double fadeShare = 0.3;
inline constexpr double inlineBar = 3;
inline constexpr double cardBar = 3.5;
}  // namespace Waveform

namespace Orb {
inline constexpr double outerOpacity = 0.07;
inline constexpr double innerOpacity = 0.12;
inline constexpr double discOpacity = 0.9;
inline constexpr double discSide = 30;
inline constexpr double micSize = 13;
inline constexpr double easeSeconds = 0.12;
inline constexpr int side = 48;
}  // namespace Orb

namespace Button {
inline constexpr int side = 30;
inline constexpr double radius = 9;
inline constexpr double glyphSize = 11;
inline constexpr double pressedOpacity = 0.75;
}  // namespace Button

namespace Recorder {
inline constexpr int inlineSpacing = 10;
inline constexpr int inlineHeight = 24;
inline constexpr int cardSpacing = 6;
inline constexpr int cardHeight = 34;
inline constexpr int cardInset = 6;
inline constexpr int defaultSpacing = 8;
inline constexpr int orbSpacing = 2;
inline constexpr double timeSize = 11;
inline constexpr double transcribingSize = 12;
inline constexpr double orbTranscribingSize = 11;
inline constexpr int transcribingSpacing = 6;
inline constexpr int smallProgress = 16;
}  // namespace Recorder

namespace Area {
inline constexpr int inset = 8;
inline constexpr int recorderVertical = 6;
inline constexpr int inlineBottom = 8;
inline constexpr double markSize = 9;
inline constexpr int markTop = 4;
inline constexpr int markTrailing = 10;
inline constexpr int fadeMilliseconds = 180;
}  // namespace Area

}  // namespace VoiceRecorderStyle
