/*
 * Turns a transcript line into the row a chat is sent, or into a link of the conversation chain.
 * For a row, the entry's type is checked first, then unused members go from Claude entries, and
 * then the size caps apply in two steps: shrinking, and a placeholder if that was not enough.
 * Pruning removes "uuid" and "parentUuid", so entry_link has to see the entry before make_row has
 * changed it. Likewise find_images needs an entry that was not shrunk if the image data matters.
 */
#include "server/transcript/entry.h"

#include "server/protocol/codec.h"

#include <algorithm>
#include <array>

namespace server::transcript {

using nlohmann::json;

namespace {

// Applies to the top level of an entry alone; what lies inside "message" or "attachment" is not
// filtered by these names.
constexpr std::array<std::string_view, 15> entry_members = {
    "type",       "level",       "effort",        "isMeta",           "message",
    "content",    "subtype",     "operation",     "timestamp",        "attachment",
    "durationMs", "isSidechain", "toolUseResult", "isCompactSummary", "isApiErrorMessage"};

constexpr std::array<std::string_view, 10> tool_result_members = {
    "type",    "status",   "stdout",      "stderr",          "isAsync",
    "agentId", "filePath", "interrupted", "structuredPatch", "backgroundTaskId"};

// Deeper JSON than this is not handled: every walk over a value is recursive.
constexpr std::size_t max_depth = 1000;

// Anything but an object is left alone and reported as unchanged. `also` names one more member to
// keep, and an empty view adds none.
template <std::size_t N>
bool keep_only(json& object, const std::array<std::string_view, N>& names, std::string_view also = {}) {
    if (!object.is_object()) return false;
    bool removed = false;
    for (auto it = object.begin(); it != object.end();) {
        const std::string& key = it.key();
        const bool kept = std::find(names.begin(), names.end(), key) != names.end() || (!also.empty() && key == also);
        if (kept) {
            ++it;
        } else {
            // erase returns the iterator to the next member, so this branch must not advance it
            // again or a member would go unchecked.
            it = object.erase(it);
            removed = true;
        }
    }
    return removed;
}

bool is_string(const json& object, std::string_view key, std::string_view value) {
    if (!object.is_object()) return false;
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == value;
}

bool is_true(const json& object, std::string_view key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

const std::string* string_member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// Writes the value on one line. With the replace handler, invalid UTF-8 becomes U+FFFD, where the
// default handler would make dump throw.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// An entry without a string "type" is not shown. A Claude attachment is judged by the type inside
// it as well, so other kinds of attachment give no row.
bool shows_in_chat(Format format, const json& entry) {
    const std::string* type = string_member(entry, "type");
    if (!type) return false;
    if (format == Format::codex) return *type == "event_msg" || *type == "compacted" || *type == "session_meta";
    if (*type == "user" || *type == "system" || *type == "assistant" || *type == "queue-operation") return true;
    if (*type != "attachment") return false;
    const auto attachment = entry.find("attachment");
    if (attachment == entry.end()) return false;
    return is_string(*attachment, "type", "file") || is_string(*attachment, "type", "queued_command") ||
           is_string(*attachment, "type", "edited_text_file") ||
           is_string(*attachment, "type", "compact_file_reference");
}

bool drop_thinking_signatures(json& entry) {
    const auto message = entry.find("message");
    if (message == entry.end() || !message->is_object()) return false;
    const auto content = message->find("content");
    if (content == message->end() || !content->is_array()) return false;
    bool removed = false;
    // erase stands before `|| removed` so that it runs for each thinking block; the other way
    // round, the first removal would short-circuit the later ones.
    for (auto& block : *content)
        if (is_string(block, "type", "thinking")) removed = block.erase("signature") > 0 || removed;
    return removed;
}

bool is_interruption(std::string_view text) {
    return text.starts_with("[Request interrupted") || text.starts_with("<local-command");
}

// Tells what a person typed from the other entries of type "user": meta entries, compact
// summaries, tool results and interruption notices do not count.
bool is_prompt(const json& entry) {
    if (is_true(entry, "isMeta") || is_true(entry, "isCompactSummary") || entry.contains("toolUseResult")) return false;
    const auto message = entry.find("message");
    if (message == entry.end() || !message->is_object()) return false;
    const auto content = message->find("content");
    if (content == message->end()) return false;
    if (content->is_string()) return !is_interruption(content->get_ref<const std::string&>());
    if (!content->is_array()) return false;
    // A text block does not end the loop, because a later tool_result still rules the entry out:
    // text "hi" followed by a tool_result is no prompt. An interruption notice followed by a text
    // "go on" is one.
    bool prompt = false;
    for (const auto& block : *content) {
        if (is_string(block, "type", "tool_result")) return false;
        if (const std::string* text = string_member(block, "text"); text && !is_interruption(*text)) prompt = true;
    }
    return prompt;
}

}  // namespace

std::optional<Format> agent_format(std::string_view agent) {
    if (agent == "claude") return Format::claude;
    if (agent == "codex") return Format::codex;
    return std::nullopt;
}

bool prune_entry_members(json& entry) { return keep_only(entry, entry_members); }

bool prune_tool_result_members(json& result) {
    return keep_only(result, tool_result_members, is_string(result, "type", "create") ? "content" : "");
}

// The pointers lead into `value`, so it must outlive them and stay unchanged while they are used.
// read_image picks by position in this order, so a change of order changes which image an index
// means.
void find_images(const json& value, std::vector<const json*>& out) {
    if (value.is_array()) {
        for (const auto& element : value) find_images(element, out);
        return;
    }
    if (!value.is_object()) return;
    if (is_string(value, "type", "image")) {
        const auto source = value.find("source");
        if (source != value.end() && is_string(*source, "type", "base64")) {
            out.push_back(&*source);
            return;
        }
    }
    // Also reached by an image block whose source is not base64; its members are searched like
    // those of another object.
    for (const auto& member : value) find_images(member, out);  // members in name order
}

// Meant to run once per value: a cut string ends up above the cap again through the note added to
// it, and a second pass would cut it anew.
void shrink_value(json& value) {
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        if (text.size() <= max_string_bytes) return;
        // `keep` moves back off UTF-8 continuation bytes so that no character is split. In 6000
        // bytes of three-byte characters, byte 4096 is the middle of one, so 4095 bytes stay and
        // the note says 1905.
        std::size_t keep = max_string_bytes;
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
        const std::size_t removed = text.size() - keep;
        text.resize(keep);
        text += "…[tolva: " + std::to_string(removed) + " more bytes]";
        return;
    }
    if (value.is_object() && is_string(value, "type", "base64")) {
        const auto data = value.find("data");
        if (data != value.end() && data->is_string()) {
            // Counts the characters of the base64 text, not the bytes of the image it encodes, and
            // has to be read before "data" is overwritten.
            const std::size_t length = data->get_ref<const std::string&>().size();
            *data = "";
            value["tolva_omitted_bytes"] = length;
        }
    }
    if (value.is_object() || value.is_array())
        for (auto& member : value) shrink_value(member);
}

std::optional<json> parse_line(std::string_view line) {
    // Each value takes a byte at least, so the line's length bounds their count already.
    const protocol::ReadLimits limits{.max_depth = max_depth, .max_values = line.size() + 1, .replace_invalid = true};
    auto value = protocol::read_json(line, limits);
    if (!value) return std::nullopt;
    return *protocol::Codec<protocol::kind::Json>::decode(std::move(*value));
}

// A null `original_type` leaves that member out of the row.
json omitted_row(std::uint64_t bytes, const json* original_type) {
    json row = json::object();
    row["bytes"] = bytes;
    if (original_type) row["original_type"] = *original_type;
    row["type"] = "tolva_omitted";
    return row;
}

std::optional<MadeRow> make_row(Format format, std::uint64_t at, json entry, std::size_t line_length) {
    if (!shows_in_chat(format, entry)) return std::nullopt;
    bool removed = false;
    // Codex entries are not pruned, so `removed` stays false for them and the line's length serves
    // as their size until they are shrunk.
    if (format == Format::claude) {
        removed = prune_entry_members(entry);
        if (const auto result = entry.find("toolUseResult"); result != entry.end() && result->is_object())
            removed = prune_tool_result_members(*result) || removed;
        removed = drop_thinking_signatures(entry) || removed;
    }
    // The line's length stands in for the row's size, which spares small rows a dump. For a pruned
    // row at or under shrink_above, the reported size can therefore be larger than the row.
    std::size_t size = line_length;
    // Pruning alone may be enough: a line of 90000 bytes that is left with 40000 is not shrunk.
    if (size > shrink_above && removed) size = compact(entry).size();
    if (size > shrink_above) {
        shrink_value(entry);
        size = compact(entry).size();
    }
    // Shrinking limits single strings, not their number: 100 strings of 4000 bytes pass through it
    // untouched and still make over 400000 bytes.
    if (size > omit_above) {
        // Copied because the next assignment replaces the entry it comes from. The member exists,
        // since shows_in_chat required it and pruning keeps it.
        const json type = entry["type"];
        // "bytes" gets the size after shrinking, not the length of the line.
        entry = omitted_row(size, &type);
        size = compact(entry).size();
    }
    return MadeRow{protocol::TranscriptRow{at, std::move(entry)}, size};
}

// The sidechain test comes before the one for a uuid, so a sidechain entry that is not allowed
// gives Skip even when it has no uuid. An entry that could not be linked anyway gives NoLink.
EntryLink entry_link(const json& entry, bool sidechain_allowed) {
    if (!entry.is_object()) return NoLink{};
    if (is_true(entry, "isSidechain") && !sidechain_allowed) return Skip{};
    const std::string* uuid = string_member(entry, "uuid");
    if (!uuid) return NoLink{};
    Link link;
    link.uuid = *uuid;
    // A parent that is missing, null or empty leaves `parent` unset.
    if (const std::string* parent = string_member(entry, "parentUuid"); parent && !parent->empty())
        link.parent = *parent;
    const std::string* type = string_member(entry, "type");
    link.is_message = type && (*type == "user" || *type == "assistant");
    link.is_boundary = type && *type == "system" && is_string(entry, "subtype", "compact_boundary");
    link.is_prompt = type && *type == "user" && is_prompt(entry);
    return link;
}

// Looks for the marker anywhere in the path and does not tie it to a particular parent transcript.
bool is_sub_agent_path(std::string_view path) { return path.find("/subagents/agent-") != std::string_view::npos; }

}  // namespace server::transcript
