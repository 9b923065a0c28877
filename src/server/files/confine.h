#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace server::files {

// The folders a connection may reach: none for the Mac's own connections (anything),
// the projects' paths ("~" expanded, layout order) for a paired device.
using AllowedRoots = std::optional<std::vector<std::string>>;

// The path to use for a client's (already "~"-expanded) path text, or none when refused:
// relative paths and ".." components always; for a device, anything whose existing part
// resolves outside every root and outside the linked worktrees of the roots' repositories.
std::optional<std::filesystem::path> confine_path(const std::string& text, const AllowedRoots& roots);

}  // namespace server::files
