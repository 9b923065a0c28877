/*
 * Checks how Codex hook payloads become AgentEvent values, with stricter rules for names than the
 * Claude format has. A table drives CodexHookEvent::parse without a reader and compares whole
 * events. A second test passes a reader that looks up thread names by session ID and records its
 * calls, to fix which events get a title and which must not cause a lookup.
 */
#include "TolvaCore/Agents/CodexHookEvent.h"

#include "TolvaCore/tests/AgentTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace agent_test;

// Wraps a kind in an event for Codex with nothing else set. Rows that expect a session, a prompt
// or a sub-agent's ID write out AgentEvent instead.
AgentEvent codex(AgentEvent::Kind kind) { return on(K::codex, std::move(kind)); }

// Names of events and tools must match exactly: "stop" is no event, and "bash" or "Read" stay
// plain tools. A transcript_path of null drops the event of a main agent, but not one with an
// agent_id, and a missing member does no harm. The agent_id is ignored for Stop. A prompt has its
// whitespace collapsed, while the last assistant message is kept as it is, spaces included. In a
// patch, Add File gives a write, and Update File or Delete File gives an edit.
const PayloadCase cases[] = {
    {"not JSON", "nope", std::nullopt},
    {"not an object", R"("Stop")", std::nullopt},
    {"name not a string", R"({"hook_event_name": 1})", std::nullopt},
    {"names are exact", R"({"hook_event_name": "stop"})", std::nullopt},
    {"unknown name", R"({"hook_event_name": "Notification"})", std::nullopt},
    {"null transcript, main agent", R"({"hook_event_name": "Stop", "transcript_path": null})", std::nullopt},
    {"null transcript, sub-agent", R"({"hook_event_name": "PreCompact", "transcript_path": null, "agent_id": "a"})",
     AgentEvent{.agent = K::codex, .kind = E::CompactionStarted{}, .subagentID = "a"}},

    {"common members",
     R"({"hook_event_name": "Stop", "session_id": "t1", "cwd": "/w", "transcript_path": "/r.jsonl",
         "last_assistant_message": "  Done. ", "model": "gpt", "agent_id": "ignored"})",
     AgentEvent{.agent = K::codex,
                .kind = E::TurnFinished{"  Done. "},
                .conversationID = "t1",
                .directory = "/w",
                .transcriptPath = "/r.jsonl"}},
    {"session start", R"({"hook_event_name": "SessionStart", "source": "startup"})", codex(E::SessionStarted{})},
    {"session start without source", R"({"hook_event_name": "SessionStart"})", codex(E::SessionStarted{})},
    {"session start from compaction", R"({"hook_event_name": "SessionStart", "source": "compact"})", std::nullopt},
    {"session end", R"({"hook_event_name": "SessionEnd", "reason": "clear"})", codex(E::SessionEnded{false})},
    {"prompt", R"({"hook_event_name": "UserPromptSubmit", "prompt": "add\n  tests"})",
     AgentEvent{.agent = K::codex, .kind = E::PromptSubmitted{}, .prompt = "add tests"}},
    {"prompt not a string", R"({"hook_event_name": "UserPromptSubmit", "prompt": 5})", codex(E::PromptSubmitted{})},
    {"sub-agent prompt", R"({"hook_event_name": "UserPromptSubmit", "prompt": "x", "agent_id": "s2"})",
     AgentEvent{.agent = K::codex, .kind = E::PromptSubmitted{}, .subagentID = "s2", .prompt = "x"}},

    {"question", R"({"hook_event_name": "PreToolUse", "tool_name": "request_user_input",
                     "tool_input": {"questions": [{"question": "Pick one"}]}})",
     codex(E::InputRequested{D::question("Pick one")})},
    {"question, empty list", R"({"hook_event_name": "PreToolUse", "tool_name": "request_user_input",
                                "tool_input": {"questions": []}})",
     codex(E::InputRequested{D::question("")})},
    {"question, no text", R"({"hook_event_name": "PermissionRequest", "tool_name": "request_user_input",
                             "tool_input": {"questions": [{"header": "h"}]}})",
     codex(E::InputRequested{D::question("")})},
    {"shell", R"({"hook_event_name": "PreToolUse", "tool_name": "Bash",
                  "tool_input": {"command": "cargo   build\ncargo test", "description": "  "}})",
     codex(E::ToolStarted{A::command("cargo build")})},
    {"shell with description", R"({"hook_event_name": "PreToolUse", "tool_name": "Bash",
                                   "tool_input": {"command": "ls", "description": " Look "}})",
     codex(E::ToolStarted{A::command("ls", "Look")})},
    {"network access", R"({"hook_event_name": "PermissionRequest", "tool_name": "Bash",
                           "tool_input": {"command": "curl x", "description": "network-access mirror"}})",
     codex(E::PermissionRequested{A::fetch("mirror"), "Bash"})},
    {"permission for an MCP tool", R"({"hook_event_name": "PermissionRequest", "tool_name": "mcp__gh__merge"})",
     codex(E::PermissionRequested{A::tool("merge"), "merge"})},
    {"patch adds", R"({"hook_event_name": "PostToolUse", "tool_name": "apply_patch",
                       "tool_input": {"command": "*** Begin Patch\n*** Add File: src/new.txt\n+x"}})",
     codex(E::ToolFinished{A::write("new.txt"), true})},
    {"patch updates", R"({"hook_event_name": "PostToolUse", "tool_name": "apply_patch",
                          "tool_input": {"command": "*** Begin Patch\n*** Update File: src/a.txt"}})",
     codex(E::ToolFinished{A::edit("a.txt"), true})},
    {"patch deletes", R"({"hook_event_name": "PreToolUse", "tool_name": "apply_patch",
                          "tool_input": {"command": "*** Delete File: old.txt"}})",
     codex(E::ToolStarted{A::edit("old.txt")})},
    {"patch without headers", R"({"hook_event_name": "PostToolUse", "tool_name": "apply_patch",
                                  "tool_input": {"command": "garbage"}})",
     codex(E::ToolFinished{A::edit(""), true})},
    {"spawn, bare", R"({"hook_event_name": "PreToolUse", "tool_name": "spawn_agent"})",
     codex(E::ToolStarted{A::delegate("default", "default")})},
    {"spawn", R"({"hook_event_name": "PreToolUse", "tool_name": "spawn_agent",
                  "tool_input": {"agent_type": "worker", "message": "Port\nthe parser"}})",
     codex(E::ToolStarted{A::delegate("Port", "worker")})},
    {"MCP tool", R"({"hook_event_name": "PreToolUse", "tool_name": "mcp__fs__read_file"})",
     codex(E::ToolStarted{A::tool("read_file")})},
    {"names of other tables stay tools", R"({"hook_event_name": "PreToolUse", "tool_name": "Read"})",
     codex(E::ToolStarted{A::tool("Read")})},
    {"bash in lower case", R"({"hook_event_name": "PreToolUse", "tool_name": "bash"})",
     codex(E::ToolStarted{A::tool("bash")})},
    {"sub-agent tool", R"({"hook_event_name": "PostToolUse", "tool_name": "Bash", "agent_id": "s1"})",
     AgentEvent{.agent = K::codex, .kind = E::ToolFinished{A::command(""), true}, .subagentID = "s1"}},
    {"interrupt", R"({"hook_event_name": "Interrupt"})", codex(E::TurnInterrupted{})},
    {"stop without message", R"({"hook_event_name": "Stop"})", codex(E::TurnFinished{})},
    {"sub-agent start", R"({"hook_event_name": "SubagentStart", "agent_id": "a7"})",
     codex(E::SubagentStarted{"a7", ""})},
    {"sub-agent start with type", R"({"hook_event_name": "SubagentStart", "agent_id": "a7", "agent_type": "explorer"})",
     codex(E::SubagentStarted{"a7", "explorer"})},
    {"sub-agent start without id", R"({"hook_event_name": "SubagentStart"})", std::nullopt},
    {"sub-agent stop", R"({"hook_event_name": "SubagentStop", "agent_id": "a7"})", codex(E::SubagentFinished{"a7"})},
    {"sub-agent stop without id", R"({"hook_event_name": "SubagentStop"})", std::nullopt},
    {"compaction, auto", R"({"hook_event_name": "PostCompact", "trigger": "auto"})",
     codex(E::CompactionFinished{false})},
    {"compaction, manual", R"({"hook_event_name": "PostCompact", "trigger": "manual"})",
     codex(E::CompactionFinished{true})},
    {"compaction, no trigger", R"({"hook_event_name": "PostCompact"})", codex(E::CompactionFinished{false})},
};

