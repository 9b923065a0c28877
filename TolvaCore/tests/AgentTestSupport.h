/*
 * Turns the agent model's nested variants into short text such as permission(command("make",
 * none), "Bash"), so a failed comparison shows values and not raw bytes. The PrintTo functions are
 * what googletest calls; they pass the value to describe(), which visits the variant and calls
 * itself for a nested action or detail, with text() quoting the strings. The short aliases and the
 * small builders at the end are shared by tests that say "using namespace agent_test".
 */
#pragma once

// Readable test output for the agent model's values.

#include "TolvaCore/Agents/AgentActivity.h"
#include "TolvaCore/Agents/AgentEvent.h"

#include <QString>

#include <optional>
#include <ostream>
#include <string>
#include <variant>

// QString can be iterated like a container, so without this googletest would list it character by
// character.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace agent_test {

// Joins several lambdas into one object whose call operator is picked by argument type. std::visit
// needs a match for each alternative, so a variant that gains one won't compile here until it gets
// a lambda too.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// A missing value prints as none without quotes, so it can't be confused with the string "none" or
// with an empty one, printed as "".
inline std::string text(const std::optional<QString>& value) {
    return value ? '"' + value->toStdString() + '"' : std::string("none");
}

// A plain QString matches this overload exactly and so isn't first converted to an optional.
inline std::string text(const QString& value) { return '"' + value.toStdString() + '"'; }

// The alternative's name comes first and its fields follow in brackets, so two actions with the
// same text, say a read and a write of one file, still look different.
inline std::string describe(const AgentAction& action) {
    return std::visit(
        Overloaded{
            [](const AgentAction::Command& a) {
                return "command(" + text(a.command) + ", " + text(a.description) + ")";
            },
            [](const AgentAction::Edit& a) { return "edit(" + text(a.file) + ")"; },
            [](const AgentAction::Write& a) { return "write(" + text(a.file) + ")"; },
            [](const AgentAction::Read& a) { return "read(" + text(a.file) + ")"; },
            [](const AgentAction::Search& a) { return "search(" + text(a.pattern) + ")"; },
            [](const AgentAction::FindFiles& a) { return "findFiles(" + text(a.pattern) + ")"; },
            [](const AgentAction::Fetch& a) { return "fetch(" + text(a.host) + ")"; },
            [](const AgentAction::WebSearch& a) { return "webSearch(" + text(a.query) + ")"; },
            [](const AgentAction::Delegate& a) { return "delegate(" + text(a.task) + ", " + text(a.type) + ")"; },
            [](const AgentAction::UpdatePlan& a) { return "updatePlan(" + text(a.current) + ")"; },
            [](const AgentAction::Tool& a) { return "tool(" + text(a.name) + ")"; },
        },
        action.value);
}

// Two alternatives hold an action and hand it on to the overload above; the ones without fields
// print just their name.
inline std::string describe(const AgentActivityDetail& detail) {
    return std::visit(Overloaded{
                          [](const AgentActivityDetail::Action& d) { return "action(" + describe(d.action) + ")"; },
                          [](const AgentActivityDetail::Permission& d) {
                              return "permission(" + describe(d.action) + ", " + text(d.tool) + ")";
                          },
                          [](const AgentActivityDetail::Question& d) { return "question(" + text(d.text) + ")"; },
                          [](const AgentActivityDetail::Message& d) { return "message(" + text(d.text) + ")"; },
                          [](const AgentActivityDetail::Error& d) { return "error(" + text(d.text) + ")"; },
                          [](const AgentActivityDetail::Thinking&) { return std::string("thinking"); },
                          [](const AgentActivityDetail::PlanReady&) { return std::string("planReady"); },
                          [](const AgentActivityDetail::Compacting&) { return std::string("compacting"); },
                          [](const AgentActivityDetail::Interrupted&) { return std::string("interrupted"); },
                      },
                      detail.value);
}

