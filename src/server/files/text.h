#pragma once

#include <string>
#include <string_view>

namespace server::files {

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Unicode simple lower-casing of UTF-8 text (invalid sequences become U+FFFD first).
std::string lower_case(std::string_view text);

// The text without white space at either end.
std::string trimmed(std::string_view text);

// The length of the longest prefix of `text`, longer than `limit` bytes, that has at most
// `limit` bytes and does not end inside a UTF-8 sequence.
std::size_t boundary_before(std::string_view text, std::size_t limit);

// The text when it has at most `limit` bytes; otherwise the longest prefix within them that
// ends on a character boundary, then "…".
std::string cut_text(std::string_view text, std::size_t limit);

}  // namespace server::files
