#pragma once

// What becomes of one transcript entry: the members a chat is sent, the size caps of a
// row, the entry's place in a Claude conversation chain, and the images it carries.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/protocol/records.h"

namespace server::transcript {

enum class Format { claude, codex };

// "claude" and "codex" have transcripts we read; any other agent none.
std::optional<Format> agent_format(std::string_view agent);

constexpr std::size_t max_line_bytes = 16777216;  // longer lines are not parsed
constexpr std::size_t shrink_above = 65536;       // rows above this are shrunk
constexpr std::size_t omit_above = 262144;        // rows still above this are omitted
constexpr std::size_t max_string_bytes = 4096;    // what a shrunk string keeps

// Removes the members of an entry object that a chat does not use; true when any went.
bool prune_entry_members(nlohmann::json& entry);
// The same for a tool result object, whose "content" stays only for "create" results.
bool prune_tool_result_members(nlohmann::json& result);

// The image sources of an entry in search order: depth first, array elements in order,
// object members in ascending name order; an image block is not searched further.
void find_images(const nlohmann::json& value, std::vector<const nlohmann::json*>& out);

// Shortens long strings and empties base64 data, all the way down.
void shrink_value(nlohmann::json& value);

// Parses one line as JSON, invalid UTF-8 and lone surrogate escapes read as U+FFFD; none when it
// is not JSON or nests too deep to handle safely.
std::optional<nlohmann::json> parse_line(std::string_view line);

// The placeholder row of a line or entry that is not sent.
nlohmann::json omitted_row(std::uint64_t bytes, const nlohmann::json* original_type);

// The row of a parsed entry that starts at `at` and whose line is `line_length` bytes, with
// its size for the page totals; none for entries a chat does not show.
struct MadeRow {
    protocol::TranscriptRow row;
    std::size_t size = 0;
};
std::optional<MadeRow> make_row(Format format, std::uint64_t at, nlohmann::json entry, std::size_t line_length);

// A Claude entry's place in the conversation chain.
struct Link {
    std::string uuid;
    std::optional<std::string> parent;
    bool is_message = false;
    bool is_boundary = false;
    bool is_prompt = false;
};
struct Skip {};
struct NoLink {};
using EntryLink = std::variant<Skip, NoLink, Link>;

EntryLink entry_link(const nlohmann::json& entry, bool sidechain_allowed);

// Sub-agent transcripts live beside their parent's, under "/subagents/agent-".
bool is_sub_agent_path(std::string_view path);

}  // namespace server::transcript
