/*
 * Checks how rows of a Claude session become chat items: prompts, assistant text, tools and
 * notices. Rows are read in order, and a later row can change an earlier item, as when a result, a
 * new prompt or a task notification ends a tool that was running. Most tests give JSON rows to the
 * reader and compare one-line summaries; the tool tests look at single fields. Rows made by rowsOf
 * stand at 100, 200 and so on, and these numbers return in the ids of items. Rows of an unexpected
 * shape must give no item and must not stop the reading.
 */
#include "TolvaCore/tests/ChatTestSupport.h"

#include "TolvaCore/Chat/ClaudeTranscript.h"

#include <gtest/gtest.h>

namespace {

QStringList read(const std::vector<TranscriptRow>& rows, bool isSubagent = false) {
    return summaries(ClaudeTranscript::items(rows, isSubagent));
}

// Reads all the rows and returns the tool as it is after the last of them, so a test can pass a
// call together with its result. If the id is not found the test is marked as failed, but an empty
// tool is returned and the caller goes on.
ChatTool toolOf(std::initializer_list<const char*> lines, const QString& id) {
    for (const ChatItem& item : ClaudeTranscript::items(rowsOf(lines), false))
        if (item.id == id && item.tool()) return *item.tool();
    ADD_FAILURE() << "no tool " << id.toStdString();
    return {};
}

// An item that stands for a whole row has the row's position as its id. Blocks of an assistant row
// add their index, as in ".0" and ".1", and a tool uses the id of its call, by which its result
// finds it later. The side conversation at rows[3] is left out of the main chat.
TEST(ClaudeTranscript, ReadsASessionIntoItems) {
    const std::vector<TranscriptRow> rows = fixtureRows(QStringLiteral("claude-session.jsonl"));
    const QString assistant = QString::number(rows[1].at);
    const QStringList expected{
        QStringLiteral("0 user 'List the files'"),
        assistant + QStringLiteral(".0 thinking 'Look first.'"),
        assistant + QStringLiteral(".1 assistant 'Sure.'"),
        QStringLiteral("toolu_1 tool Bash 'ls' done output='a\nb'"),
        QStringLiteral("toolu_2 tool Read '/a/b.txt' interrupted"),
        QString::number(rows[4].at) + QStringLiteral(" notice interrupted"),
        QString::number(rows[5].at) + QStringLiteral(" notice worked 2"),
        QString::number(rows[6].at) + QStringLiteral(" notice compacted"),
        QString::number(rows[7].at) + QStringLiteral(" notice compacted"),
    };
    const std::vector<ChatItem> items = ClaudeTranscript::items(rows, false);
    EXPECT_EQ(summaries(items), expected);
    // A result changes its tool in place: the call's date stays.
    EXPECT_EQ(items[3].dateWritten, ChatItem::date(QStringLiteral("2026-03-01T12:00:01.000Z")));
    EXPECT_EQ(items[3].tool()->detail, QStringLiteral("List files"));
    // The same rows give the same items, ids included.
    EXPECT_EQ(ClaudeTranscript::items(rows, false), items);
    // A sub-agent's own transcript shows its side conversation.
    EXPECT_TRUE(read(rows, true).contains(QString::number(rows[3].at) + QStringLiteral(" user 'side talk'")));
}

// Content given as a string makes an item even when it is empty, but a list with nothing except
// blank text makes none. An image is enough to keep such a row, with its text trimmed to nothing.
// Meta rows and compact summaries are not things the user typed and are skipped.
TEST(ClaudeTranscript, ReadsUserTexts) {
    // Tagged content is told apart by its tags. A command shows its name and trimmed arguments,
    // except /clear, which leaves no item. Command output loses its colour codes and is dropped if
    // blank. Text that is one whole element is hidden, while "<b>bold</b> then more" is an
    // ordinary prompt because words follow the element. Shell output with no command before it has
    // nowhere to go and is dropped.
    const struct {
        const char* row;
        QStringList items;
    } cases[] = {
        {R"({"type":"user","message":{"content":""}})", {"100 user ''"}},
        {R"({"type":"user","message":{"content":[{"type":"text","text":"  "}]}})", {}},
        {R"({"type":"user","message":{"content":[{"type":"text","text":" "},{"type":"image","source":{"type":"url"}}]}})",
         {"100 user '' images=1"}},
        {R"({"type":"user","isMeta":true,"message":{"content":"meta"}})", {}},
        {R"({"type":"user","isCompactSummary":true,"message":{"content":"summary"}})", {}},
        {R"({"type":"user","message":{"content":"<command-name>/model</command-name><command-args> opus </command-args>"}})",
         {"100 user '' command='/model opus'"}},
        {R"({"type":"user","message":{"content":"<command-name>/cost</command-name>"}})",
         {"100 user '' command='/cost'"}},
        {R"({"type":"user","message":{"content":"<command-name> /clear </command-name>"}})", {}},
        {R"({"type":"user","message":{"content":"<local-command-stdout>\u001b[1mSet\u001b[0m model </local-command-stdout>"}})",
         {"100 notice commandOutput 'Set model'"}},
        {R"({"type":"user","message":{"content":"<local-command-stdout> </local-command-stdout>"}})", {}},
        {R"({"type":"user","message":{"content":"\n<system-reminder>x</system-reminder>\n"}})", {}},
        {R"({"type":"user","message":{"content":"<b>bold</b> then more"}})", {"100 user '<b>bold</b> then more'"}},
        {R"({"type":"user","message":{"content":"<task-notification><summary> Build done </summary></task-notification>"}})",
         {"100 notice info 'Build done'"}},
        {R"({"type":"user","message":{"content":"<task-notification><tool-use-id>nobody</tool-use-id><summary> </summary></task-notification>"}})",
         {}},
        {R"({"type":"user","message":{"content":"<bash-stdout>orphan</bash-stdout>"}})", {}},
        {R"({"type":"user","message":5})", {}},
        {R"({"type":"user"})", {}},
        {R"([1,2])", {}},
        {R"({"type":"mystery","message":{"content":"x"}})", {}},
    };
    // The last rows of the table have a number for a message, no message, an array for a row and
    // an unknown type. Each is read as nothing, since one odd row must not cost the rest of the
    // chat.
    for (const auto& c : cases) EXPECT_EQ(read(rowsOf({c.row})), c.items) << c.row;
}

// The index in an id counts all blocks, whatever becomes of them. In the first row the tool has
// index 1, so the text after it is 100.2; in the third the number 5 takes index 0 and the handback
// gets 100.1. Skipping a block without counting it would shift the ids of those behind it.
TEST(ClaudeTranscript, ReadsAssistantRecords) {
    // A call without an id takes the position and index instead. A handback tool is shown as
    // assistant text and not as a tool. The fixed reply "No response requested." is dropped after
    // trimming. An API error makes one notice for the row, even with no text to show, and joins
    // its texts with line breaks.
    const struct {
        const char* row;
        QStringList items;
    } cases[] = {
        {R"({"type":"assistant","message":{"content":[{"type":"text","text":"a"},{"type":"tool_use","id":"t","name":"Glob","input":{"pattern":"*.h"}},{"type":"text","text":"b"}]}})",
         {"100.0 assistant 'a'", "t tool Glob '*.h' running", "100.2 assistant 'b'"}},
        {R"({"type":"assistant","message":{"content":[{"type":"text","text":" No response requested. "},{"type":"thinking","thinking":" "}]}})",
         {}},
        {R"({"type":"assistant","message":{"content":[5,{"type":"tool_use","name":"SubagentHandback","input":{"message":" back "}}]}})",
         {"100.1 assistant 'back'"}},
        {R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Read","input":{}}]}})",
         {"100.0 tool Read '' running"}},
        {R"({"type":"assistant","isApiErrorMessage":true,"message":{"content":[{"type":"text","text":"API Error: 529"},{"text":"Overloaded"}]}})",
         {"100 notice error 'API Error: 529\nOverloaded'"}},
        {R"({"type":"assistant","isApiErrorMessage":true,"message":{"content":[]}})", {"100 notice error ''"}},
    };
    for (const auto& c : cases) EXPECT_EQ(read(rowsOf({c.row})), c.items) << c.row;
}

// Durations are rounded to whole seconds, so 1500 ms is shown as 2, and one too large for the
// number type gives no notice. Known subtypes have rules of their own: a stop hook summary is
// hidden even at level error. A row with another subtype, or none, is shown at level error and
// hidden at level warning.
TEST(ClaudeTranscript, ReadsSystemAndAttachmentRecords) {
    // A queued command is read much like a prompt, with images counted, whole elements hidden and
    // task notifications turned into notices, but its item is marked as queued. Attachments of
    // other types are ignored.
    const struct {
        const char* row;
        QStringList items;
    } cases[] = {
        {R"({"type":"system","subtype":"turn_duration","durationMs":1500})", {"100 notice worked 2"}},
        {R"({"type":"system","subtype":"turn_duration","durationMs":1e300})", {}},
        {R"({"type":"system","subtype":"turn_duration"})", {}},
        {R"({"type":"system","subtype":"away_summary","content":" Did things "})", {"100 notice recap 'Did things'"}},
        {R"({"type":"system","subtype":"away_summary","content":" "})", {}},
        {R"({"type":"system","subtype":"local_command","content":"<local-command-stdout>ok</local-command-stdout>"})",
         {"100 notice commandOutput 'ok'"}},
        {R"({"type":"system","subtype":"informational","content":"hi"})", {"100 notice info 'hi'"}},
        {R"({"type":"system","subtype":"scheduled_task_fire","content":"tick"})", {"100 notice info 'tick'"}},
        {R"({"type":"system","subtype":"stop_hook_summary","level":"error","content":"x"})", {}},
        {R"({"type":"system","subtype":"other","level":"error","content":"broke"})", {"100 notice error 'broke'"}},
        {R"({"type":"system","level":"error","content":"broke"})", {"100 notice error 'broke'"}},
        {R"({"type":"system","level":"warning","content":"meh"})", {}},
        {R"({"type":"attachment","attachment":{"type":"queued_command","prompt":" later "}})",
         {"100 user 'later' queued"}},
        {R"({"type":"attachment","attachment":{"type":"queued_command","prompt":[{"type":"text","text":"look"},{"type":"image"}]}})",
         {"100 user 'look' images=1 queued"}},
        {R"({"type":"attachment","attachment":{"type":"queued_command","prompt":""}})", {"100 user '' queued"}},
        {R"({"type":"attachment","attachment":{"type":"queued_command","prompt":"<x>y</x>"}})", {}},
        {R"({"type":"attachment","attachment":{"type":"queued_command","prompt":"<task-notification><summary>s</summary></task-notification>"}})",
         {"100 notice info 's'"}},
        {R"({"type":"attachment","attachment":{"type":"file","prompt":"x"}})", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(read(rowsOf({c.row})), c.items) << c.row;
}

// Follows three tools past a new prompt. Tool a has its result and stays done. Tool b never got
// one, so it is interrupted when the conversation moves on. The result of bg says just that a
// background task was started, so the prompt must not end it; the notification in the last row
// does, and puts "built" in place of the earlier output. That row adds no item of its own because
// it found its tool.
TEST(ClaudeTranscript, InterruptsOnlyToolsStillWaiting) {
    const QStringList items = read(rowsOf({
        R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"a","name":"Bash","input":{"command":"x"}},{"type":"tool_use","id":"b","name":"Bash","input":{"command":"y"}},{"type":"tool_use","id":"bg","name":"Bash","input":{"command":"z"}}]}})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"a","content":"ok"}]}})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"bg","content":"started"}]},"toolUseResult":{"backgroundTaskId":"k"}})",
        R"({"type":"attachment","attachment":{"type":"queued_command","prompt":"queued"}})",
        R"({"type":"user","message":{"content":"next"}})",
        R"({"type":"user","message":{"content":"<task-notification><tool-use-id>bg</tool-use-id><status>completed</status><result> built </result></task-notification>"}})",
    }));
    EXPECT_EQ(items,
              (QStringList{"a tool Bash 'x' done output='ok'", "b tool Bash 'y' interrupted",
                           "bg tool Bash 'z' done output='built'", "400 user 'queued' queued", "500 user 'next'"}));
}

