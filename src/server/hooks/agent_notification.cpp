#include "server/hooks/agent_notification.h"

#include "server/hooks/text.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace server::hooks {

namespace {

constexpr const char* plan_detail = "Plan ready for review";

bool is_common_dialect(std::string_view agent) {
    static constexpr std::array<std::string_view, 10> agents = {"claude", "qwen",      "kimi",     "droid", "grok",
                                                                "qoder",  "codebuddy", "opencode", "amp",   "copilot"};
    return std::find(agents.begin(), agents.end(), agent) != agents.end();
}

template <std::size_t N>
bool one_of(const std::string& word, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json* tool_input_of(const Json& payload) {
    for (const char* key : {"tool_input", "toolInput", "input", "arguments"}) {
        const Json* value = member(payload, key);
        if (value && !value->is_null()) return value;
    }
    return nullptr;
}

// A string member that is still non-empty after trimming, trimmed.
std::optional<std::string> trimmed_member(const Json* object, std::initializer_list<const char*> keys) {
    if (!object) return std::nullopt;
    for (const char* key : keys) {
        const Json* value = member(*object, key);
        if (!value || !value->is_string()) continue;
        auto text = trim_space(value->get_ref<const std::string&>());
        if (!text.empty()) return std::string(text);
    }
    return std::nullopt;
}

std::string last_component(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first line with its words joined by single blanks.
std::string one_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return collapse_space(line);
}

std::optional<std::string> first_question(const Json* tool_input) {
    if (!tool_input) return std::nullopt;
    const Json* questions = member(*tool_input, "questions");
    if (!questions || !questions->is_array() || questions->empty()) return std::nullopt;
    const Json* question = member((*questions)[0], "question");
    if (!question || !question->is_string()) return std::nullopt;
    return question->get<std::string>();
}

std::optional<std::string> detail_of(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    return detail_text(*text);
}

AgentNotification notice(const char* kind, std::optional<std::string> detail, bool approval = false) {
    return AgentNotification{kind, {}, {}, detail_of(std::move(detail)), {}, approval, {}};
}

std::optional<AgentNotification> for_question_tool(const std::string& tool, const Json* input) {
    auto kind = question_kind(tool, input);
    if (std::holds_alternative<PlanToApprove>(kind)) return notice("needs_input", plan_detail);
    if (auto* question = std::get_if<Question>(&kind)) return notice("needs_input", question->text);
    return std::nullopt;
}

std::optional<AgentNotification> by_event(const HookMessage& message, const std::string& agent,
                                          const std::string& event) {
    const Json& payload = message.payload;
    bool common = is_common_dialect(agent);
    std::string tool = first_string(payload, {"tool_name", "toolName", "name"}).value_or("");
    const Json* input = tool_input_of(payload);
    auto message_text = [&] { return string_member(payload, "message"); };

    if (event == "stop") {
        return notice("finished", first_string(payload, {"last_assistant_message", "lastAssistantMessage"}));
    }
    if (event == "pretooluse") {
        if (common) {
            if (auto found = for_question_tool(tool, input)) return found;
        }
        if (agent == "droid" && is_high_risk(payload, input)) return notice("needs_input", tool_summary(tool, input));
        if (agent == "codex" && tool == "request_user_input") return notice("needs_input", first_question(input));
        return std::nullopt;
    }
    if (event == "elicitation" && common) return notice("needs_input", message_text());
    if (event == "stopfailure" && common) {
        auto error =
            first_string(payload, {"last_assistant_message", "lastAssistantMessage", "error_message", "errorMessage"});
        return notice("failed", string_or_lookup(error, payload));
    }
    if (event == "notification") {
        if ((agent == "grok" || agent == "droid") && notification_needs_input(agent, payload)) {
            return notice("needs_input", message_text());
        }
        auto type = string_member(payload, "notification_type");
        if (agent == "copilot" && type && (*type == "permission_prompt" || *type == "elicitation_dialog")) {
            return notice("needs_input", message_text());
        }
        return std::nullopt;
    }
    if (event == "erroroccurred" && agent == "copilot") {
        const Json* recoverable = member(payload, "recoverable");
        if (!recoverable || !recoverable->is_boolean() || recoverable->get<bool>()) return std::nullopt;
        std::optional<std::string> error;
        const Json* error_object = member(payload, "error");
        const Json* error_message = error_object ? member(*error_object, "message") : nullptr;
        if (error_message && error_message->is_string()) error = error_message->get<std::string>();
        return notice("failed", error);
    }
    if (event == "permissionrequest" && common) {
        if (auto found = for_question_tool(tool, input)) return found;
        return notice("needs_input", tool_summary(tool, input), true);
    }
    return std::nullopt;
}

}  // namespace

QuestionKind question_kind(std::string_view tool_name, const Json* tool_input) {
    std::string tool = normalized(tool_name);
    if (tool == "exitplanmode") return PlanToApprove{};
    static constexpr std::array<std::string_view, 4> question_tools = {"askuser", "question", "askuserchoice",
                                                                       "askuserquestion"};
    if (!one_of(tool, question_tools)) return NotAQuestion{};
    if (auto text = first_question(tool_input)) return Question{text};
    const Json* question = tool_input ? member(*tool_input, "question") : nullptr;
    if (question && question->is_string()) return Question{question->get<std::string>()};
    return Question{};
}

bool is_high_risk(const Json& payload, const Json* tool_input) {
    auto level = first_string(payload, {"riskLevel", "risk_level"});
    if (!level && tool_input) level = first_string(*tool_input, {"riskLevel", "risk_level"});
    if (!level) return false;
    std::string word(trim_space(*level));
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    return word == "high";
}

bool notification_needs_input(std::string_view agent, const Json& payload) {
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    const Json* message_value = member(payload, "message");
    std::string message = lower(message_value && message_value->is_string() ? message_value->get<std::string>() : "");
    if (agent == "droid") {
        return message.find("permission") != std::string::npos || message.find("approve") != std::string::npos ||
               message.find("approval") != std::string::npos;
    }
    if (agent != "grok") return false;
    std::string type =
        normalized(first_string(payload, {"notification_type", "notificationType", "type"}).value_or(""));
    if (type == "elicitationdialog" || type == "elicitationurldialog") return true;
    if (type != "permissionprompt") return false;
    const Json* level_value = member(payload, "level");
    std::optional<std::string> level;
    if (level_value && level_value->is_string()) level = lower(level_value->get<std::string>());
    return !(message == "tool permission requested" && (!level || *level == "info"));
}

std::string tool_summary(const std::string& tool_name, const Json* tool_input) {
    if (tool_name.starts_with("mcp__")) return tool_name.substr(tool_name.rfind("__") + 2);
    std::string tool = normalized(tool_name);
    static constexpr std::array<std::string_view, 9> shell_tools = {
        "bash", "exec", "shell", "execute", "terminal", "powershell", "runcommand", "shellcommand", "runshellcommand"};
    static constexpr std::array<std::string_view, 11> edit_tools = {
        "edit",      "write",      "create",     "replace",      "editfile",      "multiedit",
        "writefile", "strreplace", "createfile", "notebookedit", "strreplacefile"};
    static constexpr std::array<std::string_view, 2> patch_tools = {"patch", "applypatch"};
    static constexpr std::array<std::string_view, 4> fetch_tools = {"fetch", "webfetch", "fetchurl", "readwebpage"};
    if (one_of(tool, shell_tools)) {
        auto command = trimmed_member(tool_input, {"command", "cmd"});
        return command ? one_line(*command) : tool_name;
    }
    if (one_of(tool, edit_tools)) {
        auto path =
            trimmed_member(tool_input, {"file_path", "filePath", "path", "absolute_path", "notebook_path", "file"});
        return path ? tool_name + " " + last_component(*path) : tool_name;
    }
    if (one_of(tool, patch_tools)) {
        auto patch = trimmed_member(tool_input, {"patchText", "patch", "input", "command"});
        auto file = patch ? patch_file_name(*patch) : std::nullopt;
        return file ? "Edit " + *file : "Apply a patch";
    }
    if (one_of(tool, fetch_tools)) {
        auto url = trimmed_member(tool_input, {"url"});
        return url ? "Fetch " + *url : tool_name;
    }
    return tool_name;
}

std::optional<std::string> patch_file_name(std::string_view patch) {
    // The file markers of the patch formats agents use: apply-patch envelopes and unified diffs.
    static constexpr std::array<std::string_view, 5> markers = {
        "*** Update File: ", "*** Add File: ", "*** Delete File: ", "+++ b/", "+++ "};
    std::istringstream lines{std::string(patch)};
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (auto marker : markers) {
            if (!line.starts_with(marker)) continue;
            std::string path(trim_space(std::string_view(line).substr(marker.size())));
            if (path.empty() || path == "/dev/null") break;
            std::string name = last_component(path);
            if (!name.empty()) return name;
            break;
        }
    }
    return std::nullopt;
}

