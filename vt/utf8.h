#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vt {

void append_utf8(std::string& out, char32_t code_point);

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);
std::string utf8_lossy(std::string_view bytes);

// At most `max` bytes of the text, cut before a character rather than inside one.
std::string_view utf8_prefix(std::string_view bytes, std::size_t max);

}  // namespace vt
