#pragma once

// The daemon's JSON state files: pretty-printed, written through "<name>.json.tmp"
// (mode 0600) and renamed over the file; read only when they are the user's own files.

#include "base/error.h"
#include "server/protocol/codec.h"
#include "server/protocol/file_io.h"
#include "server/protocol/layout_records.h"
#include "server/protocol/records.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace server {

// Saves a state file; a failure is logged as "存不了" and otherwise ignored.
void save_state_file(const std::filesystem::path& path, const std::string& text);

void save_layout(const std::filesystem::path& path, const std::vector<protocol::LayoutProject>& layout);
void save_edits(const std::filesystem::path& path, const std::vector<protocol::SessionEdit>& edits);

// A state file decoded as `T`; none when it is missing, unreadable or damaged.
template <typename T>
std::optional<T> read_state_file(const std::filesystem::path& path) {
    auto text = protocol::read_own_file(path.string());
    if (!text) return std::nullopt;
    auto decoded = protocol::decode_document<T>(*text);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

}  // namespace server
