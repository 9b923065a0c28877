#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/files/io_error.h"

namespace server::files {

// Success, or the error part of the workspace reply.
using Done = std::expected<void, Failure>;

// Creates an empty file, or a folder, with its missing parents.
Done create_path(const std::filesystem::path& path, bool folder);

// Renames a file or folder; never replaces an existing item.
Done move_path(const std::filesystem::path& from, const std::filesystem::path& to);

// The first name free in `folder`: the name, then "<stem> copy<ext>", "<stem> copy 2<ext>", ...
std::string unique_name(const std::string& name, const std::filesystem::path& folder, bool is_folder);

// Whether anything, a dangling link included, is at folder/name.
bool exists_in(const std::filesystem::path& folder, const std::string& name);

// ".<name>.tolva-<UUID>" beside the target, where a write builds the new content.
std::filesystem::path temp_sibling(const std::filesystem::path& target);

// Whole seconds since 1970 of the modification time; none before 1970.
std::optional<std::uint64_t> modified_secs(const struct stat& metadata);

// Whether two paths name the same components ("a/b", "a//b" and "a/b/" do).
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `path` is `root` or lies below it, by components.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root);

// The path with the symbolic links of its existing part resolved, so a link inside a
// project cannot lead a device out of it.
std::filesystem::path resolved_path(const std::filesystem::path& path);

struct GitCommonDir {
    std::filesystem::path path;  // canonical common git folder
    bool linked = false;         // the ".git" found was a file
    std::filesystem::path top;   // the folder that holds that ".git"
    std::filesystem::path own;   // the worktree's own git folder, as its ".git" names it
};

// The common git folder of the repository holding `path`.
std::optional<GitCommonDir> git_common_dir(const std::filesystem::path& path);

// The folder holding `path` in a linked worktree of a root's repository that stands for
// that root: the worktree's own copy of the root's place in the repository, so that a root
// inside a larger repository reaches no more of its worktrees than of its own checkout.
// The outermost when several roots match; none when no root's matches.
std::optional<std::filesystem::path> linked_worktree_folder(const std::filesystem::path& path,
                                                            const std::vector<std::string>& roots);

// Whether `path` lies in a linked worktree of the repository of one of the roots, within
// the folder there that stands for the root.
bool in_linked_worktree_of(const std::filesystem::path& path, const std::vector<std::string>& roots);

// A random version-4 UUID in upper-case hexadecimal with hyphens.
std::string random_uuid();

}  // namespace server::files
