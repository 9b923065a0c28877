/*
 * Turns Codex session rows into chat items and compares them as one-line summaries. Helpers build
 * the rows as JSON text, nested from the inside out: an item body goes into an item_completed
 * payload, and that into an event_msg row. The decoded rows pass through CodexTranscript::items,
 * then through summaries. Rows are placed at 100, 200 and so on, so a summary that starts with 100
 * belongs to an item that brought no id of its own and took its row's place. Items that do bring
 * an id, such as a call id, show that instead.
 */
#include "TolvaCore/tests/ChatTestSupport.h"

#include "TolvaCore/Chat/CodexTranscript.h"

#include <gtest/gtest.h>

namespace {

QStringList read(std::initializer_list<const char*> lines) { return summaries(CodexTranscript::items(rowsOf(lines))); }

// An event row with the given payload members.
std::string event(const char* payload) { return std::string(R"({"type":"event_msg","payload":)") + payload + "}"; }
// Gives a whole row, not just a payload, so the result goes straight to readEach and must not be
// wrapped in event again.
std::string item(const char* body) {
    return event((std::string(R"({"type":"item_completed","item":)") + body + "}").c_str());
}

// Takes std::string, so rows put together by event and item can be passed, where read takes
// literals.
QStringList readEach(std::initializer_list<std::string> lines) {
    std::vector<TranscriptRow> rows;
    // The size is read before the push, so the first row gets 100 and the third 300. Text that
    // doesn't decode still takes up a row, as a default JSON value, which keeps the places of
    // later rows steady.
    for (const std::string& line : lines)
        rows.push_back(
            {quint64(rows.size() + 1) * 100, JSON::decode(QByteArrayView(line.data(), line.size())).value_or(JSON())});
    return summaries(CodexTranscript::items(rows));
}

TEST(CodexTranscript, ReadsARolloutIntoItems) {
    const std::vector<TranscriptRow> rows = fixtureRows(QStringLiteral("codex-session.jsonl"));
    const std::vector<ChatItem> items = CodexTranscript::items(rows);
    // Messages, thinking and notices in the fixture have no id of their own, so their expected id
    // is worked out from the row they came from. The tools below go by their call ids c1, c2 and
    // p1.
    const auto id = [&](int row) { return QString::number(rows[row].at); };
    EXPECT_EQ(summaries(items), (QStringList{
                                    id(1) + QStringLiteral(" user 'Fix the build'"),
                                    id(2) + QStringLiteral(" thinking 'Checking'"),
                                    QStringLiteral("c1 tool exec 'make' done output='ok' exit=0"),
                                    QStringLiteral("c2 tool exec 'a.c' failed output='no' exit=2"),
                                    QStringLiteral("p1 tool apply_patch 'a.c, z.c' done"),
                                    id(7) + QStringLiteral(" assistant 'Fixed.'"),
                                    id(8) + QStringLiteral(" notice worked 2"),
                                    id(9) + QStringLiteral(" notice compacted"),
                                }));
    // The finished command keeps the place and date of its start.
    EXPECT_EQ(items[2].dateWritten, ChatItem::date(QStringLiteral("2026-03-01T12:00:03.000Z")));
    // A command that reads a file is still an exec tool. Its kind is what marks it as a read, and
    // its title is the file's name.
    EXPECT_EQ(items[3].tool()->kind, ChatTool::Kind::read);
    const std::vector<ChatFileChange>& changes = items[4].tool()->changes;
    // Stops the test here on a wrong count, since the lines below index both changes.
    ASSERT_EQ(changes.size(), 2u);
    // A deleted file is shown as a hunk that takes away its whole text: two lines, x and y, give
    // -1,2 on the old side and +0,0 on the new, and a removed count of 2.
    EXPECT_EQ(changes[0], ChatFileChange(QStringLiteral("src/a.c"), ChatFileChange::Kind::remove,
                                         QStringLiteral("@@ -1,2 +0,0 @@\n-x\n-y")));
    EXPECT_EQ(changes[0].removed, 2);
    // The title above shortens paths to file names, while the change keeps its folder.
    EXPECT_EQ(changes[1].path, QStringLiteral("src/z.c"));
}

// An ended command is done when its exit code is the number 0. A missing code fails it, and so
// does the string "0", which isn't shown as an exit code either. For patches a status outranks the
// success flag, so declined with success true is rejected. An MCP call fails on Err, or on Ok with
// isError set, and is done when it has no result at all.
TEST(CodexTranscript, ReadsEvents) {
    // Titles and output have fallbacks. Command words are joined by spaces, but sh -c gives way to
    // its script, so sh, -c, x, y reads as x. Two parsed reads name no single file, so the command
    // itself stays the title. Blank stdout is passed over for stderr. A missing server is empty
    // and a missing tool is a question mark, which makes mcp____? with four underscores.
    const struct {
        std::string payload;
        // Empty where the row adds nothing to the chat. Durations are cut to whole seconds, 1499
        // ms to 1, and an error in task_complete replaces the duration even when its message is
        // empty.
        QStringList items;
    } cases[] = {
        {R"({"type":"user_message","message":"","local_images":["/i.png"]})", {"100 user '' images=1"}},
        {R"({"type":"user_message","message":" "})", {}},
        {R"({"type":"agent_message","message":" "})", {}},
        {R"({"type":"exec_command_end","command":["a","b"],"exit_code":0})", {"100 tool exec 'a b' done exit=0"}},
        {R"({"type":"exec_command_end","command":["sh","-c","x","y"]})", {"100 tool exec 'x' failed"}},
        {R"({"type":"exec_command_end","command":"make all","exit_code":"0","formatted_output":""})",
         {"100 tool exec 'make all' failed output=''"}},
        {R"({"type":"exec_command_end","command":["rg","x"],"exit_code":0,"parsed_cmd":[{"type":"read","path":"a"},{"type":"read","path":"b"}]})",
         {"100 tool exec 'rg x' done exit=0"}},
        {R"({"type":"patch_apply_end","call_id":"p","status":"declined","success":true})",
         {"p tool apply_patch '' rejected"}},
        {R"({"type":"patch_apply_end","success":false,"stdout":" ","stderr":"bad"})",
         {"100 tool apply_patch '' failed output='bad'"}},
        {R"({"type":"patch_apply_end","changes":{"dir/":{"type":"add","content":""}}})",
         {"100 tool apply_patch 'dir' done"}},
        {R"({"type":"mcp_tool_call_end"})", {"100 tool mcp____? '?' done"}},
        {R"({"type":"mcp_tool_call_end","invocation":{"server":"gh","tool":"list"},"result":{"Err":"down"}})",
         {"100 tool mcp__gh__list 'list' failed output='down'"}},
        {R"({"type":"mcp_tool_call_end","result":{"Ok":{"content":[{"type":"text","text":"a"},{},{"text":"b"}],"isError":true}}})",
         {"100 tool mcp____? '?' failed output='a\nb'"}},
        {R"({"type":"task_complete","duration_ms":1499})", {"100 notice worked 1"}},
        {R"({"type":"task_complete","error":{"message":""},"duration_ms":1499})", {"100 notice error ''"}},
        {R"({"type":"task_complete","duration_ms":"5"})", {}},
        {R"({"type":"error","message":" boom "})", {"100 notice error ' boom '"}},
        {R"({"type":"error"})", {}},
        {R"({"type":"token_count"})", {}},
        {R"({"message":"x"})", {}},
        {R"(7)", {}},
    };
    // Reads each payload as the sole row of a new transcript, so no case sees another's tools. The
    // payload is printed on failure to tell which case broke.
    for (const auto& c : cases) EXPECT_EQ(readEach({event(c.payload.c_str())}), c.items) << c.payload;
    // A known payload type doesn't count inside a row of another type, and a row that is a bare
    // string is passed over.
    EXPECT_EQ(read({R"({"type":"response_item","payload":{"type":"user_message","message":"x"}})", R"("text")"}),
              QStringList{});
}

// Rows with the same id update one tool in its first place, so c goes from running to done without
// a second entry. A tool still running when the turn ends is settled by how it ends: turn_aborted
// leaves r interrupted, while the next user message leaves s done. The task_complete after the
// abort has neither error nor duration and adds no notice.
TEST(CodexTranscript, ReplacesToolsAndEndsTurns) {
    EXPECT_EQ(readEach({
                  item(R"({"id":"c","type":"CommandExecution","command":"sleep 9","status":"in_progress"})"),
                  event(R"({"type":"exec_command_end","call_id":"c","command":"sleep 9","exit_code":0})"),
                  item(R"({"id":"r","type":"CommandExecution","command":"run"})"),
                  event(R"({"type":"turn_aborted"})"),
                  event(R"({"type":"task_complete"})"),
                  item(R"({"id":"s","type":"CommandExecution","command":"next"})"),
                  event(R"({"type":"user_message","message":"go"})"),
              }),
              (QStringList{"c tool exec 'sleep 9' done exit=0", "r tool exec 'run' interrupted",
                           "400 notice interrupted", "s tool exec 'next' done", "700 user 'go'"}));
}

TEST(CodexTranscript, RollsBackTurns) {
    const std::string first = event(R"({"type":"user_message","message":"one"})");
    const std::string second = event(R"({"type":"user_message","message":"two"})");
    const std::string tool = event(R"({"type":"exec_command_end","call_id":"t","command":"x","exit_code":0})");
    // Rolling back one turn drops the last user message and what followed it, here "two" and tool
    // t. The id must be forgotten along with the tool, so that a later row for t starts a new
    // item.
    EXPECT_EQ(readEach({first, second, tool, event(R"({"type":"thread_rolled_back","num_turns":1})"),
                        event(R"({"type":"exec_command_end","call_id":"t","command":"again","exit_code":1})")}),
              (QStringList{"100 user 'one'", "t tool exec 'again' failed exit=1"}));
    // Without num_turns one turn is taken back, which here empties the chat.
    EXPECT_EQ(readEach({first, tool, event(R"({"type":"thread_rolled_back"})")}), QStringList{});
    // Counts that don't fit leave the chat alone: zero, a negative, and 3 when there are just two
    // turns to drop.
    for (const char* turns : {"0", "-1", "3"})
        EXPECT_EQ(readEach({first, second,
                            event((std::string(R"({"type":"thread_rolled_back","num_turns":)") + turns + "}").c_str())})
                      .size(),
                  2)
            << turns;
}

// The two rows that tell of one compaction come next to each other, so the second is dropped. The
// message at 300 parts them from the row at 400, which therefore counts as a new compaction.
TEST(CodexTranscript, GivesOneNoticeForACompactionToldTwice) {
    EXPECT_EQ(
        read({R"({"type":"compacted"})", R"({"type":"event_msg","payload":{"type":"context_compacted"}})",
              R"({"type":"event_msg","payload":{"type":"agent_message","message":"m"}})", R"({"type":"compacted"})"}),
        (QStringList{"100 notice compacted", "300 assistant 'm'", "400 notice compacted"}));
}

// A stated status outranks the exit code: code 1 with completed is done, without a status it is
// failed, and a null code means still running. An MCP result with isError fails the call even
// while its status says in_progress. Unknown types become a tool named after the type, but an item
// with no type gives nothing.
TEST(CodexThreadItems, ReadsItemsOfEveryKind) {
    // Reasoning prefers its summary and falls back to raw content when the summary is empty,
    // skipping entries that aren't strings. Percent codes are decoded in file URLs but not in
    // plain paths, where %20 may be part of the name, and a stray percent sign stays. An agent is
    // named by the last part of its path, or "agent" if that is empty.
    const struct {
        const char* item;
        QStringList items;
    } cases[] = {
        {R"({"type":"UserMessage","content":[{"type":"image"},{"type":"local_image"},{}]})", {"100 user '' images=2"}},
        {R"({"id":"u","type":"UserMessage","content":[{"type":"text","text":" a"},{"type":"text"},{"type":"text","text":"b "}]})",
         {"u user 'a\n\nb'"}},
        {R"({"type":"UserMessage","content":"x"})", {}},
        {R"({"type":"AgentMessage","content":[{"text":"a"},{"text":"b"}]})", {"100 assistant 'a\nb'"}},
        {R"({"type":"Reasoning","summary_text":[],"raw_content":["a",5,"b"]})", {"100 thinking 'a\n\nb'"}},
        {R"({"type":"Reasoning","summary_text":["s"],"raw_content":["r"]})", {"100 thinking 's'"}},
        {R"({"type":"CommandExecution","command":"x","exit_code":1})", {"100 tool exec 'x' failed exit=1"}},
        {R"({"type":"CommandExecution","command":"x","exit_code":1,"status":"completed"})",
         {"100 tool exec 'x' done exit=1"}},
        {R"({"type":"CommandExecution","command":"x","exit_code":null})", {"100 tool exec 'x' running"}},
        {R"({"type":"FileChange","changes":[{"path":"a"}]})", {"100 tool apply_patch '' done"}},
        {R"({"type":"FileChange","changes":{"a/b.c":{"type":"add","content":"x"}},"status":"failed","stderr":"no"})",
         {"100 tool apply_patch 'b.c' failed output='no'"}},
        {R"({"type":"McpToolCall","server":"gh","tool":"issues","arguments":{"title":"Open issues"},"result":{"content":[{"text":"3"}]}})",
         {"100 tool mcp__gh__issues 'Open issues' done output='3'"}},
        {R"({"type":"McpToolCall","status":"in_progress","result":{"isError":true}})",
         {"100 tool mcp____? '?' failed"}},
        {R"({"type":"WebSearch","query":"qt"})", {"100 tool web_search 'qt' done"}},
        {R"({"type":"ImageView","path":"file:///tmp/my%20shot.png"})", {"100 tool view_image '/tmp/my shot.png' done"}},
        {R"({"type":"ImageView","path":"/tmp/my%20shot.png"})", {"100 tool view_image '/tmp/my%20shot.png' done"}},
        {R"({"type":"ImageView","path":"file:///tmp/100%.png"})", {"100 tool view_image '/tmp/100%.png' done"}},
        {R"({"type":"ContextCompaction"})", {"100 notice compacted"}},
        {R"({"id":"i","type":"SubAgentActivity","agent_path":"/root/explorer"})", {"i tool agent 'explorer' running"}},
        {R"({"type":"SubAgentActivity","agent_path":"/root/","kind":"interrupted"})",
         {"100 tool agent 'agent' interrupted"}},
        {R"({"type":"CollabAgentToolCall","tool":"wait"})", {}},
        {R"({"type":"CollabAgentToolCall","tool":"spawn_agent"})", {"100 tool spawn_agent 'spawn_agent' done"}},
        {R"({"type":"CollabAgentToolCall"})", {"100 tool agent 'agent' done"}},
        {R"({"type":"Unheard","status":"aborted"})", {"100 tool Unheard '' interrupted"}},
        {R"({"type":"Unheard"})", {"100 tool Unheard '' done"}},
        {R"({"id":"x"})", {}},
        {R"([1])", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(readEach({item(c.item)}), c.items) << c.item;
}

// Messages are never merged, even with equal id and text. Agent activity is matched by thread id
// instead of item id, so a, b and c become one tool called t. It keeps its first title, and the
// late progress row doesn't reopen it once completed.
TEST(CodexThreadItems, KeepsOneItemPerToolAndMessagesApart) {
    EXPECT_EQ(
        readEach({
            item(R"({"id":"m","type":"AgentMessage","content":[{"text":"same"}]})"),
            item(R"({"id":"m","type":"AgentMessage","content":[{"text":"same"}]})"),
            item(R"({"id":"a","type":"SubAgentActivity","agent_thread_id":"t","agent_path":"/root/first"})"),
            item(
                R"({"id":"b","type":"SubAgentActivity","agent_thread_id":"t","agent_path":"/root/second","kind":"completed"})"),
            item(R"({"id":"c","type":"SubAgentActivity","agent_thread_id":"t","kind":"progress"})"),
        }),
        (QStringList{"m assistant 'same'", "m assistant 'same'", "t tool agent 'first' done"}));
}

}  // namespace
