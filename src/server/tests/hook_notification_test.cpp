/*
 * Checks which hook messages become notifications for the user and with what text. A table of
 * agent and payload pairs goes through HookMessage::read and parse_event, and the kind, detail and
 * approval flag are compared. Further tests cover unreadable headers, the shortening done by
 * detail_text, and should_notify, which uses a NotifyFilter to hold back repeats. The filter is
 * the only thing here that carries state from one call to the next, and time is passed to it as an
 * argument.
 */
#include "server/hooks/agent_notification.h"

#include <gtest/gtest.h>

using namespace server::hooks;

namespace {

// Wraps the payload in a valid header for session S1, so an empty result is due to the agent and
// payload alone. The agent name is not escaped.
std::optional<AgentNotification> notify(const std::string& agent, const std::string& payload) {
    std::string bytes = R"({"version":1,"agent":")" + agent +
                        R"(","session":"S1"})"
                        "\n" +
                        payload;
    return parse_event(HookMessage::read(bytes));
}

struct Expected {
    const char* kind;
    std::optional<std::string> detail;
    // False unless a row says otherwise, so rows without a third value also check that no approval
    // is claimed.
    bool approval = false;
};

struct Case {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits and underscores.
    const char* name;
    const char* agent;
    // A std::string and not a pointer, because some rows join two pieces and the joined text has
    // to outlive the expression that made it.
    std::string payload;
    std::optional<Expected> expected;
};

class AgentNotifications : public ::testing::TestWithParam<Case> {};

TEST_P(AgentNotifications, FollowTheEventTable) {
    const Case& c = GetParam();
    auto found = notify(c.agent, c.payload);
    if (!c.expected) {
        // The kind is read only when the check fails, and it fails only if a notification exists,
        // so the access is valid.
        EXPECT_FALSE(found.has_value()) << found->kind;
        return;
    }
    // An ASSERT stops the test here, before the lines below would read an empty optional.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->kind, c.expected->kind);
    EXPECT_EQ(found->detail, c.expected->detail);
    EXPECT_EQ(found->approval, c.expected->approval);
    EXPECT_EQ(found->session, "S1");
    EXPECT_EQ(found->agent, c.agent);
    // Parsing leaves the time unset; the intake tests expect it to be filled in by the time a
    // notification is delivered.
    EXPECT_EQ(found->at, std::nullopt);
}

// The tail of a payload, closing brace included. A row puts an opening brace, its own members and
// a comma in front of it.
const std::string ask = R"("tool_name":"AskUserQuestion","tool_input":{"questions":[{"question":"Which one?"}]}})";

