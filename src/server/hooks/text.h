#pragma once

// White space by Unicode's rules over UTF-8 text, for titles and notification details.

#include <string>
#include <string_view>

namespace server::hooks {

// Without the Unicode white space at both ends.
std::string_view trim_space(std::string_view text);

// Runs of white space (line breaks too) as one blank, none at the ends.
std::string collapse_space(std::string_view text);

// The first `count` characters (not bytes); the whole text when it is shorter.
std::string_view first_characters(std::string_view text, std::size_t count, bool& cut);

}  // namespace server::hooks
