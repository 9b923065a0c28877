#pragma once

#include <cstddef>

// The rows a chat holds of a growing transcript: past `heldLimit + trimStep` the oldest go down
// to `heldLimit`, to be paged in again from the file like the backlog's older rows. Trimming in
// steps reads the held rows again once per step, not once per batch.
namespace TranscriptWindow {

inline constexpr std::size_t heldLimit = 1000;
inline constexpr std::size_t trimStep = 500;
inline constexpr std::size_t mostHeld = heldLimit + trimStep;

}  // namespace TranscriptWindow