// Output belongs to the command right before it: the first output goes to "ls", and "make" stays
// running for want of any.
TEST(ClaudeTranscript, PairsShellOutputWithTheLastCommand) {
    // Whether a command failed goes by its stderr as written, before colour codes are removed. In
    // the last pair stderr holds nothing but such a code, so the status is failed although the
    // output shown is just "out". An empty stderr, as for "ls", means done.
    EXPECT_EQ(
        read(rowsOf({
            R"({"type":"user","message":{"content":"<bash-input>make</bash-input>"}})",
            R"({"type":"user","message":{"content":"<bash-input> ls </bash-input>"}})",
            R"({"type":"user","message":{"content":"<bash-stdout>a\u001b[0m</bash-stdout><bash-stderr></bash-stderr>"}})",
            R"({"type":"user","message":{"content":"<bash-input>false</bash-input>"}})",
            R"({"type":"user","message":{"content":"<bash-stdout>out</bash-stdout><bash-stderr>\u001b[31m</bash-stderr>"}})",
        })),
        (QStringList{"100 tool ! 'make' running", "200 tool ! 'ls' done output='a'",
                     "400 tool ! 'false' failed output='out'"}));
}

// The same output can arrive in a user row or in a system row, and both ways must apply the cap.
TEST(ClaudeTranscript, CommandOutputIsCappedLikeToolOutput) {
    const QString huge(30000, u'x');
    for (
        const QString& line :
        {QStringLiteral(R"({"type":"user","message":{"content":"<local-command-stdout>%1</local-command-stdout>"}})"),
         QStringLiteral(
             R"({"type":"system","subtype":"local_command","content":"<local-command-stdout>%1</local-command-stdout>"})")}) {
        // The UTF-8 bytes are a temporary that lives until the end of this statement. Taking
        // constData() into a variable beforehand would leave a pointer to freed memory.
        const std::vector<ChatItem> items =
            ClaudeTranscript::items(rowsOf({line.arg(huge).toUtf8().constData()}), false);
        ASSERT_EQ(items.size(), 1u);
        const auto* notice = std::get_if<ChatNotice>(&items[0].kind);
        // get_if gives null when the item is of another kind, so the test must stop here before
        // the pointer is used.
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text, ClaudeTranscript::truncatedOutput(huge));
    }
}

// A reference to an image is the row's position and a number counted through the whole row, nested
// results included. Base64 images are counted and those given by a URL are not: the prompt's own
// image is 0, and the two in the result are 1 and 2 with the URL between them passed over. The
// prompt itself counts both of its images, whichever way they are given.
TEST(ClaudeTranscript, NumbersImagesOfARow) {
    const std::vector<ChatItem> items = ClaudeTranscript::items(
        rowsOf({
            R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t","name":"Read","input":{"file_path":"p.png"}}]}})",
            R"({"type":"user","message":{"content":[{"type":"image","source":{"type":"base64"}},{"type":"tool_result","tool_use_id":"t","content":[{"type":"image","source":{"type":"base64"}},{"type":"image","source":{"type":"url"}},{"type":"image","source":{"type":"base64"}}]},{"type":"image","source":{"type":"url"}}]}})",
        }),
        false);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].tool()->images, (std::vector<ChatImageRef>{{"200", 1}, {"200", 2}}));
    EXPECT_EQ(summary(items[1]), QStringLiteral("200 user '' images=2"));
}

