#pragma once

// One image of a transcript row, read again from the row's line.

#include <cstdint>
#include <expected>
#include <string>

namespace server::transcript {

struct Image {
    std::string data;  // base64, as the transcript holds it
    std::string media_type;
};

// With these values the line cap comes first: an image over 16 MiB is on a line that is.
struct ImageLimits {
    std::size_t max_line_bytes = 16777216;   // a longer line is no line
    std::size_t max_image_bytes = 16777216;  // a longer image's base64 text is too large
};

// What reading one image with the default limits may hold at once: its line, the line parsed,
// the image's text taken out of it. Taken of the connection's room before the image is read.
constexpr std::size_t image_room_bytes = 3 * ImageLimits{}.max_line_bytes;

// The `index`-th image of the line starting at `at`, or "unreadable", "no-line", "no-image"
// or "too-large".
std::expected<Image, std::string> read_image(const std::string& path, std::uint64_t at, std::size_t index,
                                             const ImageLimits& limits = {});

}  // namespace server::transcript
