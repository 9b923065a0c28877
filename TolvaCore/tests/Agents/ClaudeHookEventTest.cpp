#include "TolvaCore/Agents/ClaudeHookEvent.h"

#include "TolvaCore/tests/AgentTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace agent_test;

// One payload with the agent it is said to come from and the event it must give. The rows are
// aggregates filled by position, so a new field belongs at the end or every row has to change.
struct Case {
    const char* name;
    // Decides between readings of the same payload. An idle_prompt notification gives nothing for
    // claude but TurnInterrupted for qwen, and a Stop with subagentType is dropped for grok but
    // finishes the turn for qoder.
    AgentKind agent;
    // Members are found in snake case or camel case, and an empty string counts as missing: with
    // hook_event_name "" and hookEventName "Stop" the second one is used. A value of the wrong
    // type is ignored too, as the model 3 and the recoverable "false" show.
    const char* payload;
    // Empty where the payload must be dropped, be it malformed, unknown or of no interest. Rows
    // that expect more than an agent and a kind write out AgentEvent with its members by name; the
    // others use on().
    std::optional<AgentEvent> expected;
};

// Event names are compared loosely, but several values exactly. PRE-TOOL use! still means
// PreToolUse, while the source "compact" drops a SessionStart and "Compact" does not, the reason
// "clear" gives SessionEnded{true} and "CLEAR" gives false, and the trigger "Manual" does not
// count as manual. Droid's risk level is the looser exception: " HIGH" with a tab behind it still
// turns a PreToolUse into a permission request. An error ends the turn when recoverable is the
// boolean false; a missing member or the text "false" gives no event.
const Case cases[] = {
    // What is no event at all.
    {"not JSON", K::claude, "{", std::nullopt},
    {"array", K::claude, "[1]", std::nullopt},
    {"no event name", K::claude, R"({"session_id": "s"})", std::nullopt},
    {"empty snake name, camel name", K::claude, R"({"hook_event_name": "", "hookEventName": "Stop"})",
     on(K::claude, E::TurnFinished{})},
    {"unknown event", K::claude, R"({"hook_event_name": "Teleport", "tool_name": "Bash"})", std::nullopt},
    {"cursor marker", K::claude, R"({"hook_event_name": "Stop", "cursor_version": null})", std::nullopt},
    {"cursor marker, any agent", K::copilot, R"({"hook_event_name": "PreToolUse", "cursor_version": "1"})",
     std::nullopt},
    {"grok sub-agent payload", K::grok, R"({"hook_event_name": "Stop", "subagentType": "explore"})", std::nullopt},
    {"same payload from qoder", K::qoder, R"({"hook_event_name": "Stop", "subagentType": "explore"})",
     on(K::qoder, E::TurnFinished{})},

    // Event names compare on their letters and digits, in any case.
    {"snake case", K::claude, R"({"hook_event_name": "pre_tool_use", "tool_name": "Bash"})",
     on(K::claude, E::ToolStarted{A::command("")})},
    {"camel case", K::claude, R"({"hookEventName": "preToolUse", "toolName": "Bash"})",
     on(K::claude, E::ToolStarted{A::command("")})},
    {"punctuated", K::claude, R"({"hook_event_name": "PRE-TOOL use!", "name": "Bash"})",
     on(K::claude, E::ToolStarted{A::command("")})},

    // Common members, from either spelling.
    {"common members", K::amp,
     R"({"hookEventName": "SessionStart", "sessionId": "s1", "cwd": "/w", "transcriptPath": "/t.jsonl",
         "model": "m", "sessionTitle": "T"})",
     AgentEvent{.agent = K::amp,
                .kind = E::SessionStarted{},
                .conversationID = "s1",
                .title = "T",
                .directory = "/w",
                .transcriptPath = "/t.jsonl",
                .model = "m"}},
    {"empty strings count as missing", K::claude,
     R"({"hook_event_name": "Stop", "session_id": "", "cwd": "", "model": 3})", on(K::claude, E::TurnFinished{})},

    // Sessions.
    {"start from compaction", K::claude, R"({"hook_event_name": "SessionStart", "source": "compact"})", std::nullopt},
    {"start, source in capitals", K::claude, R"({"hook_event_name": "SessionStart", "source": "Compact"})",
     on(K::claude, E::SessionStarted{})},
    {"start, other source", K::claude, R"({"hook_event_name": "SessionStart", "source": "startup"})",
     on(K::claude, E::SessionStarted{})},
    {"end, clear", K::claude, R"({"hook_event_name": "SessionEnd", "reason": "clear"})",
     on(K::claude, E::SessionEnded{true})},
    {"end, resume", K::kimi, R"({"hook_event_name": "SessionEnd", "reason": "resume"})",
     on(K::kimi, E::SessionEnded{true})},
    {"end, CLEAR", K::claude, R"({"hook_event_name": "SessionEnd", "reason": "CLEAR"})",
     on(K::claude, E::SessionEnded{false})},
    {"end, no reason", K::claude, R"({"hook_event_name": "SessionEnd"})", on(K::claude, E::SessionEnded{false})},

    // Tools.
    {"question tool", K::opencode,
     R"({"hook_event_name": "PreToolUse", "tool_name": "AskUserQuestion",
         "tool_input": {"questions": [{"question": "Which?"}]}})",
     on(K::opencode, E::InputRequested{D::question("Which?")})},
    {"plan approval", K::claude, R"({"hook_event_name": "PreToolUse", "tool_name": "ExitPlanMode"})",
     on(K::claude, E::InputRequested{D::planReady()})},
    {"shell tool", K::claude,
     R"({"hook_event_name": "PreToolUse", "tool_name": "Bash",
         "tool_input": {"command": "  ls   -la\nrm x", "description": " List "}})",
     on(K::claude, E::ToolStarted{A::command("ls -la", "List")})},
    {"droid, high risk at top level", K::droid,
     R"({"hook_event_name": "PreToolUse", "tool_name": "Bash", "riskLevel": "high"})",
     on(K::droid, E::PermissionRequested{A::command(""), "Bash"})},
    {"droid, high risk in the input", K::droid,
     R"({"hook_event_name": "PreToolUse", "tool_name": "mcp__srv__exec", "tool_input": {"risk_level": " HIGH\t"}})",
     on(K::droid, E::PermissionRequested{A::tool("exec"), "exec"})},
    {"droid, low risk", K::droid, R"({"hook_event_name": "PreToolUse", "tool_name": "Bash", "riskLevel": "low"})",
     on(K::droid, E::ToolStarted{A::command("")})},
    {"claude ignores risk", K::claude, R"({"hook_event_name": "PreToolUse", "tool_name": "Bash", "riskLevel": "high"})",
     on(K::claude, E::ToolStarted{A::command("")})},
    {"permission request", K::copilot,
     R"({"hook_event_name": "PermissionRequest", "tool_name": "Bash", "tool_input": {"command": "make"}})",
     on(K::copilot, E::PermissionRequested{A::command("make"), "Bash"})},
    {"permission request for a question", K::claude,
     R"({"hook_event_name": "PermissionRequest", "tool_name": "AskUserQuestion", "tool_input": {"question": "Q"}})",
     on(K::claude, E::InputRequested{D::question("Q")})},
    {"tool finished", K::claude,
     R"({"hook_event_name": "PostToolUse", "tool_name": "Read", "tool_input": {"file_path": "/a/b.txt"},
         "tool_response": {"success": false}})",
     on(K::claude, E::ToolFinished{A::read("b.txt"), true})},
    {"tool failed", K::claude,
     R"({"hook_event_name": "PostToolUseFailure", "tool_name": "Read", "tool_input": {"file_path": "/a/b.txt"}})",
     on(K::claude, E::ToolFinished{A::read("b.txt"), false})},
    {"tool input under arguments", K::codebuddy,
     R"({"hook_event_name": "PostToolUse", "tool_name": "Write", "arguments": {"path": "x/y.md"}})",
     on(K::codebuddy, E::ToolFinished{A::write("y.md"), true})},
    {"sub-agent's tool", K::claude, R"({"hook_event_name": "PreToolUse", "tool_name": "Grep", "agent_id": "a1",
                                        "tool_input": {"pattern": "TODO"}})",
     AgentEvent{.agent = K::claude, .kind = E::ToolStarted{A::search("TODO")}, .subagentID = "a1"}},
    {"main agent's id", K::claude, R"({"hook_event_name": "PreToolUse", "tool_name": "Grep", "agentId": "main"})",
     on(K::claude, E::ToolStarted{A::search("")})},
    {"stop ignores the agent id", K::claude, R"({"hook_event_name": "Stop", "agent_id": "a1"})",
     on(K::claude, E::TurnFinished{})},
    {"permission result", K::claude, R"({"hook_event_name": "PermissionResult", "agent_id": "a2"})",
     AgentEvent{.agent = K::claude, .kind = E::InputReceived{}, .subagentID = "a2"}},

    // Notifications.
    {"permission prompt", K::claude,
     R"({"hook_event_name": "Notification", "notification_type": "permission_prompt", "message": "Allow?"})",
     on(K::claude, E::AttentionNeeded{"Allow?"})},
    {"elicitation dialog, no message", K::qwen,
     R"({"hook_event_name": "Notification", "notificationType": "ElicitationDialog"})",
     on(K::qwen, E::AttentionNeeded{})},
    {"idle prompt, claude", K::claude, R"({"hook_event_name": "Notification", "type": "idle_prompt"})", std::nullopt},
    {"idle prompt, qwen", K::qwen, R"({"hook_event_name": "Notification", "type": "idle_prompt"})",
     on(K::qwen, E::TurnInterrupted{})},
    {"no type", K::claude, R"({"hook_event_name": "Notification", "message": "permission"})", std::nullopt},
    {"other type", K::claude, R"({"hook_event_name": "Notification", "type": "auth_success"})", std::nullopt},
    {"droid waiting", K::droid,
     R"({"hook_event_name": "Notification", "type": "permission_prompt", "message": "Droid is Waiting for your input"})",
     on(K::droid, E::TurnInterrupted{})},
    {"droid approval", K::droid, R"({"hook_event_name": "Notification", "message": "Needs APPROVAL"})",
     on(K::droid, E::AttentionNeeded{"Needs APPROVAL"})},
    {"droid other", K::droid, R"({"hook_event_name": "Notification", "type": "permission_prompt", "message": "hi"})",
     std::nullopt},
    {"grok's echo of a permission", K::grok,
     R"({"hook_event_name": "Notification", "type": "permission_prompt", "message": " Tool Permission Requested\t"})",
     std::nullopt},
    {"grok permission", K::grok,
     R"({"hook_event_name": "Notification", "type": "permission_prompt", "message": "Run ls?"})",
     on(K::grok, E::AttentionNeeded{"Run ls?"})},
    {"grok without type", K::grok, R"({"hook_event_name": "Notification", "message": "Run ls?"})", std::nullopt},
    {"elicitation", K::claude, R"({"hook_event_name": "Elicitation"})",
     on(K::claude, E::InputRequested{D::question("")})},
    {"elicitation with message", K::claude, R"({"hook_event_name": "Elicitation", "message": "Token?"})",
     on(K::claude, E::InputRequested{D::question("Token?")})},
    {"elicitation result", K::claude, R"({"hook_event_name": "ElicitationResult"})", on(K::claude, E::InputReceived{})},

    // Turns.
    {"stop with message", K::claude, R"({"hook_event_name": "Stop", "lastAssistantMessage": "All done"})",
     on(K::claude, E::TurnFinished{"All done"})},
    {"failure, error only", K::claude, R"({"hook_event_name": "StopFailure", "error": "rate_limit"})",
     on(K::claude, E::TurnFailed{"rate_limit"})},
    {"failure, message wins", K::claude,
     R"({"hook_event_name": "StopFailure", "error": "rate_limit", "last_assistant_message": "Limit hit"})",
     on(K::claude, E::TurnFailed{"Limit hit"})},
    {"failure, error message", K::claude,
     R"({"hook_event_name": "StopFailure", "errorMessage": "boom", "error_type": "x"})",
     on(K::claude, E::TurnFailed{"boom"})},
    {"failure, nothing", K::claude, R"({"hook_event_name": "StopFailure"})", on(K::claude, E::TurnFailed{})},
    {"cancelled", K::claude, R"({"hook_event_name": "StopCancelled"})", on(K::claude, E::TurnInterrupted{})},
    {"interrupt", K::copilot, R"({"hook_event_name": "Interrupt"})", on(K::copilot, E::TurnInterrupted{})},
    {"unrecoverable error object", K::amp,
     R"({"hook_event_name": "ErrorOccurred", "recoverable": false, "error": {"message": "disk full"}})",
     on(K::amp, E::TurnFailed{"disk full"})},
    {"unrecoverable error text", K::amp,
     R"({"hook_event_name": "ErrorOccurred", "recoverable": false, "error": "disk full"})",
     on(K::amp, E::TurnFailed{"disk full"})},
    {"unrecoverable, no error", K::amp, R"({"hook_event_name": "ErrorOccurred", "recoverable": false})",
     on(K::amp, E::TurnFailed{})},
    {"recoverable error", K::amp, R"({"hook_event_name": "ErrorOccurred", "recoverable": true, "error": "x"})",
     std::nullopt},
    {"recoverability unknown", K::amp, R"({"hook_event_name": "ErrorOccurred", "error": "x"})", std::nullopt},
    {"recoverable as text", K::amp, R"({"hook_event_name": "ErrorOccurred", "recoverable": "false"})", std::nullopt},

    // Sub-agents.
    {"sub-agent start", K::claude, R"({"hook_event_name": "SubagentStart", "agent_id": "s1", "agent_type": "Explore"})",
     on(K::claude, E::SubagentStarted{"s1", "Explore"})},
    {"sub-agent start, no type", K::claude, R"({"hook_event_name": "SubagentStart", "agent_id": "s1"})",
     on(K::claude, E::SubagentStarted{"s1", ""})},
    {"sub-agent start, no id", K::claude, R"({"hook_event_name": "SubagentStart", "agent_name": "x"})", std::nullopt},
    {"kimi names its sub-agents", K::kimi, R"({"hook_event_name": "SubagentStart", "agent_name": "coder"})",
     on(K::kimi, E::SubagentStarted{"coder", "coder"})},
    {"sub-agent stop", K::claude, R"({"hook_event_name": "SubagentStop", "agentId": "s1"})",
     on(K::claude, E::SubagentFinished{"s1"})},
    {"kimi sub-agent stop", K::kimi, R"({"hook_event_name": "SubagentStop", "agent_name": "coder"})",
     on(K::kimi, E::SubagentFinished{"coder"})},

    // Compaction.
    {"pre-compact", K::claude, R"({"hook_event_name": "PreCompact"})", on(K::claude, E::CompactionStarted{})},
    {"manual compaction", K::claude, R"({"hook_event_name": "PostCompact", "trigger": "manual"})",
     on(K::claude, E::CompactionFinished{true})},
    {"Manual compaction", K::claude, R"({"hook_event_name": "PostCompact", "trigger": "Manual"})",
     on(K::claude, E::CompactionFinished{false})},
    {"compaction without trigger", K::claude, R"({"hook_event_name": "PostCompact"})",
     on(K::claude, E::CompactionFinished{false})},

    // Prompts.
    {"prompt", K::claude, R"({"hook_event_name": "UserPromptSubmit", "prompt": "  fix   the\n\tbug "})",
     AgentEvent{.agent = K::claude, .kind = E::PromptSubmitted{}, .prompt = "fix the bug"}},
    {"prompt without text", K::claude, R"({"hook_event_name": "UserPromptSubmit"})",
     on(K::claude, E::PromptSubmitted{})},
    {"generated prompt", K::claude,
     R"({"hook_event_name": "UserPromptSubmit", "prompt": "<command-name>/clear</command-name>"})",
     on(K::claude, E::PromptSubmitted{})},
    {"sub-agent prompt", K::claude, R"({"hook_event_name": "UserPromptSubmit", "prompt": "go", "agent_id": "s"})",
     AgentEvent{.agent = K::claude, .kind = E::PromptSubmitted{}, .subagentID = "s", .prompt = "go"}},
    {"kimi steering", K::kimi, R"({"hook_event_name": "UserPromptSubmit", "prompt": "x", "is_steer": true})",
     std::nullopt},
    {"kimi parts", K::kimi,
     R"({"hook_event_name": "UserPromptSubmit", "is_steer": false,
         "prompt": [{"text": "one"}, "skip", {"type": "image"}, {"text": "two"}]})",
     AgentEvent{.agent = K::kimi, .kind = E::PromptSubmitted{}, .prompt = "one two"}},
    {"kimi parts without text", K::kimi, R"({"hook_event_name": "UserPromptSubmit", "prompt": [{"type": "image"}]})",
     on(K::kimi, E::PromptSubmitted{})},
    {"qwen without submitted prompt", K::qwen, R"({"hook_event_name": "UserPromptSubmit", "prompt": "x"})",
     std::nullopt},
    {"qwen submitted prompt", K::qwen, R"({"hook_event_name": "UserPromptSubmit", "submitted_prompt": "hi"})",
     AgentEvent{.agent = K::qwen, .kind = E::PromptSubmitted{}, .prompt = "hi"}},
    {"grok user query", K::grok,
     R"({"hook_event_name": "UserPromptSubmit", "prompt": "<user_query>\n look here \n</user_query>"})",
     AgentEvent{.agent = K::grok, .kind = E::PromptSubmitted{}, .prompt = "look here"}},
    {"grok without prompt", K::grok, R"({"hook_event_name": "UserPromptSubmit"})", on(K::grok, E::PromptSubmitted{})},
};

