#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace server::icons {

struct IconLimits {
    std::size_t max_bytes = 524288;
};

// Stores the PNG whose SHA-256 is `hash` as "icons/<hash>.png" below `folder`; none on
// success, else "bad-hash", "bad-data", "too-large", "hash-mismatch" or "unwritable".
std::optional<std::string> save_project_icon(const std::filesystem::path& folder, const std::string& hash,
                                             const std::string& base64_data, const IconLimits& limits = {});

}  // namespace server::icons
