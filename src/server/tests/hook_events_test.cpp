/*
 * Feeds raw hook messages, a JSON header line followed by a JSON payload, to the parsing code and
 * checks what comes out. HookMessage::read takes the bytes, then event_identity derives who sent
 * them and build_hook_event yields both an activity and the bytes to forward. Smaller helpers for
 * names, paths and truncation are called directly. Unreadable input is expected to give empty
 * results, not errors. The tests keep no state between them, so they can run in any order.
 */
#include "server/hooks/agent_events.h"
#include "server/hooks/conversation.h"

#include <gtest/gtest.h>

using namespace server::hooks;

namespace {

// The first line feed ends the header, so the header argument must not contain one; the payload
// may hold anything, including text that is not JSON.
std::string message(const std::string& header, const std::string& payload) { return header + "\n" + payload; }

// The pid and session are compared literally in the identity tests, and the forwarding tests
// compare output bytes against this exact text, spacing included.
const std::string claude_header = R"({"version":1,"agent":"claude","session":"S","pid":1234})";

// The agent name is spliced in without JSON escaping, so it must hold no quotes or backslashes.
// The header has no pid.
std::string header_for(const std::string& agent) { return R"({"version":1,"agent":")" + agent + R"(","session":"S"})"; }

TEST(HookVocabulary, NormalisesToLowerCaseLettersAndDigits) {
    // The last spelling carries a two-byte UTF-8 letter. Neither byte is an ASCII letter or digit,
    // so both are dropped and the name still matches the others.
    for (const char* name : {"PreToolUse", "pre_tool_use", "pre-tool-use", "PRE TOOL USE", "Pre\xC3\xA9ToolUse"}) {
        // Starting from a non-empty string shows that push_normalized appends to its output and
        // does not replace it.
        std::string out = "x";
        push_normalized(name, out);
        EXPECT_EQ(out, "xpretooluse") << name;
    }
    EXPECT_EQ(normalized("Stop2-Go"), "stop2go");
}

TEST(HookHeader, SessionComesFromTheFirstLine) {
    struct Row {
        std::string bytes;
        std::optional<std::string> session;
    };
    // The line feeds sit in ordinary literals next to the raw ones, because a raw string would
    // keep the backslash and the n as two characters. The session must be a string member of a
    // JSON object: a number, an array or 100,000 open brackets give no session. Space after the
    // closing brace is accepted.
    for (const Row& row : std::vector<Row>{
             {message(claude_header, "{}"), "S"},
             {R"({"session":"A"})"
              "\n\n",
              "A"},
             {R"({"session":"A"} )"
              "\n",
              "A"},
             {R"({"session":"A"})", std::nullopt},  // no line feed
             {"not json\n{}", std::nullopt},
             {R"({"session":12})"
              "\n{}",
              std::nullopt},
             {R"(["session","A"])"
              "\n{}",
              std::nullopt},
             {std::string(100000, '[') + "\n{}", std::nullopt},
         }) {
        // Only the first 40 bytes are printed on failure, which keeps the row of 100,000 brackets
        // readable.
        EXPECT_EQ(header_session(row.bytes), row.session) << row.bytes.substr(0, 40);
    }
}

TEST(HookIdentity, ComesFromHeaderAndPayload) {
    // The agent and pid come from the header, the conversation from the payload. The last field
    // stays empty because this event is not a session end.
    auto identity = event_identity(
        HookMessage::read(message(claude_header, R"({"hook_event_name":"UserPromptSubmit","session_id":"conv-1"})")));
    EXPECT_EQ(identity, (HookIdentity{"claude", 1234, "conv-1", std::nullopt}));

    // A pid has to be a positive integer that fits: 3000000000 is above 2147483647, the largest
    // signed 32-bit value. Quoted and fractional numbers are dropped as well, never converted or
    // rounded.
    for (const char* pid : {"0", "-5", "3000000000", "\"12\"", "12.5"}) {
        std::string header = std::string(R"({"agent":"claude","session":"S","pid":)") + pid + "}";
        EXPECT_EQ(event_identity(HookMessage::read(message(header, "{}"))).pid, std::nullopt) << pid;
    }
    // An empty session_id counts as absent, so the camel-case spelling supplies the value.
    EXPECT_EQ(event_identity(HookMessage::read(message(claude_header, R"({"sessionId":"c2","session_id":""})")))
                  .agent_session,
              "c2");
    EXPECT_EQ(event_identity(HookMessage::read("no line feed")), HookIdentity{});
}

TEST(HookIdentity, SessionEndReasonOfTheMainAgentOnly) {
    struct Row {
        const char* payload;
        // Three outcomes: true for a resume or clear, false for a session end with another reason
        // or none, and empty when the event is not a session end of the main agent.
        std::optional<bool> resume_or_clear;
    };
    // An agent_id of "main" is treated like no agent_id at all, while "a1" marks a subagent, whose
    // end must not be reported as the end of the session.
    for (const Row& row : std::initializer_list<Row>{
             {R"({"hook_event_name":"SessionEnd","reason":"clear"})", true},
             {R"({"hook_event_name":"SessionEnd","reason":"resume"})", true},
             {R"({"hook_event_name":"SessionEnd","reason":"logout"})", false},
             {R"({"hook_event_name":"session_end"})", false},
             {R"({"hook_event_name":"SessionEnd","reason":"clear","agent_id":"main"})", true},
             {R"({"hook_event_name":"SessionEnd","reason":"clear","agent_id":"a1"})", std::nullopt},
             {R"({"hook_event_name":"Stop","reason":"clear"})", std::nullopt},
         }) {
        EXPECT_EQ(event_identity(HookMessage::read(message(claude_header, row.payload))).end_resume_or_clear,
                  row.resume_or_clear)
            << row.payload;
    }
}

struct ActivityCase {
    const char* agent;
    const char* payload;
    HookActivity activity;
};

class HookActivities : public ::testing::TestWithParam<ActivityCase> {};

TEST_P(HookActivities, FollowTheEventTable) {
    const auto& c = GetParam();
    auto prepared = build_hook_event(HookMessage::read(message(header_for(c.agent), c.payload)));
    EXPECT_EQ(prepared.activity, c.activity) << c.agent << " " << c.payload;
}

// The same event can mean different things per agent. A prompt from qwen counts only with
// submitted_prompt, and one from kimi is ignored when is_steer is true. Subagents are named by
// agent_id for claude but by agent_name for kimi, so a claude SubagentStop with only agent_name
// gives nothing. BeforeAgent is a prompt for gemini alone among the agents tried. A SessionStart
// whose source is "compact" does not start a session.
INSTANTIATE_TEST_SUITE_P(
    Events, HookActivities,
    ::testing::Values(
        ActivityCase{"claude", R"({"hook_event_name":"UserPromptSubmit"})", PromptSubmitted{}},
        ActivityCase{"claude", R"({"hookEventName":"SessionStart","source":"compact"})", NoActivity{}},
        ActivityCase{"claude", R"({"hookEventName":"SessionStart","source":"startup"})", SessionStarted{}},
        ActivityCase{"claude", R"({"hookEventName":"SessionStart"})", SessionStarted{}},
        ActivityCase{"claude", R"({"hook_event_name":"SessionStart","agent_id":"main"})", SessionStarted{}},
        ActivityCase{"claude", R"({"hook_event_name":"SessionStart","agent_id":"a1"})", NoActivity{}},
        ActivityCase{"claude", R"({"hook_event_name":"UserPromptSubmit","agentId":"a1"})", NoActivity{}},
        ActivityCase{"qwen", R"({"hook_event_name":"UserPromptSubmit"})", NoActivity{}},
        ActivityCase{"qwen", R"({"hook_event_name":"UserPromptSubmit","submitted_prompt":"hi"})", PromptSubmitted{}},
        ActivityCase{"kimi", R"({"hook_event_name":"UserPromptSubmit","is_steer":true})", NoActivity{}},
        ActivityCase{"kimi", R"({"hook_event_name":"UserPromptSubmit","is_steer":false})", PromptSubmitted{}},
        ActivityCase{"gemini", R"({"hook_event_name":"BeforeAgent"})", PromptSubmitted{}},
        ActivityCase{"claude", R"({"hook_event_name":"BeforeAgent"})", NoActivity{}},
        ActivityCase{"claude", R"({"hook_event_name":"SubagentStart","agent_id":"a7"})", SubagentStarted{"a7"}},
        ActivityCase{"claude", R"({"hook_event_name":"SubagentStart"})", NoActivity{}},
        ActivityCase{"kimi", R"({"hook_event_name":"SubagentStart","agent_name":"coder"})", SubagentStarted{"coder"}},
        ActivityCase{"kimi", R"({"hook_event_name":"subagent_stop","agent_name":"coder"})", SubagentStopped{"coder"}},
        ActivityCase{"claude", R"({"hook_event_name":"SubagentStop","agent_id":"a7"})", SubagentStopped{"a7"}},
        ActivityCase{"claude", R"({"hook_event_name":"SubagentStop","agent_name":"coder"})", NoActivity{}},
        ActivityCase{"grok", R"({"hook_event_name":"UserPromptSubmit","subagentType":"x"})", NoActivity{}},
        ActivityCase{"claude", R"({"hook_event_name":"PreToolUse"})", NoActivity{}},
        ActivityCase{"claude", R"({"hook_event_name":""})", NoActivity{}},
        ActivityCase{"claude", R"([1,2,3])", NoActivity{}}, ActivityCase{"claude", "not json", NoActivity{}}));

TEST(HookForwarding, UnchangedMessagesAreForwardedByteForByte) {
    // The odd spacing and the b before a would both be lost if the payload were parsed and written
    // again, so equality shows that the original bytes went through.
    std::string bytes = message(claude_header, R"({ "hook_event_name" : "Stop", "b":1, "a":2 })");
    EXPECT_EQ(build_hook_event(HookMessage::read(bytes)).data, bytes);
    EXPECT_EQ(build_hook_event(HookMessage::read("no line feed at all")).data, "no line feed at all");
    // The payload names a member that would be dropped, but it ends too early to parse, so there
    // is nothing to edit and it is passed on as it came.
    std::string broken = message(claude_header, R"({"tool_response":)");
    EXPECT_EQ(build_hook_event(HookMessage::read(broken)).data, broken);
}

TEST(HookForwarding, ToolResponsesAreDroppedAndLongStringsCut) {
    std::string big(100000, 'r');
    auto prepared = build_hook_event(
        HookMessage::read(message(claude_header, R"({"tool_response":")" + big + R"(","z":1,"a":true})")));
    // Dropping a member means writing the payload again, which puts the keys in sorted order: z
    // came before a on the way in. The header line is kept as it was.
    EXPECT_EQ(prepared.data, claude_header + "\n" + R"({"a":true,"z":1})");

    // 2047 ASCII bytes then a three-byte character across the 2048-byte line.
    std::string command = std::string(2047, 'c') + "\xE2\x82\xAC" + std::string(3000, 'd');
    prepared = build_hook_event(
        HookMessage::read(message(claude_header, R"({"tool_input":{"command":")" + command + R"("}})")));
    // A cut at exactly 2048 would keep one byte of the three-byte character and leave invalid
    // UTF-8, so the cut moves back to 2047.
    EXPECT_EQ(prepared.data, claude_header + "\n" + R"({"tool_input":{"command":")" + std::string(2047, 'c') + "\"}}");
}