// Some rows depend on an order of checks. A question tool is recognised before permissions, so a
// PermissionRequest for AskUserQuestion becomes InputRequested. For droid the notification's
// message decides and not its type: a permission_prompt that says it is waiting for input gives
// TurnInterrupted, and one that says "hi" gives nothing. For a StopFailure the last assistant
// message wins over the error, so "Limit hit" is reported and not "rate_limit".
TEST(ClaudeHookEvent, ParsesEachPayloadAsItsTableSays) {
    for (const Case& c : cases) {
        // No process ID and no reader are passed, so what the row expects has to come from the
        // payload and the agent alone. The row's name identifies a failure, and the loop goes on
        // after it.
        EXPECT_EQ(ClaudeHookEvent::parse(bytes(c.payload), c.agent, std::nullopt), c.expected) << c.name;
    }
}

// The process ID does not stand in the payload; it is handed to parse as an argument and must
// arrive in the event unchanged.
TEST(ClaudeHookEvent, StampsTheProcessIDOfTheHeader) {
    const auto event = ClaudeHookEvent::parse(bytes(R"({"hook_event_name": "Stop"})"), K::droid, 4242);
    // Ends the test when there is no event, because the next lines dereference it.
    ASSERT_TRUE(event);
    EXPECT_EQ(event->processID, 4242);
    EXPECT_EQ(event->agent, K::droid);
}