TEST(ClaudeTranscript, ListsPromptsStillQueued) {
    EXPECT_EQ(ClaudeTranscript::queued(fixtureRows(QStringLiteral("claude-queue.jsonl"))),
              (QStringList{"second", "twice"}));
    // The dequeue takes the oldest prompt, "a". The user row holds the text "b" next to a tool
    // result, so it is not seen as the queued prompt being sent, and "b" stays. An unknown
    // operation changes nothing.
    EXPECT_EQ(
        ClaudeTranscript::queued(rowsOf({
            R"({"type":"queue-operation","operation":"enqueue","content":"a"})",
            R"({"type":"queue-operation","operation":"enqueue","content":"b"})",
            R"({"type":"queue-operation","operation":"dequeue"})",
            R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"x","content":"b"},{"type":"text","text":"b"}]}})",
            R"({"type":"queue-operation","operation":"shuffle"})",
        })),
        QStringList{"b"});
    EXPECT_TRUE(ClaudeTranscript::queued(rowsOf({R"({"type":"queue-operation","operation":"enqueue","content":"a"})",
                                                 R"({"type":"queue-operation","operation":"popAll"})"}))
                    .isEmpty());
}

// Each known tool has its own input key for the subject. Grep's detail is the path, or the glob if
// there is no path. A plan shows its first line that is not blank. An MCP name is split at the
// first "__" after the server, so "list__all" stays whole; with no such split the full name is the
// subject.
TEST(ClaudeTools, MakesToolsFromTheirCalls) {
    // For an unknown tool the subject is the first non-empty string among certain preferred keys,
    // and after those in the order of the keys. So "skill" is chosen before "description", and
    // "beta" before "zeta", with the number under "alpha" passed over. With no string to use, the
    // subject stays empty.
    const struct {
        const char* input;
        const char* name;
        ChatTool::Kind kind;
        const char* subject;
        std::optional<QString> detail;
    } cases[] = {
        {R"({"bash_id":"b1"})", "BashOutput", ChatTool::Kind::command, "b1", std::nullopt},
        {R"({"shell_id":"s1"})", "KillShell", ChatTool::Kind::command, "s1", std::nullopt},
        {R"({})", "BashOutput", ChatTool::Kind::command, "BashOutput", std::nullopt},
        {R"({"notebook_path":"n.ipynb"})", "NotebookEdit", ChatTool::Kind::edit, "n.ipynb", std::nullopt},
        {R"({"pattern":"foo","glob":"*.c"})", "Grep", ChatTool::Kind::search, "foo", QStringLiteral("*.c")},
        {R"({"pattern":"foo","path":"src","glob":"*.c"})", "Grep", ChatTool::Kind::search, "foo",
         QStringLiteral("src")},
        {R"({"pattern":"*.c","glob":"x"})", "Glob", ChatTool::Kind::findFiles, "*.c", std::nullopt},
        {R"({"url":"https://x"})", "WebFetch", ChatTool::Kind::fetch, "https://x", std::nullopt},
        {R"({"query":"q"})", "WebSearch", ChatTool::Kind::webSearch, "q", std::nullopt},
        {R"({"description":"d","subagent_type":"explore"})", "Agent", ChatTool::Kind::task, "d",
         QStringLiteral("explore")},
        {R"({"plan":"\n\nStep one\nStep two"})", "ExitPlanMode", ChatTool::Kind::plan, "Step one", std::nullopt},
        {R"({})", "mcp__github", ChatTool::Kind::mcp, "mcp__github", QStringLiteral("github")},
        {R"({})", "mcp__github__list__all", ChatTool::Kind::mcp, "list__all", QStringLiteral("github")},
        {R"({"zeta":"z","alpha":5,"beta":"b"})", "Custom", ChatTool::Kind::other, "b", std::nullopt},
        {R"({"path":"","skill":"pdf","description":"d"})", "Skill", ChatTool::Kind::other, "pdf", std::nullopt},
        {R"({"n":1})", "Custom", ChatTool::Kind::other, "", std::nullopt},
        {R"("text")", "Custom", ChatTool::Kind::other, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const JSON block = JSON::object({{"type", "tool_use"},
                                         {"id", "i"},
                                         {"name", c.name},
                                         {"input", JSON::decode(QByteArrayView(c.input)).value()}});
        const ChatTool tool = ClaudeTranscript::makeTool(block, QStringLiteral("fallback"));
        EXPECT_EQ(tool.kind, c.kind) << c.name << c.input;
        EXPECT_EQ(tool.subject, QString::fromUtf8(c.subject)) << c.name << c.input;
        EXPECT_EQ(tool.detail, c.detail) << c.name << c.input;
        // A call alone says nothing about its outcome, so a new tool is running until a result or
        // a later row changes it.
        EXPECT_EQ(tool.status, ChatTool::Status::running);
    }
    // A block with neither id nor name still makes a tool: the id is the fallback given by the
    // caller and the name is "?".
    const ChatTool unnamed = ClaudeTranscript::makeTool(JSON::object({{"type", "tool_use"}}), QStringLiteral("100.3"));
    EXPECT_EQ(unnamed.id, QStringLiteral("100.3"));
    EXPECT_EQ(unnamed.name, QStringLiteral("?"));
    EXPECT_EQ(unnamed.kind, ChatTool::Kind::other);
}

TEST(ClaudeTools, FillsTodosQuestionsAndEdits) {
    // The subject is the entry in progress, not the first. An entry that is not an object is kept
    // as an empty pending one, so the list has as many entries as the input, and a missing status
    // means pending.
    const ChatTool todo = toolOf(
        {R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t","name":"TodoWrite","input":{"todos":[{"content":"a","status":"completed"},{"content":"b","status":"in_progress"},7,{"content":"c"}]}}]}})"},
        QStringLiteral("t"));
    EXPECT_EQ(todo.subject, QStringLiteral("b"));
    EXPECT_EQ(todo.todos, (std::vector<ChatTodo>{{"a", ChatTodo::Status::completed},
                                                 {"b", ChatTodo::Status::inProgress},
                                                 {"", ChatTodo::Status::pending},
                                                 {"c", ChatTodo::Status::pending}}));

    // The subject is the first question; the body holds all of them, with a blank line between. An
    // option without a label is left out.
    const ChatTool question = toolOf(
        {R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"q","name":"AskUserQuestion","input":{"questions":[{"question":"Which?","options":[{"label":"A"},{"x":1},{"label":"B"}]},{"question":"Sure?"}]}}]}})"},
        QStringLiteral("q"));
    EXPECT_EQ(question.subject, QStringLiteral("Which?"));
    EXPECT_EQ(question.body, QStringLiteral("Which?\n- A\n- B\n\nSure?"));

    // Missing old and new strings are read as empty, and an empty string is one empty line here.
    // That is why an edit with no text counts as 1 added and 1 removed.
    const ChatTool empty = toolOf(
        {R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"e","name":"Edit","input":{"file_path":"f"}}]}})"},
        QStringLiteral("e"));
    ASSERT_EQ(empty.changes.size(), 1u);
    EXPECT_EQ(empty.changes[0].diff, QStringLiteral("@@ -1 +1 @@\n-\n+"));
    EXPECT_EQ(empty.lineCounts(), std::make_pair(qint64(1), qint64(1)));

    // All edits of one call go into one change, each with its own hunk. The numbers in these
    // headers are counts of lines, as the place in the file is not known from the call. "y\n"
    // counts as 2 lines, the second one empty, unlike in created(), where a final newline adds
    // none.
    const ChatTool multi = toolOf(
        {R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"m","name":"MultiEdit","input":{"file_path":"f","edits":[{"old_string":"a\nb","new_string":"c"},{"old_string":"x","new_string":"y\n"}]}}]}})"},
        QStringLiteral("m"));
    ASSERT_EQ(multi.changes.size(), 1u);
    EXPECT_EQ(multi.changes[0].diff, QStringLiteral("@@ -2 +1 @@\n-a\n-b\n+c\n@@ -1 +2 @@\n-x\n+y\n+"));
    // Without a list of edits there is nothing to show, so no change is made, not even an empty
    // one.
    EXPECT_TRUE(
        toolOf(
            {R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"m","name":"MultiEdit","input":{"file_path":"f"}}]}})"},
            QStringLiteral("m"))
            .changes.empty());
}

