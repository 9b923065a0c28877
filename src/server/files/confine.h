#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace server::files {

// The folders a connection may reach: none for the Mac's own connections (anything),
// the projects' paths ("~" expanded, layout order) for a paired device.
using AllowedRoots = std::optional<std::vector<std::string>>;

// Paths a connection may use, checked against one snapshot of its roots, each resolved once,
// so that a long list of paths costs one resolution per path.
class Confinement {
public:
    explicit Confinement(const AllowedRoots& roots);
    // The path to use for a client's (already "~"-expanded) path text, or none when
    // refused: relative paths and ".." components always; for a device, anything whose
    // existing part resolves outside every root and outside the linked worktrees of the
    // roots' repositories.
    std::optional<std::filesystem::path> confine(const std::string& text) const;

private:
    AllowedRoots roots_;
    std::vector<std::filesystem::path> resolved_roots_;
};

// One path against `roots`, as a Confinement does.
std::optional<std::filesystem::path> confine_path(const std::string& text, const AllowedRoots& roots);

// Whether `path` is a ".git" entry or lies inside one, as written or once the links of its
// existing part are resolved: what git reads there (configuration, hooks) names programs.
bool in_git_folder(const std::filesystem::path& path);

}  // namespace server::files
