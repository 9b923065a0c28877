#pragma once

// Standard base64 with "=" padding, strict on reading.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace base {

std::string base64_encode(std::string_view bytes);
std::string base64_encode(std::span<const unsigned char> bytes);

// The bytes of standard, padded base64; none for anything else (white space, missing
// padding and stray bits included).
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace base
