#pragma once

// The short notice for the user's phone that some hook events call for: the agent has
// finished, needs input or has failed. Only the main agent's events count.

#include "server/hooks/hook_message.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace server::hooks {

struct AgentNotification {
    std::string kind;  // "finished", "needs_input" or "failed"
    std::string session;
    std::string agent;
    std::optional<std::string> detail;
    std::optional<std::string> directory;
    bool approval = false;            // a permission for a tool call, not a question or plan
    std::optional<std::uint64_t> at;  // receive time in ms, stamped by the intake

    bool operator==(const AgentNotification&) const = default;
};

std::optional<AgentNotification> parse_event(const HookMessage& message);

struct PlanToApprove {
    bool operator==(const PlanToApprove&) const = default;
};
struct NotAQuestion {
    bool operator==(const NotAQuestion&) const = default;
};
struct Question {
    std::optional<std::string> text;
    bool operator==(const Question&) const = default;
};
using QuestionKind = std::variant<PlanToApprove, NotAQuestion, Question>;

QuestionKind question_kind(std::string_view tool_name, const Json* tool_input);
bool is_high_risk(const Json& payload, const Json* tool_input);
bool notification_needs_input(std::string_view agent, const Json& payload);
std::string tool_summary(const std::string& tool_name, const Json* tool_input);
// The file a patch text changes first, as a file name.
std::optional<std::string> patch_file_name(std::string_view patch);
// One line of at most 400 characters (then "…").
std::string detail_text(std::string_view text);
std::optional<AgentNotification> gemini_notification(const HookMessage& message, const std::string& event,
                                                     const std::string& session);

// The repeat filter: the last notification let through per session.
struct NotifyFilter {
    using Clock = std::chrono::steady_clock;
    struct Last {
        std::string kind;
        Clock::time_point time;
    };
    std::map<std::string, Last> sessions;
};

// False for the same kind within 10 seconds for a session; records what it lets through.
bool should_notify(NotifyFilter& filter, const AgentNotification& notification, NotifyFilter::Clock::time_point now);

}  // namespace server::hooks