// The kind is itself the variant and is visited directly, while actions and details keep theirs in
// a value member.
inline std::string describe(const AgentEvent::Kind& kind) {
    using E = AgentEvent;
    return std::visit(
        Overloaded{
            [](const E::SessionEnded& k) {
                // The std::string is needed: two plain character pointers can't be added.
                return std::string("sessionEnded(") + (k.switching ? "true" : "false") + ")";
            },
            [](const E::ToolStarted& k) { return "toolStarted(" + describe(k.action) + ")"; },
            [](const E::ToolFinished& k) {
                // The choice also supplies the closing bracket, giving
                // toolFinished(read("README.md"), true).
                return "toolFinished(" + describe(k.action) + (k.succeeded ? ", true)" : ", false)");
            },
            [](const E::PermissionRequested& k) {
                return "permissionRequested(" + describe(k.action) + ", " + text(k.tool) + ")";
            },
            [](const E::InputRequested& k) { return "inputRequested(" + describe(k.detail) + ")"; },
            [](const E::AttentionNeeded& k) { return "attentionNeeded(" + text(k.message) + ")"; },
            [](const E::TurnFinished& k) { return "turnFinished(" + text(k.message) + ")"; },
            [](const E::TurnFailed& k) { return "turnFailed(" + text(k.message) + ")"; },
            [](const E::SubagentStarted& k) { return "subagentStarted(" + text(k.id) + ", " + text(k.type) + ")"; },
            [](const E::SubagentFinished& k) { return "subagentFinished(" + text(k.id) + ")"; },
            [](const E::CompactionFinished& k) {
                return std::string("compactionFinished(") + (k.manual ? "true" : "false") + ")";
            },
            [](const E::SessionStarted&) { return std::string("sessionStarted"); },
            [](const E::PromptSubmitted&) { return std::string("promptSubmitted"); },
            [](const E::InputReceived&) { return std::string("inputReceived"); },
            [](const E::TurnInterrupted&) { return std::string("turnInterrupted"); },
            [](const E::CompactionStarted&) { return std::string("compactionStarted"); },
        },
        kind);
}

}  // namespace agent_test

inline void PrintTo(const AgentAction& action, std::ostream* out) { *out << agent_test::describe(action); }

inline void PrintTo(const AgentActivityDetail& detail, std::ostream* out) { *out << agent_test::describe(detail); }

// Prints each optional field even when it is unset, so two events that differ only in, say, the
// transcript path can be told apart in a failure message. The process ID is a number and goes
// through to_string, with the same none for a missing one.
inline void PrintTo(const AgentEvent& event, std::ostream* out) {
    using agent_test::text;
    *out << rawValue(event.agent).toStdString() << ' ' << agent_test::describe(event.kind)
         << " conversation=" << text(event.conversationID)
         << " pid=" << (event.processID ? std::to_string(*event.processID) : std::string("none"))
         << " subagent=" << text(event.subagentID) << " title=" << text(event.title) << " prompt=" << text(event.prompt)
         << " directory=" << text(event.directory) << " transcript=" << text(event.transcriptPath)
         << " model=" << text(event.model);
}

namespace agent_test {

using K = AgentKind;
using E = AgentEvent;
using A = AgentAction;
using D = AgentActivityDetail;

// One row of a parser's table: a payload and the event it gives, if any.
struct PayloadCase {
    // Names the row, so that a failure in a loop over the table can be traced to its case.
    const char* name;
    const char* payload;
    // Empty when the payload should give no event at all.
    std::optional<AgentEvent> expected;
};

// An event with only its agent and kind set.
inline AgentEvent on(AgentKind agent, AgentEvent::Kind kind) {
    // The fields not named keep their default values, so a table row only has to spell out what
    // differs.
    return AgentEvent{.agent = agent, .kind = std::move(kind)};
}

// Copies up to the first zero byte, so payloads with one inside can't be made this way.
inline QByteArray bytes(const char* text) { return QByteArray(text); }

}  // namespace agent_test
