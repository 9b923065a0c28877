#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace server::drops {

struct DropLimits {
    std::uint64_t max_bytes = 20971520;
};

// Stores a dropped file under ".tolva/drops" of `folder` without replacing an earlier one;
// the stored path, or "too-large", "bad-name" or "unwritable".
std::expected<std::filesystem::path, std::string> save_drop(const std::filesystem::path& folder,
                                                            const std::string& client_name, std::string_view content,
                                                            const DropLimits& limits = {});

// The file name kept of a client's name: its last component without control characters,
// trimmed, at most 200 bytes; empty when nothing usable is left.
std::string drop_file_name(const std::string& client_name);

// Makes sure the repository of `folder` lists ".tolva/" in its local exclude file, when that
// is a regular file of at most 1 MiB in the repository's own git folder (for a linked worktree
// the repository's common one); otherwise, and on any failure, leaves it be, silently.
void exclude_from_git(const std::filesystem::path& folder);

}  // namespace server::drops