TEST(HookForwarding, TruncationReportsWhetherAnythingWasCut) {
    Json value = Json::parse(R"([{"a":["short", ")" + std::string(5000, 'x') + R"("]}])");
    EXPECT_TRUE(truncate_long_strings(value));
    EXPECT_EQ(value[0]["a"][1].get<std::string>().size(), 2048u);
    // The string now has exactly 2048 bytes, which is within the limit, so a second pass changes
    // nothing and says so.
    EXPECT_FALSE(truncate_long_strings(value));
}

TEST(HookMessages, HostilePayloadsReadAsNothing) {
    // Deep nesting, a huge flat array and broken UTF-8 neither crash nor count as events.
    for (const std::string& payload : {std::string(1'000'000, '[') + std::string(1'000'000, ']'),
                                       std::string(1'000'000, '{'), "[" + std::string(2'000'000, '1') + "]",
                                       std::string(R"({"hook_event_name":"Stop","x":")") + "\xFF\xFE" + "\"}"}) {
        HookMessage read = HookMessage::read(message(claude_header, payload));
        auto prepared = build_hook_event(read);
        EXPECT_EQ(prepared.activity, HookActivity(NoActivity{}));
        // Comparing sizes, not contents, keeps a failure from printing megabytes. The expected
        // size is header, one line feed and payload, so nothing was removed.
        EXPECT_EQ(prepared.data.size(), claude_header.size() + 1 + payload.size());
        // The header names claude, yet no agent is detected while the payload cannot be read.
        EXPECT_FALSE(detect_agent(read).has_value());
    }
}

