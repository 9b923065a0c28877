#pragma once

// Reading one agent hook message: a JSON header line, a line feed, the agent's own event.
// Everything here is lenient: what does not read counts as absent, nothing fails.

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace server::hooks {

using Json = nlohmann::json;

// Appends the ASCII letters and digits of `text`, lower-cased; everything else is dropped,
// so PreToolUse, pre_tool_use and pre-tool-use all become pretooluse.
void push_normalized(std::string_view text, std::string& out);
std::string normalized(std::string_view text);

// The first of `keys` whose member of `object` is a non-empty string.
std::optional<std::string> first_string(const Json& object, std::initializer_list<const char*> keys);

// The member when it is a non-empty string.
std::optional<std::string> string_member(const Json& object, const char* key);

// A message split at its first line feed, each part read as JSON once. A part that does
// not read (or nests deeper than any agent writes) is null.
struct HookMessage {
    std::string_view bytes;
    bool has_line_feed = false;
    std::string_view header_text;
    std::string_view payload_text;
    Json header;
    Json payload;

    static HookMessage read(std::string_view bytes);

    // The header's "agent" when it is a string, else empty.
    std::string agent() const;
    // The payload's event name, normalised; empty when there is none.
    std::string event_name() const;
    // A subagent raised the event: "agent_id" (else "agentId") other than "main".
    bool from_subagent() const;
    // Read strictly as the hook link's records: a repeated member or a wrong type spoils
    // the record, which then counts as absent.
    struct Header {
        std::string agent;
        std::string session;
    };
    std::optional<Header> header_record() const;
    std::optional<std::string> transcript_path() const;
    std::optional<std::string> cwd() const;
};

// The session a message is for: the header line's "session" when it is a string.
std::optional<std::string> header_session(std::string_view message);

// The given value, else the last "/"-component of the object's non-empty "filePath".
std::optional<std::string> file_path_or_lookup(std::optional<std::string> given, const Json& object);
// The given value, else the first non-empty string of "error", "error_type", "errorType".
std::optional<std::string> string_or_lookup(std::optional<std::string> given, const Json& object);

}  // namespace server::hooks
