/*
 * Checks the words and symbols a tool call is shown with: its line in a group, whether it can be
 * opened, the summary of a whole group, the preview of a thought, and durations. The functions
 * under test take tools or plain values and keep nothing between calls, so each case stands alone.
 * Tools come from the shared samples; with() adds a detail and editOf() a file change to them.
 */
#include "TolvaUI/Chat/ChatToolPresentation.h"
#include "TolvaUI/tests/ChatItemSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace ChatItemSamples;
using Kind = ChatTool::Kind;
using Status = ChatTool::Status;
namespace Present = ChatToolPresentation;

// The tool is taken by value, so the sample passed in stays as it was and only the copy gets the
// detail.
ChatTool with(ChatTool tool, std::optional<QString> detail) {
    tool.detail = std::move(detail);
    return tool;
}

TEST(ChatToolPresentation, LinesByKind) {
    struct Case {
        ChatTool tool;
        QString verb;
        QString symbol;
        QString subject;
        std::optional<QString> mono;
        Qt::TextElideMode truncation;
    };
    ChatTool mcp = tool(Kind::mcp, "query");
    // An MCP call has no fixed verb; the tool's own name takes its place.
    mcp.name = "linear.search";
    // Where the text goes depends on the kind. A command's first line that isn't blank, trimmed,
    // is the mono text, and its detail, if any, is the subject. A search has it the other way
    // round: the pattern is the subject and the detail is mono. A task shows its detail instead of
    // its subject. For files, a path from the root or from ~ is cut to its last part ("/tmp/out/"
    // gives "out"), while a relative one stays whole.
    const Case cases[] = {
        {with(tool(Kind::command, "  make -j4  \nmake test"), "Build it"), "Ran", "terminal", "Build it", "make -j4",
         Qt::ElideRight},
        {tool(Kind::command, "\n\n\tls -la\n"), "Ran", "terminal", "", "ls -la", Qt::ElideRight},
        {with(tool(Kind::userShell, "git status"), ""), "Shell", "chevron.right.square", "", "git status",
         Qt::ElideRight},
        {tool(Kind::read, " /Users/me/src/main.cpp \n"), "Read", "doc.text", "main.cpp", std::nullopt, Qt::ElideMiddle},
        {tool(Kind::edit, "~/notes/todo.md"), "Edited", "pencil", "todo.md", std::nullopt, Qt::ElideMiddle},
        {tool(Kind::write, "src/new file.txt"), "Wrote", "doc.badge.plus", "src/new file.txt", std::nullopt,
         Qt::ElideMiddle},
        {tool(Kind::write, "/tmp/out/"), "Wrote", "doc.badge.plus", "out", std::nullopt, Qt::ElideMiddle},
        {with(tool(Kind::search, "\nTODO\nmore"), "*.cpp"), "Searched", "magnifyingglass", "TODO", "*.cpp",
         Qt::ElideRight},
        {tool(Kind::findFiles, "**/*.h"), "Found Files", "folder", "**/*.h", std::nullopt, Qt::ElideRight},
        {tool(Kind::fetch, "https://example.com"), "Fetched", "globe", "https://example.com", std::nullopt,
         Qt::ElideRight},
        {tool(Kind::webSearch, "qt layouts"), "Searched the Web", "magnifyingglass.circle", "qt layouts", std::nullopt,
         Qt::ElideRight},
        {with(tool(Kind::task, "Look around\nthoroughly"), "Explore"), "Agent", "person.2", "Explore", std::nullopt,
         Qt::ElideRight},
        {tool(Kind::task, "Look around\nthoroughly"), "Agent", "person.2", "Look around", std::nullopt, Qt::ElideRight},
        {tool(Kind::todo, "three items"), "To-dos", "checklist", "", std::nullopt, Qt::ElideRight},
        {tool(Kind::question, "Which one?"), "Asked", "questionmark.bubble", "Which one?", std::nullopt,
         Qt::ElideRight},
        {tool(Kind::plan, "Plan:\n1. a"), "Plan", "list.bullet.clipboard", "Plan:", std::nullopt, Qt::ElideRight},
        {mcp, "linear.search", "puzzlepiece.extension", "query", std::nullopt, Qt::ElideRight},
        {tool(Kind::other, ""), "Tool", "wrench.and.screwdriver", "", std::nullopt, Qt::ElideRight},
    };
    for (const auto& [tool, verb, symbol, subject, mono, truncation] : cases) {
        // Names the failing case by its subject, since the cases have no names of their own.
        SCOPED_TRACE(tool.subject.toStdString());
        EXPECT_EQ(Present::verb(tool), verb);
        EXPECT_EQ(Present::symbolName(tool.kind), symbol);
        EXPECT_EQ(Present::stepSubject(tool), subject);
        EXPECT_EQ(Present::stepMono(tool), mono);
        EXPECT_EQ(Present::truncation(tool.kind), truncation);
    }
}

