/*
 * Reads base folders from environment variables; an unset, empty or relative value gives none,
 * leaving any fallback to the caller.
 */
#include "base/xdg.h"

#include <cstdlib>

namespace base {

bool counts_as_xdg_folder(std::string_view value) { return !value.empty() && value.front() == '/'; }

std::optional<std::filesystem::path> xdg_folder(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || !counts_as_xdg_folder(value)) return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace base
