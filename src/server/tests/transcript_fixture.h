/*
 * Builds transcript text for tests. Entry builders return JSON objects, lines() ends each with a
 * line feed, and append_file() grows a file already written. Objects dump with sorted keys, so
 * offsets computed from dump() match the bytes on disk.
 */
#pragma once

// Small transcripts written by the tests, in the two formats the daemon reads.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "server/tests/files_fixture.h"

namespace transcript_test {

using files_test::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

// One Claude entry linked to its parent ("" for none).
inline json claude_entry(const std::string& type, const std::string& uuid, const std::string& parent,
                         const std::string& text) {
    json entry = {{"type", type}, {"uuid", uuid}, {"sessionId", "s-1"}, {"cwd", "/work"}, {"version", "2.0"}};
    // The key is present even for a root entry, with null rather than an empty string.
    entry["parentUuid"] = parent.empty() ? json(nullptr) : json(parent);
    entry["message"] = {{"role", type}, {"content", text}};
    return entry;
}

inline json codex_entry(int n) {
    return {{"type", "event_msg"}, {"payload", {{"type", "agent_message"}, {"message", "m" + std::to_string(n)}}}};
}

inline std::string lines(const std::vector<json>& entries) {
    std::string out;
    for (const auto& entry : entries) out += entry.dump() + "\n";
    return out;
}

inline void append_file(const fs::path& path, const std::string& bytes) {
    // The temporary stream closes with this statement, so a read that follows sees the bytes.
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

inline std::string fixture(const std::string& name) {
    return files_test::read_file(fs::path(TOLVA_TEST_DATA) / "transcripts" / name);
}

}  // namespace transcript_test
