#pragma once

// The working-directory URLs shells report.

#include <optional>
#include <string>
#include <string_view>

namespace server::session {

// The path of a "file://" (percent-decoded) or "kitty-shell-cwd://" URL; none otherwise.
std::optional<std::string> cwd_from_url(std::string_view url);

}  // namespace server::session
