#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace server::icons {

struct IconLimits {
    std::size_t max_bytes = 524288;
};

// Stores the PNG whose SHA-256 is `hash` as "icons/<hash>.png" below `folder`; none on
// success, else "bad-hash", "bad-data", "too-large", "hash-mismatch" or "unwritable".
std::optional<std::string> save_project_icon(const std::filesystem::path& folder, const std::string& hash,
                                             const std::string& base64_data, const IconLimits& limits = {});

// The stored icon "icons/<hash>.png" below `folder` in base64; none for a hash that is not
// 64 lower-case hexadecimal digits or an icon that cannot be read.
std::optional<std::string> read_icon(const std::filesystem::path& folder, const std::string& hash);

// Removes every entry of "icons" below `folder` but the icons of the hashes in `keep`;
// ignores every error.
void prune_icons(const std::filesystem::path& folder, const std::set<std::string>& keep);

}  // namespace server::icons