// The error flag is looked at first. With it, the wording decides between rejected, interrupted
// and failed, without regard to case; without it the tool is done, even if its text reads "Error:
// rejected". A failed result with no content leaves the output unset, which is different from
// empty. Texts of a list are joined by line breaks and images among them are skipped.
TEST(ClaudeTools, AppliesResults) {
    const char* call =
        R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t","name":"%1","input":{"file_path":"f.txt","content":""}}]}})";
    const struct {
        const char* tool;
        const char* result;
        ChatTool::Status status;
        std::optional<QString> output;
    } cases[] = {
        {"Bash",
         R"({"type":"tool_result","tool_use_id":"t","is_error":true,"content":"The user DOESN'T WANT TO PROCEED"})",
         ChatTool::Status::rejected, QStringLiteral("The user DOESN'T WANT TO PROCEED")},
        {"Bash",
         R"({"type":"tool_result","tool_use_id":"t","is_error":true,"content":"Permission Denied by the Claude Code auto mode classifier"})",
         ChatTool::Status::rejected, QStringLiteral("Permission Denied by the Claude Code auto mode classifier")},
        {"Bash",
         R"({"type":"tool_result","tool_use_id":"t","is_error":true,"content":"[Request interrupted by user]"})",
         ChatTool::Status::interrupted, QStringLiteral("[Request interrupted by user]")},
        {"Bash",
         R"({"type":"tool_result","tool_use_id":"t","is_error":true,"content":[{"type":"text","text":"exit 1"}]})",
         ChatTool::Status::failed, QStringLiteral("exit 1")},
        {"Bash", R"({"type":"tool_result","tool_use_id":"t","is_error":true})", ChatTool::Status::failed, std::nullopt},
        {"Read", R"({"type":"tool_result","tool_use_id":"t","content":"Error: rejected"})", ChatTool::Status::done,
         QStringLiteral("Error: rejected")},
        {"Read",
         R"({"type":"tool_result","tool_use_id":"t","content":[{"type":"text","text":"a"},{"type":"image"},{"type":"text","text":"b"}]})",
         ChatTool::Status::done, QStringLiteral("a\nb")},
    };
    for (const auto& c : cases) {
        // arg() puts the tool's name in place of %1, so one call serves all the rows of the table.
        const QByteArray assistant = QString::fromUtf8(call).arg(QString::fromUtf8(c.tool)).toUtf8();
        const QByteArray user = QByteArray(R"({"type":"user","message":{"content":[)") + c.result + "]}}";
        const ChatTool tool = toolOf({assistant.constData(), user.constData()}, QStringLiteral("t"));
        EXPECT_EQ(tool.status, c.status) << c.result;
        EXPECT_EQ(tool.output, c.output) << c.result;
    }
}