std::string detail_text(std::string_view text) {
    std::string line = collapse_space(text);
    bool cut = false;
    std::string result(first_characters(line, 400, cut));
    if (cut) result += "\u2026";
    return result;
}

std::optional<AgentNotification> gemini_notification(const HookMessage& message, const std::string& event,
                                                     const std::string& session) {
    const Json& payload = message.payload;
    std::optional<AgentNotification> found;
    if (event == "afteragent") {
        auto response = string_member(payload, "prompt_response");
        if (response && *response == "[no response text]") response.reset();
        found = notice("finished", response);
    } else if (event == "notification") {
        auto type = member(payload, "notification_type");
        if (!type || !type->is_string() || type->get<std::string>() != "ToolPermission") return std::nullopt;
        const Json* details = member(payload, "details");
        static const Json empty = Json::object();
        const Json& d = details ? *details : empty;
        auto detail = string_member(d, "title");
        if (!detail) detail = string_member(payload, "message");
        auto kind = string_member(d, "type").value_or("");
        bool approval = false;
        if (kind == "mcp") {
            if (auto name = first_string(d, {"toolDisplayName", "toolName"})) detail = name;
            approval = true;
        } else if (kind == "exit_plan_mode") {
            detail = plan_detail;
        } else if (kind == "exec") {
            auto command = string_member(d, "command");
            detail = command ? std::optional(one_line(*command)) : std::nullopt;
            approval = true;
        } else if (kind == "edit") {
            auto file = file_path_or_lookup(string_member(d, "fileName"), d);
            detail = file ? std::optional("Edit " + *file) : std::nullopt;
            approval = true;
        } else if (kind == "info") {
            const Json* urls = member(d, "urls");
            if (urls && urls->is_array() && !urls->empty() && (*urls)[0].is_string())
                detail = (*urls)[0].get<std::string>();
            approval = true;
        }
        found = notice("needs_input", detail, approval);
    } else {
        return std::nullopt;
    }
    found->session = session;
    found->agent = "gemini";
    found->directory = string_member(payload, "cwd");
    return found;
}

