#pragma once

// The names of sessions that phones and browsers rename.

#include <optional>
#include <string>

namespace server {

// At most 200 characters, without white space at either end; none when nothing is left.
std::optional<std::string> clean_edit_name(const std::optional<std::string>& name);

}  // namespace server