// The toolUseResult next to the message tells more than the text of the result, and where it has a
// usable value that value replaces what was taken from the call or from the text.
TEST(ClaudeTools, AppliesStructuredResults) {
    const char* write =
        R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"w","name":"Write","input":{"file_path":"f.txt","content":""}}]}})";
    // Before any result, the call's own content is shown as a new file, even if it is empty.
    EXPECT_EQ(toolOf({write}, QStringLiteral("w")).changes,
              std::vector<ChatFileChange>{ChatFileChange::created(QStringLiteral("f.txt"), QString())});
    // The patch turns the assumed new file into an update and brings its own path. The hunk
    // headers repeat the numbers of the patch and are not counted from the lines, with 0 for a
    // number that is missing or not a number. The 7 among the lines is dropped.
    const ChatTool patched = toolOf(
        {write,
         R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"w","content":"ok"}]},"toolUseResult":{"filePath":"/abs/f.txt","structuredPatch":[{"oldStart":1,"oldLines":1,"newStart":1,"newLines":2,"lines":["-a","+b",7,"+c"]},{"oldStart":"x","lines":[]}]}})"},
        QStringLiteral("w"));
    EXPECT_EQ(patched.changes, std::vector<ChatFileChange>{
                                   ChatFileChange(QStringLiteral("/abs/f.txt"), ChatFileChange::Kind::update,
                                                  QStringLiteral("@@ -1,1 +1,2 @@\n-a\n+b\n+c\n@@ -0,0 +0,0 @@"))});
    // A result of type "create" keeps the change a new file but takes its content, "x\n", over the
    // empty one of the call. It names no path, so the path of the call stays.
    const ChatTool created = toolOf(
        {write,
         R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"w","content":"ok"}]},"toolUseResult":{"type":"create","content":"x\n"}})"},
        QStringLiteral("w"));
    EXPECT_EQ(created.changes,
              std::vector<ChatFileChange>{ChatFileChange::created(QStringLiteral("f.txt"), QStringLiteral("x\n"))});

    // The prompt is known from the call, but the agent's id arrives with the result, so a task
    // that is still running has none to show.
    const ChatTool task = toolOf(
        {R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"k","name":"Task","input":{"description":"d","prompt":"do it"}}]}})",
         R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"k","content":"done"}]},"toolUseResult":{"agentId":"a1"}})"},
        QStringLiteral("k"));
    EXPECT_EQ(task.body, QStringLiteral("do it"));
    EXPECT_EQ(task.agentID, QStringLiteral("a1"));

    const char* bash =
        R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"b","name":"Bash","input":{"command":"x"}}]}})";
    // Once stdout and stderr are given they stand in for the text of the result. Both are blank
    // here, so there is no output at all and the "text" of the message is not used.
    const ChatTool blank = toolOf(
        {bash,
         R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"b","content":"text"}]},"toolUseResult":{"stdout":" ","stderr":"\n"}})"},
        QStringLiteral("b"));
    EXPECT_EQ(blank.output, std::nullopt);
    // Both streams are shown, stdout first, with a line break between. The interrupted flag
    // decides the status although the result is not marked as an error.
    const ChatTool cut = toolOf(
        {bash,
         R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"b","content":"text"}]},"toolUseResult":{"stdout":"out","stderr":"err","interrupted":true}})"},
        QStringLiteral("b"));
    EXPECT_EQ(cut.output, QStringLiteral("out\nerr"));
    EXPECT_EQ(cut.status, ChatTool::Status::interrupted);
}