TEST(TranscriptPaths, KeepThirtyTwoDistinctMostRecentLast) {
    server::runtime::Queue<std::string> paths;
    remember_transcript_path(paths, "/a.jsonl");
    remember_transcript_path(paths, "/b.jsonl");
    remember_transcript_path(paths, "/b.jsonl");
    EXPECT_EQ(paths, (server::runtime::Queue<std::string>{"/a.jsonl", "/b.jsonl"}));
    // Adding a path that is already present moves it to the end and does not store it twice.
    remember_transcript_path(paths, "/a.jsonl");
    EXPECT_EQ(paths, (server::runtime::Queue<std::string>{"/b.jsonl", "/a.jsonl"}));
    // The queue holds /b and /a before the loop. Adding 31 more would make 33, so the oldest, /b,
    // is dropped and /a becomes the front.
    for (int i = 0; i < 31; ++i) remember_transcript_path(paths, "/p" + std::to_string(i));
    ASSERT_EQ(paths.size(), 32u);
    EXPECT_EQ(paths.front(), "/a.jsonl");
    EXPECT_EQ(paths.back(), "/p30");
}

TEST(TranscriptPaths, ReadFromThePayloadAsATypedMember) {
    struct Row {
        const char* payload;
        std::optional<std::string> path;
    };
    // A member given twice yields nothing, since neither value can be preferred. Unlike the
    // session id, the camel-case spelling is not accepted, and a member of the same name inside a
    // nested object is ignored.
    for (const Row& row : std::initializer_list<Row>{
             {R"({"transcript_path":"/home/u/.claude/projects/p/c.jsonl"})", "/home/u/.claude/projects/p/c.jsonl"},
             {R"({"transcript_path":null})", std::nullopt},
             {R"({"transcript_path":7})", std::nullopt},
             {R"({"transcriptPath":"/x.jsonl"})", std::nullopt},
             {R"({"transcript_path":"/a","transcript_path":"/b"})", std::nullopt},
             {R"({"nested":{"transcript_path":"/a"},"transcript_path":"/b"})", "/b"},
         }) {
        EXPECT_EQ(HookMessage::read(message(claude_header, row.payload)).transcript_path(), row.path) << row.payload;
    }
}

TEST(HookLookups, FilePathAndErrorFallBackToPayloadMembers) {
    Json payload = Json::parse(R"({"filePath":"/src/a/b.txt","error_type":"","errorType":"boom"})");
    // A path looked up in the payload is reduced to its last component, while a path passed in is
    // returned whole.
    EXPECT_EQ(file_path_or_lookup(std::nullopt, payload), "b.txt");
    EXPECT_EQ(file_path_or_lookup("given/path", payload), "given/path");
    EXPECT_EQ(file_path_or_lookup(std::nullopt, Json::parse(R"({"filePath":"plain"})")), "plain");
    EXPECT_EQ(file_path_or_lookup(std::nullopt, Json::parse(R"({"filePath":5})")), std::nullopt);
    // The empty error_type is passed over, and the lookup goes on to errorType.
    EXPECT_EQ(string_or_lookup(std::nullopt, payload), "boom");
    EXPECT_EQ(string_or_lookup("given", payload), "given");
    EXPECT_EQ(string_or_lookup(std::nullopt, Json::parse("[]")), std::nullopt);
}

}  // namespace
