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

// The length of the longest prefix of `text`, longer than `limit` bytes, that has at most
// `limit` bytes and does not end inside a UTF-8 sequence.
std::size_t boundary_before(std::string_view text, std::size_t limit);

// The text when it has at most `limit` bytes; otherwise the longest prefix within them that
// ends on a character boundary, then "…".
std::string cut_text(std::string_view text, std::size_t limit);

// `cut_text` of a text that must fit `most` bytes, the "…" included.
std::string cut_to_fit(std::string_view text, std::size_t most);

}  // namespace base