// A title is read from the transcript when three things hold: the event is a session start, a
// prompt or a stop, the payload names a transcript, and it brings no title of its own. The rows
// break these conditions one at a time, and PreToolUse shows an event that has a path but must not
// cause a read.
TEST(ClaudeHookEvent, ReadsTitlesFromTheTranscriptOnlyWhereItMayAndMust) {
    // Records the path of each read, so that the test sees unwanted calls as well as wrong titles.
    QStringList asked;
    // Captures asked by reference, so the list has to outlive the reader. The returned title
    // differs from "Own", which shows in the result which source was used.
    const ClaudeHookEvent::TranscriptReader reader = [&asked](const QString& path) -> std::optional<QString> {
        asked << path;
        return QString("From transcript");
    };
    const struct {
        const char* payload;
        // The title expected when the reader is present.
        std::optional<QString> title;
        // Whether the reader must be called. The row with session_title needs this apart from the
        // title, since it has a title without any read.
        bool reads;
    } cases[] = {
        {R"({"hook_event_name": "SessionStart", "transcript_path": "/t.jsonl"})", "From transcript", true},
        {R"({"hook_event_name": "UserPromptSubmit", "transcript_path": "/t.jsonl"})", "From transcript", true},
        {R"({"hook_event_name": "Stop", "transcript_path": "/t.jsonl", "last_assistant_message": "m"})",
         "From transcript", true},
        {R"({"hook_event_name": "SessionStart", "transcript_path": "/t.jsonl", "session_title": "Own"})", "Own", false},
        {R"({"hook_event_name": "PreToolUse", "transcript_path": "/t.jsonl"})", std::nullopt, false},
        {R"({"hook_event_name": "SessionStart"})", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The list is shared by all rows through the reader, so without this the paths of earlier
        // rows would still be in it.
        asked.clear();
        const auto event = ClaudeHookEvent::parse(bytes(c.payload), K::claude, std::nullopt, reader);
        ASSERT_TRUE(event) << c.payload;
        EXPECT_EQ(event->title, c.title) << c.payload;
        // Comparing the whole list checks the path and the number of calls at once: a second read
        // of /t.jsonl would fail just like a missing one.
        EXPECT_EQ(asked, c.reads ? QStringList{"/t.jsonl"} : QStringList{}) << c.payload;

        // The same payload without a reader.
        const auto plain = ClaudeHookEvent::parse(bytes(c.payload), K::claude, std::nullopt);
        // A title that came from the transcript must now be absent, while "Own" stays because it
        // is part of the payload.
        EXPECT_EQ(plain->title, c.reads ? std::nullopt : c.title) << c.payload;
    }
    // Stands for a transcript in which no title is found. The event must still be produced, with
    // its title left empty and not set to an empty string.
    const ClaudeHookEvent::TranscriptReader silent = [](const QString&) { return std::optional<QString>(); };
    const auto untitled =
        ClaudeHookEvent::parse(bytes(R"({"hook_event_name": "SessionStart", "transcript_path": "/t.jsonl"})"),
                               K::claude, std::nullopt, silent);
    EXPECT_EQ(untitled->title, std::nullopt);
}

TEST(ClaudeHookEvent, MapsToolCallsToActions) {
    const struct {
        const char* tool;
        // JSON text of the tool's input, or nullptr for a call without any input. This is not the
        // same as {}, which is an input without members.
        const char* input;
        AgentAction expected;
    } cases[] = {
        {"Bash", nullptr, A::command("")},
        {"run_shell_command", R"({"cmd": "  make  test  "})", A::command("make test")},
        {"Bash", R"({"command": "\n\n  echo   hi\nexit", "description": "  "})", A::command("echo hi")},
        {"Edit", R"({"file_path": "/src/app/main.cpp"})", A::edit("main.cpp")},
        {"str_replace_file", R"({"notebook_path": "n.ipynb"})", A::edit("n.ipynb")},
        {"MultiEdit", R"({"other": "x"})", A::edit("")},
        {"apply_patch", R"({"input": "begin\n*** Add File: src/new.txt\n*** Update File: b"})", A::edit("new.txt")},
        {"patch", R"({"patch": "no headers"})", A::edit("")},
        {"WriteFile", R"({"target_file": "a/b/c.h"})", A::write("c.h")},
        {"view", R"({"absolute_path": "/etc/hosts"})", A::read("hosts")},
        {"Grep", R"({"regex": "fo+"})", A::search("fo+")},
        {"Glob", R"({"glob": "**/*.cpp", "pattern": " "})", A::findFiles("**/*.cpp")},
        {"WebFetch", R"({"url": "https://example.com:8080/a?b=c"})", A::fetch("example.com")},
        {"fetch_url", R"({"url": "not a url"})", A::fetch("not a url")},
        {"read_web_page", R"({})", A::fetch("")},
        {"WebSearch", R"({"query": "qt6 boundary"})", A::webSearch("qt6 boundary")},
        {"Task", R"({"subagent_type": "Explore", "description": "Find\nthe bug"})", A::delegate("Find", "Explore")},
        {"Agent", R"({})", A::delegate("general-purpose", "general-purpose")},
        {"sub-agent", R"({"agent_name": "rev"})", A::delegate("rev", "rev")},
        {"TodoWrite",
         R"({"todos": [{"status": "completed", "content": "a"}, {"status": "In_Progress", "activeForm": "Doing b",
                       "content": "b"}, {"status": "pending", "content": "c"}]})",
         A::updatePlan("Doing b")},
        {"write_todos", R"({"todos": [{"status": "in progress", "content": "x"}]})", A::updatePlan("x")},
        {"TodoWrite", R"({"todos": [{"status": "pending", "content": "a"}]})", A::updatePlan(std::nullopt)},
        {"todo_list", R"({"todos": "all"})", A::updatePlan(std::nullopt)},
        {"mcp__github__create_issue", nullptr, A::tool("create_issue")},
        {"--", nullptr, A::tool("--")},
        {"NotebookRead", nullptr, A::tool("NotebookRead")},
    };
    for (const auto& c : cases) {
        // The decoded value is dereferenced at once, so every input written in the table has to be
        // valid JSON.
        const std::optional<JSON> input =
            c.input ? std::optional(*JSON::decode(QByteArrayView(c.input))) : std::nullopt;
        // Tool names repeat in the table, so the input is printed as well to tell the rows apart.
        EXPECT_EQ(ClaudeHookEvent::action(QString(c.tool), input), c.expected)
            << c.tool << " " << (c.input ? c.input : "");
    }
}

