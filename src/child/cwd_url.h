#pragma once

// The working-directory URLs shells report.

#include <optional>
#include <string>
#include <string_view>

namespace child {

// The path of a "file://" URL (percent-decoded, UTF-8) or of a "kitty-shell-cwd://" URL
// (as written); none for other texts, a URL without a path, or a path holding control
// characters.
std::optional<std::string> cwd_from_url(std::string_view url);
// Every "%" with two hex digits as the byte they name; the rest as it is.
std::string percent_decoded(std::string_view text);

}  // namespace child