// Command details use the first line only, with runs of spaces collapsed: "  rm  -rf   build"
// followed by a second line gives "rm -rf build". Stop messages join their paragraphs instead.
// File edits show just the file name. Ready plans ask for input without the approval flag. The
// same event can be ignored for one agent and reported for another, as with PermissionRequest for
// codex and claude. Subagent events give nothing, nor does a payload with a cursor_version member,
// even when it is null.
INSTANTIATE_TEST_SUITE_P(
    Events, AgentNotifications,
    ::testing::Values(
        Case{"stop_two_paragraphs", "claude",
             R"({"hook_event_name":"Stop","last_assistant_message":"Done here.\n\nAll tests pass."})",
             Expected{"finished", "Done here. All tests pass."}},
        Case{"stop_without_message", "codex", R"({"hook_event_name":"Stop"})", Expected{"finished", std::nullopt}},
        Case{"question", "claude", R"({"hook_event_name":"PreToolUse",)" + ask, Expected{"needs_input", "Which one?"}},
        Case{"plan", "claude", R"({"hook_event_name":"PreToolUse","tool_name":"ExitPlanMode"})",
             Expected{"needs_input", "Plan ready for review"}},
        Case{"pretool_bash", "claude", R"({"hook_event_name":"PreToolUse","tool_name":"Bash"})", std::nullopt},
        Case{"subagent_question", "claude", R"({"hook_event_name":"PreToolUse","agent_id":"a1",)" + ask, std::nullopt},
        Case{"main_agent_question", "claude", R"({"hook_event_name":"PreToolUse","agent_id":"main",)" + ask,
             Expected{"needs_input", "Which one?"}},
        Case{
            "permission_bash", "claude",
            R"({"hook_event_name":"PermissionRequest","tool_name":"Bash","tool_input":{"command":"  rm  -rf   build\r\necho done"}})",
            Expected{"needs_input", "rm -rf build", true}},
        Case{
            "permission_edit", "claude",
            R"({"hook_event_name":"PermissionRequest","tool_name":"Edit","tool_input":{"file_path":" /src/app/main.cpp "}})",
            Expected{"needs_input", "Edit main.cpp", true}},
        Case{"permission_mcp", "claude",
             R"({"hook_event_name":"PermissionRequest","tool_name":"mcp__github__create_issue"})",
             Expected{"needs_input", "create_issue", true}},
        Case{
            "permission_patch", "opencode",
            R"({"hook_event_name":"permission_request","tool_name":"apply_patch","tool_input":{"patchText":"*** Begin Patch\n*** Update File: src/lib/util.ts\n@@"}})",
            Expected{"needs_input", "Edit util.ts", true}},
        Case{"permission_patch_unknown", "amp",
             R"({"hook_event_name":"PermissionRequest","tool_name":"patch","tool_input":{"patch":"garbage"}})",
             Expected{"needs_input", "Apply a patch", true}},
        Case{
            "permission_fetch", "claude",
            R"({"hook_event_name":"PermissionRequest","tool_name":"WebFetch","tool_input":{"url":"https://example.org"}})",
            Expected{"needs_input", "Fetch https://example.org", true}},
        Case{"permission_plan", "claude", R"({"hook_event_name":"PermissionRequest","tool_name":"exit_plan_mode"})",
             Expected{"needs_input", "Plan ready for review"}},
        Case{"permission_other_dialect", "codex", R"({"hook_event_name":"PermissionRequest","tool_name":"Bash"})",
             std::nullopt},
        Case{
            "droid_high_risk", "droid",
            R"({"hook_event_name":"PreToolUse","tool_name":"Execute","tool_input":{"command":"make","riskLevel":" HIGH "}})",
            Expected{"needs_input", "make"}},
        Case{"droid_low_risk", "droid", R"({"hook_event_name":"PreToolUse","tool_name":"Execute","riskLevel":"low"})",
             std::nullopt},
        Case{
            "codex_user_input", "codex",
            R"({"hook_event_name":"PreToolUse","tool_name":"request_user_input","tool_input":{"questions":[{"question":"Go?"}]}})",
            Expected{"needs_input", "Go?"}},
        Case{"elicitation", "qwen", R"({"hook_event_name":"Elicitation","message":"Pick a server"})",
             Expected{"needs_input", "Pick a server"}},
        Case{"stop_failure", "claude", R"({"hook_event_name":"StopFailure","error":"rate_limit"})",
             Expected{"failed", "rate_limit"}},
        Case{"stop_failure_message_first", "claude",
             R"({"hook_event_name":"StopFailure","error":"x","errorMessage":"overloaded"})",
             Expected{"failed", "overloaded"}},
        Case{"copilot_permission", "copilot",
             R"({"hook_event_name":"Notification","notification_type":"permission_prompt","message":"Allow?"})",
             Expected{"needs_input", "Allow?"}},
        Case{"claude_notification", "claude",
             R"({"hook_event_name":"Notification","notification_type":"permission_prompt","message":"Allow?"})",
             std::nullopt},
        Case{"droid_notification", "droid", R"({"hook_event_name":"Notification","message":"Needs your APPROVAL"})",
             Expected{"needs_input", "Needs your APPROVAL"}},
        Case{"grok_elicitation", "grok",
             R"({"hook_event_name":"Notification","notificationType":"elicitation_url_dialog","message":"Open"})",
             Expected{"needs_input", "Open"}},
        Case{
            "grok_routine_permission", "grok",
            R"({"hook_event_name":"Notification","type":"permission_prompt","message":"Tool permission requested","level":"INFO"})",
            std::nullopt},
        Case{
            "grok_warning_permission", "grok",
            R"({"hook_event_name":"Notification","type":"permission_prompt","message":"Tool permission requested","level":"warn"})",
            Expected{"needs_input", "Tool permission requested"}},
        Case{"grok_subagent", "grok", R"({"hook_event_name":"Stop","subagent_type":"explore"})", std::nullopt},
        Case{"copilot_fatal", "copilot",
             R"({"hook_event_name":"ErrorOccurred","recoverable":false,"error":{"message":"crashed"}})",
             Expected{"failed", "crashed"}},
        Case{"copilot_recoverable", "copilot", R"({"hook_event_name":"ErrorOccurred","recoverable":true})",
             std::nullopt},
        Case{"copilot_unknown_recoverable", "copilot", R"({"hook_event_name":"ErrorOccurred"})", std::nullopt},
        Case{"cursor_borrowing", "claude", R"({"hook_event_name":"Stop","cursor_version":null})", std::nullopt},
        Case{"no_event_name", "claude", R"({"last_assistant_message":"x"})", std::nullopt},
        Case{"gemini_after_agent", "gemini", R"({"hook_event_name":"AfterAgent","prompt_response":"Fixed it"})",
             Expected{"finished", "Fixed it"}},
        Case{"gemini_no_response_text", "gemini",
             R"({"hook_event_name":"AfterAgent","prompt_response":"[no response text]"})",
             Expected{"finished", std::nullopt}},
        Case{
            "gemini_exec", "gemini",
            R"({"hook_event_name":"Notification","notification_type":"ToolPermission","details":{"type":"exec","title":"Run","command":"ls -la\nrm x"}})",
            Expected{"needs_input", "ls -la", true}},
        Case{
            "gemini_edit", "gemini",
            R"({"hook_event_name":"Notification","notification_type":"ToolPermission","details":{"type":"edit","filePath":"/p/q/r.go"}})",
            Expected{"needs_input", "Edit r.go", true}},
        Case{
            "gemini_mcp", "gemini",
            R"({"hook_event_name":"Notification","notification_type":"ToolPermission","message":"m","details":{"type":"mcp","toolName":"search"}})",
            Expected{"needs_input", "search", true}},
        Case{
            "gemini_info_without_urls", "gemini",
            R"({"hook_event_name":"Notification","notification_type":"ToolPermission","message":"Look","details":{"type":"info"}})",
            Expected{"needs_input", "Look", true}},
        Case{
            "gemini_plan", "gemini",
            R"({"hook_event_name":"Notification","notification_type":"ToolPermission","details":{"type":"exit_plan_mode","title":"t"}})",
            Expected{"needs_input", "Plan ready for review"}},
        Case{"gemini_other_type", "gemini",
             R"({"hook_event_name":"Notification","notification_type":"ToolPermission","details":{"title":"Title"}})",
             Expected{"needs_input", "Title"}},
        Case{"gemini_other_notification", "gemini",
             R"({"hook_event_name":"Notification","notification_type":"toolpermission"})", std::nullopt},
        Case{"gemini_stop", "gemini", R"({"hook_event_name":"Stop"})", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AgentNotifications, CarryDirectoryAndNeedAReadableHeader) {
    auto found = notify("claude", R"({"hook_event_name":"Stop","cwd":"/work/p"})");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->directory, "/work/p");
    // The session is required: without it in the header, a valid Stop event yields nothing.
    EXPECT_FALSE(parse_event(HookMessage::read(R"({"agent":"claude"})"
                                               "\n"
                                               R"({"hook_event_name":"Stop"})")));
    // A session given twice makes the header unreadable; neither value is picked.
    EXPECT_FALSE(parse_event(HookMessage::read(R"({"agent":"claude","session":"a","session":"b"})"
                                               "\n"
                                               R"({"hook_event_name":"Stop"})")));
    // A header may also be an array, read by position as agent and then session. header_session
    // differs here, as the events tests expect nothing from an array.
    auto from_array = parse_event(HookMessage::read(R"(["claude","S2"])"
                                                    "\n"
                                                    R"({"hook_event_name":"Stop"})"));
    ASSERT_TRUE(from_array);
    EXPECT_EQ(from_array->session, "S2");
    // A good header does not make up for a payload that fails to parse.
    EXPECT_FALSE(parse_event(HookMessage::read(R"({"agent":"claude","session":"S"})"
                                               "\n"
                                               "{broken")));
}

TEST(DetailText, IsOneLineOfAtMost400Characters) {
    // Each run of spaces, tabs and line feeds becomes one space, and space at either end is
    // removed.
    EXPECT_EQ(detail_text("  a\t\tb \n\n c  "), "a b c");
    std::string long_text;
    // The text is 1000 bytes long but 500 characters. Keeping 400 of them, or 800 bytes, shows
    // that the limit counts characters and never splits one.
    for (int i = 0; i < 500; ++i) long_text += "\xC3\xA9";  // 500 two-byte characters
    std::string expected;
    for (int i = 0; i < 400; ++i) expected += "\xC3\xA9";
    // The ellipsis comes on top of the 400 characters, so a shortened detail has 401.
    EXPECT_EQ(detail_text(long_text), expected + "\u2026");
    // Exactly 400 characters are within the limit, so nothing is cut and no ellipsis is added.
    EXPECT_EQ(detail_text(std::string(400, 'x')), std::string(400, 'x'));
    // The ideographic space U+3000 counts as white space too and turns into an ordinary space.
    EXPECT_EQ(detail_text("a\u3000b"), "a b");
}

TEST(RepeatFilter, DropsTheSameKindWithinTenSeconds) {
    using namespace std::chrono;
    NotifyFilter filter;
    // An invented starting point: each call gets its time as an argument, so the test covers 100
    // seconds without sleeping.
    auto start = NotifyFilter::Clock::time_point{} + hours(1);
    AgentNotification finished{"finished", "S1", "claude", {}, {}, false, {}};
    AgentNotification needs_input{"needs_input", "S1", "claude", {}, {}, false, {}};
    AgentNotification other_session{"finished", "S2", "claude", {}, {}, false, {}};
    EXPECT_TRUE(should_notify(filter, finished, start));
    EXPECT_FALSE(should_notify(filter, finished, start + seconds(5)));
    // Refused repeats do not restart the ten seconds. If they did, the call at 10 seconds would
    // come only one millisecond after this one and be refused as well.
    EXPECT_FALSE(should_notify(filter, finished, start + milliseconds(9999)));
    // Sessions are tracked separately, so S2 may report what S1 has just reported.
    EXPECT_TRUE(should_notify(filter, other_session, start + seconds(5)));
    EXPECT_TRUE(should_notify(filter, finished, start + seconds(10)));
    EXPECT_TRUE(should_notify(filter, needs_input, start + seconds(12)));
    // Only four seconds after the last "finished" of S1, but the "needs_input" at 12 seconds came
    // in between. A repeat is measured against the latest kind of the session, so this one passes.
    EXPECT_TRUE(should_notify(filter, finished, start + seconds(14)));
    // Entries a minute old are pruned on every use.
    EXPECT_TRUE(should_notify(filter, needs_input, start + seconds(100)));
    // By 100 seconds the entry of S2 is 95 seconds old and has been removed. S1 was last stored at
    // 14 seconds and is entered afresh by the call above, which leaves one session.
    EXPECT_EQ(filter.sessions.size(), 1u);
}

}  // namespace
