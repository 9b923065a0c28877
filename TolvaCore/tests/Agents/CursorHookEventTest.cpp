/*
 * Drives CursorHookEvent::parse with JSON payloads and compares the optional event it returns with
 * the one each table row expects, where nullopt stands for a payload that yields no event. Two
 * test-support pieces carry this: bytes turns the payload text into parse's input, and PayloadCase
 * holds a row's name, payload and expected result. The table covers event choice first, then where
 * the conversation ID, directory, transcript path and model come from.
 */
#include "TolvaCore/Agents/CursorHookEvent.h"

#include "TolvaCore/tests/AgentTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace agent_test;

// Fixes the agent for rows that check only the kind of event. Rows that also expect an ID, a
// directory or other members spell out an AgentEvent instead.
AgentEvent cursor(AgentEvent::Kind kind) { return on(K::cursor, std::move(kind)); }

// Hook names match in several spellings (sessionStart, SessionStart, session_end), but status
// values match exactly: "aborted" interrupts the turn, while "Aborted" counts as finished, as a
// missing status does. In the shell row, \n stays a JSON escape inside the raw string, so the
// parser sees two lines and keeps the first with its spaces collapsed: "npm i".
const PayloadCase cases[] = {
    {"not JSON", "{]", std::nullopt},
    {"no name", R"({"status": "completed"})", std::nullopt},
    {"unknown name", R"({"hook_event_name": "beforeSubmitPrompt"})", std::nullopt},
    {"session start", R"({"hook_event_name": "sessionStart"})", cursor(E::SessionStarted{})},
    {"session start, upper camel", R"({"hook_event_name": "SessionStart"})", cursor(E::SessionStarted{})},
    {"session end", R"({"hook_event_name": "session_end"})", cursor(E::SessionEnded{false})},
    {"tool", R"({"hook_event_name": "postToolUse", "tool_name": "Read", "tool_input": {"path": "/a/b.rs"}})",
     cursor(E::ToolStarted{A::read("b.rs")})},
    {"failed tool",
     R"({"hook_event_name": "postToolUseFailure", "tool_name": "Read", "tool_input": {"path": "/a/b.rs"}})",
     cursor(E::ToolStarted{A::read("b.rs")})},
    {"tool without name", R"({"hook_event_name": "postToolUse"})", cursor(E::ToolStarted{A::tool("")})},
    {"shell", R"({"hook_event_name": "afterShellExecution", "command": "npm   i\nnpm test"})",
     cursor(E::ToolStarted{A::command("npm i")})},
    {"file edit", R"({"hook_event_name": "afterFileEdit", "file_path": "/repo/src/main.ts"})",
     cursor(E::ToolStarted{A::edit("main.ts")})},
    {"stop, aborted", R"({"hook_event_name": "stop", "status": "aborted"})", cursor(E::TurnInterrupted{})},
    {"stop, error", R"({"hook_event_name": "stop", "status": "error"})", cursor(E::TurnFailed{})},
    {"stop, completed", R"({"hook_event_name": "stop", "status": "completed"})", cursor(E::TurnFinished{})},
    {"stop, no status", R"({"hook_event_name": "stop"})", cursor(E::TurnFinished{})},
    {"stop, Aborted", R"({"hook_event_name": "stop", "status": "Aborted"})", cursor(E::TurnFinished{})},
    {"pre-compact", R"({"hook_event_name": "preCompact"})", cursor(E::CompactionStarted{})},

    {"conversation id wins", R"({"hook_event_name": "stop", "conversation_id": "c", "session_id": "s"})",
     AgentEvent{.agent = K::cursor, .kind = E::TurnFinished{}, .conversationID = "c"}},
    {"session id when conversation id is null",
     R"({"hook_event_name": "stop", "conversation_id": null, "session_id": "s"})",
     AgentEvent{.agent = K::cursor, .kind = E::TurnFinished{}, .conversationID = "s"}},
    {"first workspace root", R"({"hook_event_name": "stop", "workspace_roots": ["/one", "/two"], "model": "m",
                                 "transcript_path": "/t"})",
     AgentEvent{
         .agent = K::cursor, .kind = E::TurnFinished{}, .directory = "/one", .transcriptPath = "/t", .model = "m"}},
    {"cwd wins", R"({"hook_event_name": "stop", "cwd": "/c", "workspace_roots": ["/one"]})",
     AgentEvent{.agent = K::cursor, .kind = E::TurnFinished{}, .directory = "/c"}},
    {"empty roots", R"({"hook_event_name": "stop", "workspace_roots": []})", cursor(E::TurnFinished{})},
    {"roots starting with a number", R"({"hook_event_name": "stop", "workspace_roots": [1, "/x"]})",
     cursor(E::TurnFinished{})},
};

// For the directory, cwd goes before workspace_roots, and only the first root counts: [1, "/x"]
// gives none rather than "/x".
TEST(CursorHookEvent, ParsesEachPayloadAsItsTableSays) {
    for (const PayloadCase& c : cases) {
        EXPECT_EQ(CursorHookEvent::parse(bytes(c.payload), std::nullopt), c.expected) << c.name;
    }
    // The rows pass nullopt as the second argument, so the process ID is checked here, apart from
    // them.
    EXPECT_EQ(CursorHookEvent::parse(bytes(R"({"hook_event_name": "stop"})"), 99)->processID, 99);
}

}  // namespace