// An empty result means that the tool asks nothing and is to be treated as an ordinary tool call.
// The name decides this, not the input: Bash with a question member is still no question.
TEST(ClaudeHookEvent, RecognisesQuestionTools) {
    const struct {
        const char* tool;
        // The first entry of questions is used, so "Second?" is not shown. With an empty list the
        // input's own question member is tried, which gives "Own?", and if that is missing too the
        // text is empty but the call still counts as a question.
        const char* input;
        std::optional<AgentActivityDetail> expected;
    } cases[] = {
        {"AskUserQuestion", R"({"questions": [{"question": "First?"}, {"question": "Second?"}]})",
         D::question("First?")},
        {"ask_user", R"({"questions": [], "question": "Own?"})", D::question("Own?")},
        {"AskUserChoice", R"({"questions": []})", D::question("")},
        {"question", nullptr, D::question("")},
        {"ExitPlanMode", R"({"plan": "x"})", D::planReady()},
        {"Bash", R"({"question": "no"})", std::nullopt},
    };
    for (const auto& c : cases) {
        // As for the actions above, nullptr turns into a missing input and other text must decode.
        const std::optional<JSON> input =
            c.input ? std::optional(*JSON::decode(QByteArrayView(c.input))) : std::nullopt;
        EXPECT_EQ(ClaudeHookEvent::question(QString(c.tool), input), c.expected) << c.tool;
    }
}

