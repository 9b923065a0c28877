#include "server/hooks/conversation.h"

#include "server/hooks/text.h"

#include <algorithm>
#include <array>

namespace server::hooks {

namespace {

constexpr std::size_t max_transcript_paths = 32;

bool has_conversations(std::string_view agent) {
    static constexpr std::array<std::string_view, 12> agents = {"claude",   "codex", "gemini", "copilot",
                                                                "opencode", "amp",   "qwen",   "kimi",
                                                                "droid",    "grok",  "qoder",  "codebuddy"};
    return std::find(agents.begin(), agents.end(), agent) != agents.end();
}

}  // namespace

std::optional<ConversationReference> detect_agent(const HookMessage& message) {
    if (!message.has_line_feed || !message.header.is_object()) return std::nullopt;
    auto agent_member = message.header.find("agent");
    if (agent_member == message.header.end() || !agent_member->is_string()) return std::nullopt;
    std::string agent = agent_member->get<std::string>();
    if (!has_conversations(agent) || message.payload.is_null()) return std::nullopt;
    const Json& payload = message.payload;
    if (message.from_subagent()) return std::nullopt;
    if (agent == "grok" && first_string(payload, {"subagentType", "subagent_type"})) return std::nullopt;
    if (payload.is_object() && payload.contains("cursor_version")) return std::nullopt;
    auto conversation = first_string(payload, {"session_id", "sessionId"});
    if (!conversation || conversation->size() > path_limit) return std::nullopt;
    auto transcript = first_string(payload, {"transcript_path", "transcriptPath"});
    if (transcript && transcript->size() > path_limit) transcript.reset();
    if (agent == "codex" && !transcript) return std::nullopt;
    std::optional<std::string> title;
    if (auto given = first_string(payload, {"session_title", "sessionTitle"})) {
        auto trimmed = trim_space(*given);
        if (!trimmed.empty()) title = std::string(trimmed);
    }
    auto event = first_string(payload, {"hook_event_name", "hookEventName"}).value_or("");
    return ConversationReference{agent, *conversation, transcript, title, event};
}

bool is_turn_boundary(std::string_view event_name) {
    static constexpr std::array<std::string_view, 5> boundaries = {"stop", "interrupt", "sessionstart", "stopcancelled",
                                                                   "userpromptsubmit"};
    std::string name = normalized(event_name);
    return std::find(boundaries.begin(), boundaries.end(), name) != boundaries.end();
}

void remember_transcript_path(runtime::Queue<std::string>& paths, const std::string& path) {
    if (path.size() > path_limit || (!paths.empty() && paths.back() == path)) return;
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    paths.push_back(path);
    if (paths.size() > max_transcript_paths) paths.erase(paths.begin());
}

}  // namespace server::hooks
