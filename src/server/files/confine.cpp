/*
 * Decides whether a path named by a client may be used, comparing its link-resolved form with
 * resolved roots. Relative text and ".." are refused before any lookup, and an accepted path is
 * returned as written, not resolved.
 */
#include "server/files/confine.h"

#include "server/files/paths.h"

namespace fs = std::filesystem;

namespace server::files {
namespace {

bool has_parent_component(const fs::path& path) {
    for (const auto& part : path)
        if (part == "..") return true;
    return false;
}

bool has_git_component(const fs::path& path) {
    for (const auto& part : path)
        if (part == ".git") return true;
    return false;
}

}  // namespace

// The second test catches a link such as /p/conf that leads to /p/.git/config.
bool in_git_folder(const fs::path& path) { return has_git_component(path) || has_git_component(resolved_path(path)); }

Confinement::Confinement(const AllowedRoots& roots) : roots_(roots) {
    if (roots_)
        for (const auto& root : *roots_) resolved_roots_.push_back(resolved_path(root));
}

std::optional<fs::path> Confinement::confine(const std::string& text) const {
    const fs::path path(text);
    if (!path.is_absolute() || has_parent_component(path)) return std::nullopt;
    if (!roots_) return path;
    const fs::path real = resolved_path(path);
    // A link inside a root that leads to /etc resolves to /etc and matches no root here.
    for (const auto& real_root : resolved_roots_)
        if (lies_within(real, real_root)) return path;
    if (in_linked_worktree_of(real, *roots_)) return path;
    return std::nullopt;
}

std::optional<fs::path> confine_path(const std::string& text, const AllowedRoots& roots) {
    return Confinement(roots).confine(text);
}

}  // namespace server::files
