#include "server/hooks/hook_message.h"

#include "server/protocol/buffered_value.h"
#include "server/protocol/bounds.h"
#include "server/protocol/codec.h"

namespace server::hooks {

namespace {

// Agents' events nest a handful of levels; a payload nested deeper than this is hostile
// and is treated as unreadable, which keeps every recursive walk of it shallow.
constexpr int max_depth = 256;

// A parsed value costs far more than its text: a payload of more values than the daemon
// reads in any request is hostile too, and unreadable. Each value after a container's first
// follows a comma, so the commas and the containers count every value.
bool too_complex(std::string_view text) {
    int depth = 0;
    std::size_t values = 1;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > max_depth || ++values > protocol::ReadLimits{}.max_values) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',') {
            if (++values > protocol::ReadLimits{}.max_values) return true;
        }
    }
    return false;
}

Json parse(std::string_view text) {
    if (too_complex(text)) return nullptr;
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return nullptr;
    return value;
}

struct HeaderRecord {
    std::string agent;
    std::string session;
    static constexpr std::string_view record_name = "Header";
    static constexpr auto fields() {
        return std::tuple{protocol::schema::required("agent", &HeaderRecord::agent, protocol::bounds::word),
                          protocol::schema::required("session", &HeaderRecord::session, protocol::bounds::id)};
    }
};

struct TranscriptPathRecord {
    std::optional<std::string> transcript_path;
    static constexpr std::string_view record_name = "Payload";
    static constexpr auto fields() {
        return std::tuple{protocol::schema::optional("transcript_path", &TranscriptPathRecord::transcript_path,
                                                     protocol::bounds::path)};
    }
};

struct CwdRecord {
    std::optional<std::string> cwd;
    static constexpr std::string_view record_name = "Payload";
    static constexpr auto fields() {
        return std::tuple{protocol::schema::optional("cwd", &CwdRecord::cwd, protocol::bounds::path)};
    }
};
static_assert(protocol::schema::all_bounded<HeaderRecord>() && protocol::schema::all_bounded<TranscriptPathRecord>() &&
              protocol::schema::all_bounded<CwdRecord>());

}  // namespace

void push_normalized(std::string_view text, std::string& out) {
    for (unsigned char c : text) {
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += static_cast<char>(c);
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
    message.header = parse(message.header_text);
    message.payload = parse(message.payload_text);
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

std::optional<HookMessage::Header> HookMessage::header_record() const {
    if (!has_line_feed) return std::nullopt;
    auto header = protocol::decode_document<HeaderRecord>(header_text);
    if (!header) return std::nullopt;
    return Header{std::move(header->agent), std::move(header->session)};
}

std::optional<std::string> HookMessage::transcript_path() const {
    if (!has_line_feed) return std::nullopt;
    auto record = protocol::decode_document<TranscriptPathRecord>(payload_text);
    return record ? record->transcript_path : std::nullopt;
}

std::optional<std::string> HookMessage::cwd() const {
    if (!has_line_feed) return std::nullopt;
    auto record = protocol::decode_document<CwdRecord>(payload_text);
    return record ? record->cwd : std::nullopt;
}

std::optional<std::string> header_session(std::string_view message) {
    auto line_feed = message.find('\n');
    if (line_feed == std::string_view::npos) return std::nullopt;
    std::string_view line = message.substr(0, line_feed);
    const Json header = parse(line);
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
