/*
 * Reads a hook message in two independent ways: event_identity says who sent it, and
 * build_hook_event sorts it into an activity and prepares the bytes to forward. Neither changes
 * the message or keeps state between calls. The forwarded bytes are the received ones unless the
 * payload has a tool_response or an overlong string; then a copy is trimmed and serialized behind
 * the original header. Both the search for long strings and their shortening use the same
 * iterative walk.
 */
#include "server/hooks/agent_events.h"

#include "base/utf8.h"
#include "server/hooks/conversation.h"

#include <vector>

namespace server::hooks {

namespace {

// Counted in bytes for each string value; one of exactly 2048 is left whole.
constexpr std::size_t max_string = 2048;

// Unsigned values are read as such, because one above INT64_MAX could turn negative in a signed
// read. The range check comes before narrowing: 4294967297 is refused instead of becoming 1.
std::optional<std::int32_t> header_pid(const Json& header) {
    if (!header.is_object()) return std::nullopt;
    auto it = header.find("pid");
    if (it == header.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        auto pid = it->get<std::uint64_t>();
        if (pid < 1 || pid > INT32_MAX) return std::nullopt;
        return static_cast<std::int32_t>(pid);
    }
    auto pid = it->get<std::int64_t>();
    if (pid < 1 || pid > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(pid);
}

// Only a JSON boolean counts; the string "true" or the number 1 gives false.
bool is_true(const Json& object, const char* key) {
    if (!object.is_object()) return false;
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string> subagent_name(const HookMessage& message) {
    auto id = first_string(message.payload, {"agent_id", "agentId"});
    // An id of "main" means the message is not from a subagent, the same as having no id.
    if (id && *id == "main") return std::nullopt;
    return id;
}

HookActivity activity_of(const HookMessage& message, const std::string& agent) {
    const Json& payload = message.payload;
    // Tested before the event name, so that for this agent a payload with a subagent type yields
    // no activity whatever the event.
    if (agent == "grok" && first_string(payload, {"subagentType", "subagent_type"})) return NoActivity{};
    std::string event = message.event_name();
    if (event.empty()) return NoActivity{};
    auto subagent = subagent_name(message);
    if (event == "sessionstart") {
        if (subagent) return NoActivity{};
        auto source = string_member(payload, "source");
        // A start after compaction is not reported as a new session.
        if (source && *source == "compact") return NoActivity{};
        return SessionStarted{};
    }
    if (event == "userpromptsubmit") {
        if (subagent) return NoActivity{};
        // For this agent the event alone is not enough: the payload must also have a
        // submitted_prompt string.
        if (agent == "qwen") {
            if (string_member(payload, "submitted_prompt")) return PromptSubmitted{};
            return NoActivity{};
        }
        if (agent == "kimi" && is_true(payload, "is_steer")) return NoActivity{};
        return PromptSubmitted{};
    }
    if (event == "beforeagent") {
        if (agent == "gemini") return PromptSubmitted{};
        return NoActivity{};
    }
    if (event == "subagentstart" || event == "subagentstop") {
        auto name = subagent;
        // The id wins; the name is a fallback for this agent and these two events only.
        if (!name && agent == "kimi") name = string_member(payload, "agent_name");
        if (!name) return NoActivity{};
        if (event == "subagentstart") return SubagentStarted{*name};
        return SubagentStopped{*name};
    }
    return NoActivity{};
}

// Visits every value below `root` without recursion (the depth is the sender's choice).
template <typename JsonRef, typename Visit>
void walk(JsonRef& root, Visit visit) {
    // Holds pointers into the tree, so a visitor may change a string in place but must not add or
    // remove elements. Object keys are not visited, and the order is not the document's, since the
    // last child pushed is taken first.
    std::vector<decltype(&root)> pending{&root};
    while (!pending.empty()) {
        auto* current = pending.back();
        pending.pop_back();
        // A false result ends the whole walk, not just this branch.
        if (!visit(*current)) return;
        if (current->is_structured()) {
            for (auto& child : *current) pending.push_back(&child);
        }
    }
}

bool has_long_string(const Json& value) {
    bool found = false;
    walk(value, [&](const Json& item) {
        // Overwritten at each value, yet the first match stops the walk, so a true result stays.
        found = item.is_string() && item.get_ref<const std::string&>().size() > max_string;
        return !found;
    });
    return found;
}

}  // namespace

HookIdentity event_identity(const HookMessage& message) {
    HookIdentity identity;
    if (!message.has_line_feed) return identity;
    identity.agent = message.agent();
    identity.pid = header_pid(message.header);
    identity.agent_session = first_string(message.payload, {"session_id", "sessionId"});
    // An overlong id is dropped, not shortened, since a cut id would no longer be the session's.
    if (identity.agent_session && identity.agent_session->size() > path_limit) identity.agent_session.reset();
    if (message.event_name() == "sessionend" && !message.from_subagent()) {
        auto reason = string_member(message.payload, "reason");
        identity.end_resume_or_clear = reason && (*reason == "resume" || *reason == "clear");
    }
    return identity;
}

bool truncate_long_strings(Json& value) {
    bool cut = false;
    walk(value, [&](Json& item) {
        if (item.is_string()) {
            auto& text = item.get_ref<std::string&>();
            if (text.size() > max_string) {
                // The cut goes through boundary_before to keep UTF-8 characters whole: after 2047
                // ASCII bytes, a three-byte character cut at 2048 would leave a lone lead byte.
                text.resize(base::boundary_before(text, max_string));
                cut = true;
            }
        }
        return true;
    });
    return cut;
}

PreparedHook build_hook_event(const HookMessage& message) {
    // Starts as an exact copy of the received bytes, which each early return below hands on
    // unchanged.
    PreparedHook prepared{std::string(message.bytes), NoActivity{}};
    // A payload that does not read (null) is forwarded as received.
    if (!message.has_line_feed || message.payload.is_null()) return prepared;
    // Taken from the full payload, before anything is removed or shortened.
    prepared.activity = activity_of(message, message.agent());

    // Most events need no rewrite; only then is the payload copied and written again.
    bool has_response = message.payload.is_object() && message.payload.contains("tool_response");
    if (!has_response && !has_long_string(message.payload)) return prepared;
    Json payload = message.payload;
    // Removed whatever its size, and before the truncation so that its contents are not walked.
    if (has_response) payload.erase("tool_response");
    truncate_long_strings(payload);
    prepared.data = std::string(message.header_text);
    prepared.data += '\n';
    // Writes one line and leaves non-ASCII text unescaped. With `replace`, invalid UTF-8 becomes
    // U+FFFD; the default handler would throw.
    prepared.data += payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    return prepared;
}

}  // namespace server::hooks