TEST(ChatToolPresentation, DetailsExistForOutputChangesTodosImagesBodyManyLinesOrATask) {
    // A command of one line with nothing else set has no details, so each change below shows by
    // itself whether it is enough.
    const ChatTool bare = tool(Kind::command, "ls");
    // Each call changes a fresh copy of bare, so the changes do not add up from one check to the
    // next.
    auto changed = [&](auto change) {
        ChatTool tool = bare;
        change(tool);
        return tool;
    };
    EXPECT_FALSE(Present::hasDetails(bare));
    // An exit code alone opens nothing, and neither does an output or body that is present but
    // empty.
    EXPECT_FALSE(Present::hasDetails(changed([](ChatTool& t) { t.exitCode = 2; })));
    EXPECT_FALSE(Present::hasDetails(changed([](ChatTool& t) { t.output = ""; })));
    EXPECT_FALSE(Present::hasDetails(changed([](ChatTool& t) { t.body = ""; })));
    EXPECT_TRUE(Present::hasDetails(changed([](ChatTool& t) { t.output = "x"; })));
    EXPECT_TRUE(Present::hasDetails(
        changed([](ChatTool& t) { t.changes.push_back({"a", ChatFileChange::Kind::update, ""}); })));
    EXPECT_TRUE(Present::hasDetails(changed([](ChatTool& t) { t.todos.push_back({"a", ChatTodo::Status::pending}); })));
    EXPECT_TRUE(Present::hasDetails(changed([](ChatTool& t) { t.images.push_back({"1", 0}); })));
    EXPECT_TRUE(Present::hasDetails(changed([](ChatTool& t) { t.body = "# plan"; })));
    // The line shows only the first line of a command, so a second one is reason enough for
    // details.
    EXPECT_TRUE(Present::hasDetails(changed([](ChatTool& t) { t.subject = "a\nb"; })));
    EXPECT_TRUE(Present::hasDetails(changed([](ChatTool& t) { t.kind = Kind::task; })));
}

TEST(ChatToolPresentation, ThinkingPreviewIsTheFirstNonEmptyLine) {
    // Blank lines are passed over, the first one with text is trimmed, and a lone carriage return
    // ends a line too: "\r\nA\rB" gives "A". The last case puts the Unicode separators, vertical
    // tab and form feed before the text.
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"\n \t\r\n", ""},
        {"\n\n  First idea \nsecond", "First idea"},
        {"\r\nA\rB", "A"},
        {QString::fromUtf8("\u2028\u2029\u0085\v\f\tgo"), "go"},
    };
    for (const auto& [text, preview] : cases) EXPECT_EQ(Present::thinkingPreview(text), preview);
}

ChatTool editOf(QString path, QString diff, Kind kind = Kind::edit) {
    // The path is used here before the next line moves it into the change; in the other order the
    // tool would get a moved-from string.
    ChatTool edit = tool(kind, path);
    edit.changes.push_back({std::move(path), ChatFileChange::Kind::update, std::move(diff)});
    return edit;
}

