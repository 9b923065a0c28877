#pragma once

// The working-directory URLs shells report.

#include <optional>
#include <string>
#include <string_view>

namespace child {

// The path of a "file://" URL (percent-decoded, UTF-8) or of a "kitty-shell-cwd://" URL
// (as written); none for other texts or a URL without a path.
std::optional<std::string> cwd_from_url(std::string_view url);

}  // namespace child
