#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Appends the code point as UTF-8.
void append_utf8(std::string& out, std::uint32_t cp);

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF are not well formed).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// Whether all of the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace base