// Two more rules sit in the rows. A permission request for Bash whose description starts with
// network-access is shown as a fetch of what follows, so "network-access mirror" gives the target
// "mirror", yet the tool is still named Bash. A bare spawn_agent uses "default" as both type and
// text; with a message, its first line becomes the text, here "Port". SessionEnd gives false even
// when the reason is "clear".
TEST(CodexHookEvent, ParsesEachPayloadAsItsTableSays) {
    for (const PayloadCase& c : cases) {
        // Each row is parsed without a process ID, and its name is printed if it fails.
        EXPECT_EQ(CodexHookEvent::parse(bytes(c.payload), std::nullopt), c.expected) << c.name;
    }
}

// Session start, prompt, stop and interrupt of the main agent get the thread's name as title. A
// prompt with an agent_id belongs to a sub-agent and gets none, nor do tool events or the end of a
// session. Without a session ID there is nothing to look up.
TEST(CodexHookEvent, AsksTheSessionIndexForTheThreadNameOfTurnEvents) {
    // Filled by the reader below, which holds a reference to it.
    QStringList asked;
    const CodexHookEvent::ThreadNameReader reader = [&asked](const QString& id) -> std::optional<QString> {
        asked << id;
        // Puts the ID into the answer, so that the title also proves which ID was passed: t1 must
        // come back as "Thread of t1".
        return QString("Thread of ") + id;
    };
    const struct {
        const char* payload;
        // Doubles as the sign that a lookup is expected, since the reader answers every call with
        // a name.
        std::optional<QString> title;
    } cases[] = {
        {R"({"hook_event_name": "Stop", "session_id": "t1"})", "Thread of t1"},
        {R"({"hook_event_name": "SessionStart", "session_id": "t1"})", "Thread of t1"},
        {R"({"hook_event_name": "Interrupt", "session_id": "t1"})", "Thread of t1"},
        {R"({"hook_event_name": "UserPromptSubmit", "session_id": "t1"})", "Thread of t1"},
        {R"({"hook_event_name": "UserPromptSubmit", "session_id": "t1", "agent_id": "s"})", std::nullopt},
        {R"({"hook_event_name": "PreToolUse", "session_id": "t1"})", std::nullopt},
        {R"({"hook_event_name": "SessionEnd", "session_id": "t1"})", std::nullopt},
        {R"({"hook_event_name": "Stop"})", std::nullopt},
    };
    for (const auto& c : cases) {
        // Forgets the lookups of the row before, so that the count below is for this payload
        // alone.
        asked.clear();
        const auto event = CodexHookEvent::parse(bytes(c.payload), 7, reader);
        // An event must come out even in the rows without a title; only then may it be
        // dereferenced.
        ASSERT_TRUE(event) << c.payload;
        EXPECT_EQ(event->title, c.title) << c.payload;
        // The process ID has to be set whether or not a title was looked up.
        EXPECT_EQ(event->processID, 7);
        // Exactly one lookup where a title is expected and none elsewhere. An event that asked and
        // then threw the name away would pass the title check but fail here.
        EXPECT_EQ(asked.size(), c.title ? 1 : 0) << c.payload;
        // Without a reader the title stays empty in every row, because these payloads carry none
        // themselves.
        EXPECT_EQ(CodexHookEvent::parse(bytes(c.payload), 7)->title, std::nullopt);
    }
}

}  // namespace
