#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace base {

// The XDG rule for a base folder's variable ($XDG_CONFIG_HOME, $XDG_RUNTIME_DIR and the
// like): its value counts only when it is an absolute path; a relative one is invalid and
// ignored.
bool counts_as_xdg_folder(std::string_view value);

// The folder the variable names in this process's environment, when it counts.
std::optional<std::filesystem::path> xdg_folder(const char* variable);

}  // namespace base
