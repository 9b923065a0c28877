#pragma once

#include <string>
#include <string_view>

namespace vt {

void append_utf8(std::string& out, char32_t code_point);

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);
std::string utf8_lossy(std::string_view bytes);

}  // namespace vt