// Calls the helpers directly with edge cases that whole payloads would hardly show.
TEST(ClaudeHookEvent, TextHelpers) {
    EXPECT_EQ(ClaudeHookEvent::commandSummary(u"   "), "");
    // Blank lines in front are skipped, then the first line with text is taken and each run of
    // spaces and tabs becomes one space.
    EXPECT_EQ(ClaudeHookEvent::commandSummary(u"\r\n  a \t b\r\nc"), "a b");
    // The Unicode line separator U+2028 ends a line just as a newline does.
    EXPECT_EQ(ClaudeHookEvent::commandSummary(u"x\u2028y"), "x");
    // Delete headers count as well as those for adding and updating, and the folder is cut off.
    EXPECT_EQ(ClaudeHookEvent::patchFile(u"*** Delete File: old/gone.c\n"), "gone.c");
    // With no tool behind the second separator, the server's name is the best that is left.
    EXPECT_EQ(ClaudeHookEvent::mcpToolName(u"mcp__server__"), "server");
    // The prefix is compared exactly, so a capital M leaves the name whole.
    EXPECT_EQ(ClaudeHookEvent::mcpToolName(u"Mcp__x__y"), "Mcp__x__y");
    // A missing closing tag does no harm; the text after the opening tag is used.
    EXPECT_EQ(ClaudeHookEvent::userQuery("<user_query>hi"), "hi");
    // The opening tag has to be the very first thing in the text. One space in front of it and the
    // text comes back unchanged, tags included.
    EXPECT_EQ(ClaudeHookEvent::userQuery(" <user_query>hi</user_query>"), " <user_query>hi</user_query>");
    // The title is a number and is skipped. The description is an empty string but it is present,
    // so the result is empty text and not a missing value.
    EXPECT_EQ(ClaudeHookEvent::todoText(*JSON::decode("{\"title\": 1, \"description\": \"\"}")), "");
    EXPECT_EQ(ClaudeHookEvent::todoText(*JSON::decode("[\"content\"]")), std::nullopt);
}

}  // namespace
