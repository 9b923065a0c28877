/*
 * Checks how GeminiHookEvent::parse turns hook payloads into agent events, one table row per
 * payload. The hook name picks the family of event; for tools, the tool name and its input then
 * decide between a started or finished action, a question for the user and a finished plan.
 * Notifications take a second route, through notification_type and the type inside details, and
 * end as permission or input requests. A payload that matches no known route is expected to give
 * nullopt rather than an event with partial content.
 */
#include "TolvaCore/Agents/GeminiHookEvent.h"

#include "TolvaCore/tests/AgentTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace agent_test;

// Fixes the agent to K::gemini for rows that expect just a kind. Rows that expect a conversation
// ID, paths or a prompt build the AgentEvent in full, so that a member filled by mistake shows up
// as a difference.
AgentEvent gemini(AgentEvent::Kind kind) { return on(K::gemini, std::move(kind)); }

// Names are exact here: "sessionstart" yields nothing. Prompts keep all their lines joined by
// single spaces ("explain this"), while commands and delegated prompts keep the first line only
// ("Map it"). The text "[no response text]" counts as no reply. A tool has failed when
// tool_response holds an error that is not null, so "" and false both mean failure, while null or
// a missing response means success. An mcp_ prefix is dropped before the tool is looked up:
// mcp_read_file becomes a read, and mcp_weather, which is not known, a plain tool called
// "weather".
const PayloadCase cases[] = {
    {"not JSON", "", std::nullopt},
    {"no name", R"({"session_id": "s"})", std::nullopt},
    {"names are exact", R"({"hook_event_name": "sessionstart"})", std::nullopt},
    {"unknown name", R"({"hook_event_name": "BeforeModel"})", std::nullopt},
    {"common members", R"({"hook_event_name": "SessionStart", "session_id": "s", "cwd": "/w",
                           "transcript_path": "/t.json", "model": "ignored"})",
     AgentEvent{.agent = K::gemini,
                .kind = E::SessionStarted{},
                .conversationID = "s",
                .directory = "/w",
                .transcriptPath = "/t.json"}},
    {"end, clear", R"({"hook_event_name": "SessionEnd", "reason": "clear"})", gemini(E::SessionEnded{true})},
    {"end, resume", R"({"hook_event_name": "SessionEnd", "reason": "resume"})", gemini(E::SessionEnded{false})},
    {"end", R"({"hook_event_name": "SessionEnd"})", gemini(E::SessionEnded{false})},
    {"prompt", R"({"hook_event_name": "BeforeAgent", "prompt": " explain\nthis "})",
     AgentEvent{.agent = K::gemini, .kind = E::PromptSubmitted{}, .prompt = "explain this"}},
    {"prompt missing", R"({"hook_event_name": "BeforeAgent"})", gemini(E::PromptSubmitted{})},
    {"reply", R"({"hook_event_name": "AfterAgent", "prompt_response": "Here it is"})",
     gemini(E::TurnFinished{"Here it is"})},
    {"no reply text", R"({"hook_event_name": "AfterAgent", "prompt_response": "[no response text]"})",
     gemini(E::TurnFinished{})},
    {"ask user", R"({"hook_event_name": "BeforeTool", "tool_name": "ask_user",
                     "tool_input": {"questions": [{"question": "Sure?"}]}})",
     gemini(E::InputRequested{D::question("Sure?")})},
    {"ask user without input", R"({"hook_event_name": "BeforeTool", "tool_name": "ask_user"})",
     gemini(E::InputRequested{D::question("")})},
    {"plan", R"({"hook_event_name": "BeforeTool", "tool_name": "exit_plan_mode"})",
     gemini(E::InputRequested{D::planReady()})},
    {"shell", R"({"hook_event_name": "BeforeTool", "tool_name": "run_shell_command",
                  "tool_input": {"command": "go test ./..."}})",
     gemini(E::ToolStarted{A::command("go test ./...")})},
    {"fetch", R"({"hook_event_name": "BeforeTool", "tool_name": "web_fetch",
                  "tool_input": {"prompt": "summarise https://docs.example.org/a/b and more"}})",
     gemini(E::ToolStarted{A::fetch("docs.example.org")})},
    {"fetch without address", R"({"hook_event_name": "AfterTool", "tool_name": "web_fetch",
                                  "tool_input": {"prompt": "summarise the docs"}})",
     gemini(E::ToolFinished{A::fetch(""), true})},
    {"delegate", R"({"hook_event_name": "BeforeTool", "tool_name": "invoke_agent",
                     "tool_input": {"agent_name": "codebase_investigator", "prompt": "Map it\nall"}})",
     gemini(E::ToolStarted{A::delegate("Map it", "codebase_investigator")})},
    {"delegate without input", R"({"hook_event_name": "BeforeTool", "tool_name": "invoke_agent"})",
     gemini(E::ToolStarted{A::delegate("agent", "agent")})},
    {"MCP prefix", R"({"hook_event_name": "BeforeTool", "tool_name": "mcp_read_file", "tool_input": {"path": "a/b"}})",
     gemini(E::ToolStarted{A::read("b")})},
    {"MCP prefix, unknown tool", R"({"hook_event_name": "BeforeTool", "tool_name": "mcp_weather"})",
     gemini(E::ToolStarted{A::tool("weather")})},
    {"tool succeeded", R"({"hook_event_name": "AfterTool", "tool_name": "glob", "tool_response": {"error": null}})",
     gemini(E::ToolFinished{A::findFiles(""), true})},
    {"tool failed, empty error",
     R"({"hook_event_name": "AfterTool", "tool_name": "glob", "tool_response": {"error": ""}})",
     gemini(E::ToolFinished{A::findFiles(""), false})},
    {"tool failed, false error",
     R"({"hook_event_name": "AfterTool", "tool_name": "glob", "tool_response": {"error": false}})",
     gemini(E::ToolFinished{A::findFiles(""), false})},
    {"compress", R"({"hook_event_name": "PreCompress"})", gemini(E::CompactionStarted{})},

    {"other notification", R"({"hook_event_name": "Notification", "notification_type": "Idle"})", std::nullopt},
    {"permission, exec", R"({"hook_event_name": "Notification", "notification_type": "ToolPermission",
                             "details": {"type": "exec", "command": "rm -rf   build\necho"}})",
     gemini(E::PermissionRequested{A::command("rm -rf build"), "Shell"})},
    {"permission, edit by name", R"({"hook_event_name": "Notification", "notification_type": "ToolPermission",
                                     "details": {"type": "edit", "fileName": "a.txt", "filePath": "/x/b.txt"}})",
     gemini(E::PermissionRequested{A::edit("a.txt"), "Edit"})},
    {"permission, edit by path", R"({"hook_event_name": "Notification", "notification_type": "ToolPermission",
                                     "details": {"type": "edit", "filePath": "/x/b.txt"}})",
     gemini(E::PermissionRequested{A::edit("b.txt"), "Edit"})},
    {"permission, mcp", R"({"hook_event_name": "Notification", "notification_type": "ToolPermission",
                            "details": {"type": "mcp", "toolName": "query", "toolDisplayName": "Query DB"}})",
     gemini(E::PermissionRequested{A::tool("Query DB"), "Query DB"})},
    {"permission, mcp without names", R"({"hook_event_name": "Notification", "notification_type": "ToolPermission",
                                          "message": "Allow?", "details": {"type": "mcp", "title": "Title"}})",
     gemini(E::PermissionRequested{A::tool("Title"), "Title"})},
    {"permission, mcp with message only", R"({"hook_event_name": "Notification", "notification_type": "ToolPermission",
                                              "message": "Allow?", "details": {"type": "mcp"}})",
     gemini(E::PermissionRequested{A::tool("Allow?"), "Allow?"})},
    {"permission, info", R"({"hook_event_name": "Notification", "notification_type": "ToolPermission",
                             "details": {"type": "info", "urls": ["http://host.test:81/x", "http://other"]}})",
     gemini(E::PermissionRequested{A::fetch("host.test"), "WebFetch"})},
    {"permission, info without urls", R"({"hook_event_name": "Notification", "notification_type": "ToolPermission",
                                          "details": {"type": "info", "urls": [3]}})",
     gemini(E::PermissionRequested{A::fetch(""), "WebFetch"})},
    {"permission, ask user", R"({"hook_event_name": "Notification", "notification_type": "ToolPermission",
                                 "message": "Which?", "details": {"type": "ask_user"}})",
     gemini(E::InputRequested{D::question("Which?")})},
    {"permission, plan", R"({"hook_event_name": "Notification", "notification_type": "ToolPermission",
                             "details": {"type": "exit_plan_mode"}})",
     gemini(E::InputRequested{D::planReady()})},
    {"permission, other type", R"({"hook_event_name": "Notification", "notification_type": "ToolPermission",
                                   "message": "Go?", "details": {"type": "new"}})",
     gemini(E::PermissionRequested{A::tool("Go?"), "Go?"})},
    {"permission, details not an object", R"({"hook_event_name": "Notification", "notification_type": "ToolPermission",
                                              "details": "exec"})",
     gemini(E::PermissionRequested{A::tool(""), ""})},
};

TEST(GeminiHookEvent, ParsesEachPayloadAsItsTableSays) {
    // The ask_user and exit_plan_mode rows appear on both routes, as a tool about to run and as a
    // permission notification, and must give an input request on each. A web fetch has no address
    // member, so its host is searched for in the prompt; a prompt without an address still gives a
    // fetch, with an empty host.
    for (const PayloadCase& c : cases) {
        // The whole event is compared, so a row also proves which members stay unset: the
        // SessionStart row carries a model, and its expected event has none. The row's name is
        // printed on failure, since the payload alone is hard to find in the table.
        EXPECT_EQ(GeminiHookEvent::parse(bytes(c.payload), std::nullopt), c.expected) << c.name;
    }
    // The process ID does not come from the payload but from parse's second argument, which the
    // rows leave at nullopt.
    EXPECT_EQ(GeminiHookEvent::parse(bytes(R"({"hook_event_name": "PreCompress"})"), 12)->processID, 12);
}

}  // namespace