// The output is the trimmed result, or the summary if the result is missing or blank, or else what
// the tool had before. "failed" means failed, "killed" and "canceled" mean interrupted, and any
// other word or no status at all means done, so that a notified task does not stay running.
TEST(ClaudeTools, EndsBackgroundTasksByTheirNotification) {
    ChatTool tool;
    tool.output = QStringLiteral("before");
    const struct {
        const char* text;
        ChatTool::Status status;
        std::optional<QString> output;
    } cases[] = {
        {"<status> failed </status><result>boom</result>", ChatTool::Status::failed, QStringLiteral("boom")},
        {"<status>killed</status>", ChatTool::Status::interrupted, QStringLiteral("before")},
        {"<status>canceled</status><summary> gone </summary>", ChatTool::Status::interrupted, QStringLiteral("gone")},
        {"<status>finished</status><result> </result><summary>s</summary>", ChatTool::Status::done,
         QStringLiteral("s")},
        {"", ChatTool::Status::done, QStringLiteral("before")},
    };
    for (const auto& c : cases) {
        // The changed tool is returned and the one passed in stays as it was, so each row of the
        // table starts again from the output "before".
        const ChatTool ended = ClaudeTranscript::applyNotification(QString::fromUtf8(c.text), tool);
        EXPECT_EQ(ended.status, c.status) << c.text;
        EXPECT_EQ(ended.output, c.output) << c.text;
    }
}

}  // namespace
