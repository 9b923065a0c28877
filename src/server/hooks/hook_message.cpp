#include "server/hooks/hook_message.h"

#include <array>

namespace server::hooks {

namespace {

// Agents' events nest a handful of levels; a payload nested deeper than this is hostile
// and is treated as unreadable, which keeps every recursive walk of it shallow.
constexpr int max_depth = 256;

bool nests_too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > max_depth) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

// Parses `text`, noting which of `watched` appear more than once among the top-level members.
template <std::size_t N>
Json parse(std::string_view text, const std::array<const char*, N>& watched, std::array<bool, N>& repeated) {
    if (nests_too_deep(text)) return nullptr;
    std::array<int, N> seen{};
    auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1) {
            const auto& key = parsed.get_ref<const std::string&>();
            for (std::size_t i = 0; i < N; ++i) {
                if (key == watched[i] && ++seen[i] > 1) repeated[i] = true;
            }
        }
        return true;
    };
    Json value = Json::parse(text.begin(), text.end(), callback, false);
    if (value.is_discarded()) return nullptr;
    return value;
}

}  // namespace

void push_normalized(std::string_view text, std::string& out) {
    for (unsigned char c : text) {
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
    }
}

std::string normalized(std::string_view text) {
    std::string out;
    push_normalized(text, out);
    return out;
}

std::optional<std::string> string_member(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> first_string(const Json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (auto value = string_member(object, key)) return value;
    }
    return std::nullopt;
}

HookMessage HookMessage::read(std::string_view bytes) {
    HookMessage message;
    message.bytes = bytes;
    auto line_feed = bytes.find('\n');
    if (line_feed == std::string_view::npos) return message;
    message.has_line_feed = true;
    message.header_text = bytes.substr(0, line_feed);
    message.payload_text = bytes.substr(line_feed + 1);

    std::array<bool, 2> header_repeats{};
    message.header = parse(message.header_text, std::array<const char*, 2>{"agent", "session"}, header_repeats);
    message.header_has_repeated_member = header_repeats[0] || header_repeats[1];
    std::array<bool, 2> payload_repeats{};
    message.payload = parse(message.payload_text, std::array<const char*, 2>{"transcript_path", "cwd"}, payload_repeats);
    message.payload_repeats_transcript_path = payload_repeats[0];
    message.payload_repeats_cwd = payload_repeats[1];
    return message;
}

std::string HookMessage::agent() const {
    if (header.is_object()) {
        auto it = header.find("agent");
        if (it != header.end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

std::string HookMessage::event_name() const {
    auto name = first_string(payload, {"hook_event_name", "hookEventName"});
    return name ? normalized(*name) : std::string();
}

bool HookMessage::from_subagent() const {
    auto id = first_string(payload, {"agent_id", "agentId"});
    return id && *id != "main";
}

namespace {

// An optional string member of a typed record: null counts as absent, another type spoils it.
std::optional<std::string> record_member(const Json& payload, const char* key, bool repeated) {
    if (!payload.is_object() || repeated) return std::nullopt;
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::optional<std::string> HookMessage::transcript_path() const {
    return record_member(payload, "transcript_path", payload_repeats_transcript_path);
}

std::optional<std::string> HookMessage::cwd() const { return record_member(payload, "cwd", payload_repeats_cwd); }

std::optional<std::string> header_session(std::string_view message) {
    auto line_feed = message.find('\n');
    if (line_feed == std::string_view::npos) return std::nullopt;
    std::string_view line = message.substr(0, line_feed);
    if (nests_too_deep(line)) return std::nullopt;
    Json header = Json::parse(line.begin(), line.end(), nullptr, false);
    if (!header.is_object()) return std::nullopt;
    auto it = header.find("session");
    if (it == header.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> file_path_or_lookup(std::optional<std::string> given, const Json& object) {
    if (given) return given;
    auto path = string_member(object, "filePath");
    if (!path) return std::nullopt;
    auto slash = path->rfind('/');
    return slash == std::string::npos ? *path : path->substr(slash + 1);
}

std::optional<std::string> string_or_lookup(std::optional<std::string> given, const Json& object) {
    if (given) return given;
    return first_string(object, {"error", "error_type", "errorType"});
}

}  // namespace server::hooks
