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

}  // namespace server::files