TEST(ChatToolPresentation, SummaryPhrasesCountFilesOnceAndOtherStepsPerTool) {
    struct Case {
        std::vector<ChatTool> tools;
        QStringList phrases;
    };
    // Edits and reads count different paths: a, a and b are 2 files, and reading r twice is 1.
    // Commands and the user's shell count together, as do the three kinds of search, once for each
    // call. All other kinds go into "other steps". A count of one takes the singular.
    const Case cases[] = {
        {{editOf("a", "+x"), editOf("a", "-y"), editOf("b", "+z", Kind::write), tool(Kind::command, "ls"),
          tool(Kind::read, "r"), tool(Kind::read, "r"), tool(Kind::fetch, "u")},
         {"Edited 2 files", "Ran 1 command", "Read 1 file", "1 other step"}},
        {{tool(Kind::read, "r"), tool(Kind::read, "r"), tool(Kind::read, "r")}, {"Read 1 file"}},
        {{tool(Kind::command, "a"), tool(Kind::userShell, "b"), tool(Kind::search, "c"), tool(Kind::findFiles, "d"),
          tool(Kind::webSearch, "e")},
         {"Ran 2 commands", "3 searches"}},
        {{tool(Kind::fetch, "a"), tool(Kind::task, "b"), tool(Kind::todo, "c"), tool(Kind::question, "d"),
          tool(Kind::plan, "e"), tool(Kind::mcp, "f"), tool(Kind::other, "g")},
         {"7 other steps"}},
        {{tool(Kind::search, "a"), tool(Kind::mcp, "b")}, {"1 search", "1 other step"}},
        {{tool(Kind::read, "a"), tool(Kind::read, "b")}, {"Read 2 files"}},
    };
    for (const auto& [tools, phrases] : cases) EXPECT_EQ(Present::summaryPhrases(tools), phrases);
}

TEST(ChatToolPresentation, SummaryIconFailuresAndEditCounts) {
    const ChatTool done = tool(Kind::read, "a");
    const ChatTool running = tool(Kind::command, "b", Status::running);
    const ChatTool failed = tool(Kind::command, "c", Status::failed);
    EXPECT_EQ(Present::summarySymbol({}), "sparkle");
    EXPECT_EQ(Present::summarySymbol({done}), "doc.text");
    EXPECT_EQ(Present::summarySymbol({done, failed}), "checkmark.circle");
    // One running tool is enough to leave the symbol out, alone or beside finished ones. Otherwise
    // a single tool gives its kind's symbol and several share the checkmark, also when one of them
    // failed.
    EXPECT_EQ(Present::summarySymbol({running}), std::nullopt);
    EXPECT_EQ(Present::summarySymbol({done, failed, running}), std::nullopt);
    EXPECT_EQ(Present::failedCount({done, failed, failed}), 2);
    const std::vector<ChatTool> tools = {editOf("a", "+1\n+2\n-3"), editOf("a", "+4"), editOf("b", "+5", Kind::write),
                                         tool(Kind::command, "x")};
    EXPECT_EQ(Present::editingTools(tools).size(), 3u);
    // Added lines are 1, 2, 4 and 5, removed is only 3, hence 4 and 1. Both edits of "a" count
    // here, unlike in the number of files.
    EXPECT_EQ(Present::lineCounts(Present::editingTools(tools)), std::make_pair(qint64(4), qint64(1)));
    EXPECT_EQ(Present::tools({thinking("t"), toolItem("x"), user("u")}).size(), 1u);
}

TEST(ChatToolPresentation, DurationsLeaveOutZeroUnitsAndFractions) {
    // Units that are zero are left out, so 7205 s, two hours and five seconds, skips the minutes.
    // Zero itself still reads "0s", and a negative duration is shown as zero.
    const std::pair<qint64, QString> cases[] = {
        {0, "0s"}, {59, "59s"}, {60, "1m"}, {3600, "1h"}, {3661, "1h 1m 1s"}, {7205, "2h 5s"}, {-3, "0s"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(Present::duration(seconds), text);
}

}  // namespace