std::optional<AgentNotification> parse_event(const HookMessage& message) {
    if (!message.has_line_feed) return std::nullopt;
    auto header = message.header_record();
    if (!header || message.payload.is_null()) return std::nullopt;
    const auto& [agent, session] = *header;
    const Json& payload = message.payload;
    std::string event = message.event_name();
    if (event.empty() || message.from_subagent()) return std::nullopt;
    if (agent == "grok" && first_string(payload, {"subagentType", "subagent_type"})) return std::nullopt;
    if (payload.is_object() && payload.contains("cursor_version")) return std::nullopt;
    if (agent == "gemini") return gemini_notification(message, event, session);
    auto found = by_event(message, agent, event);
    if (!found) return std::nullopt;
    found->session = session;
    found->agent = agent;
    found->directory = string_member(payload, "cwd");
    return found;
}

bool should_notify(NotifyFilter& filter, const AgentNotification& notification, NotifyFilter::Clock::time_point now) {
    auto whole_seconds = [&](NotifyFilter::Clock::time_point then) {
        return std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
    };
    std::erase_if(filter.sessions, [&](const auto& entry) { return whole_seconds(entry.second.time) >= 60; });
    auto it = filter.sessions.find(notification.session);
    if (it != filter.sessions.end() && it->second.kind == notification.kind && whole_seconds(it->second.time) <= 9) {
        return false;
    }
    filter.sessions[notification.session] = {notification.kind, now};
    return true;
}

}  // namespace server::hooks
