/*
 * Builds chat rows and cards from sample items and checks what they show, how they answer clicks
 * and hovers, and what survives new inputs. Rows go through Sheet, whose addRow() gives a
 * ChatSegmentView its segment, presentation, waiting id and open ids, and whose show() settles the
 * layout. Views ask for changes and don't make them: a click comes out through ChatRowActions,
 * which recording() writes to a log for comparison. Tests with a real ChatConversation pair it
 * with a scripted connection and a fake executor, so the test decides when posted work runs.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Chat/ChatTranscript.h"
#include "TolvaCore/tests/ScriptedChatConnection.h"
#include "TolvaUI/Chat/ChatCodeBlock.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatItemViews.h"
#include "TolvaUI/Chat/ChatMarkdownView.h"
#include "TolvaUI/Chat/ChatNoticeView.h"
#include "TolvaUI/Chat/ChatPromptCard.h"
#include "TolvaUI/Chat/ChatRichText.h"
#include "TolvaUI/Chat/ChatStepViews.h"
#include "TolvaUI/Chat/ChatSteps.h"
#include "TolvaUI/Chat/ChatToolDetails.h"
#include "TolvaUI/Chat/ChatUserBubble.h"
#include "TolvaUI/Composer/ChatEnvironment.h"
#include "TolvaUI/Composer/ChatInlineImages.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/tests/ChatItemSamples.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEnterEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace ChatItemSamples;
using namespace std::chrono_literals;
using Kind = ChatTool::Kind;
using Status = ChatTool::Status;
using Presentation = ChatStepsPresentation;

// Where the pictures go: TOLVA_GALLERY_DIR, else a temporary folder.
QString pictureFolder() {
    // Static, so all pictures of a run share one folder, which is removed when the process ends.
    // Set the variable to keep them.
    static QTemporaryDir temporary;
    const QString named = qEnvironmentVariable("TOLVA_GALLERY_DIR");
    return named.isEmpty() ? temporary.path() : named;
}

// A themed column of views at a width, drawn and saved as <name>.png.
class Sheet {
public:
    // The theme is applied before any row is added, so rows are built with its colours in place.
    explicit Sheet(int width = 640) : width_(width) {
        applyBuiltInTheme(window_, "Default Dark");
        column_ = new QVBoxLayout(&window_);
        column_->setContentsMargins(16, 16, 16, 16);
        column_->setSpacing(16);
    }
    // The layout makes the window the parent of the view, so the sheet owns whatever is added. The
    // same pointer comes back with its type, for tests that go on to use the view.
    template <class View>
    View* add(View* view) {
        column_->addWidget(view);
        return view;
    }
    // A row of the sheet, made inside it as the chat view makes its rows.
    ChatSegmentView* addRow(const ChatRowActions& actions, ChatRowInputs inputs) {
        // The parent is given before the inputs, so the content is built with the window already
        // above it. The images test depends on that: the conversation is set on the window, and
        // content made without it would show no images.
        auto* view = new ChatSegmentView(actions, &window_);
        view->setInputs(std::move(inputs));
        return add(view);
    }
    QWidget& window() { return window_; }
    // May be called again, and has to be after another row is added. The width is fixed, and the
    // height is what the column needs at that width, margins and spacing included.
    void show() {
        window_.setFixedWidth(width_);
        window_.resize(width_, column_->totalHeightForWidth(width_));
        window_.show();
        QCoreApplication::processEvents();
        // Shown, the rows count; the column measured them while they were not. Texts measure
        // at the widths they were last offered, so a second round settles.
        for (int round = 0; round < 2; ++round) {
            // The layout keeps the sizes it worked out last; without this the second measurement
            // would return the old height.
            column_->invalidate();
            window_.resize(width_, column_->totalHeightForWidth(width_));
            QCoreApplication::processEvents();
        }
    }
    // Lays the sheet out itself, so a test calls show() beforehand only when it must act on
    // visible views, such as hovering one. The expectation fails if the picture can't be written,
    // for instance because the folder doesn't exist.
    void save(const QString& name) {
        show();
        EXPECT_TRUE(window_.grab().save(QDir(pictureFolder()).filePath(name + ".png")));
    }

private:
    int width_;
    QWidget window_;
    // Belongs to the window, which deletes it.
    QVBoxLayout* column_;
};

// A sample tool with a name filled in. MCP tools get one with a dot between server and tool, the
// others a plain word that a test may replace.
ChatTool fullTool(Kind kind, QString subject, Status status = Status::done) {
    ChatTool t = tool(kind, std::move(subject), status);
    t.name = kind == Kind::mcp ? "github.search_issues" : "Tool";
    return t;
}

// An edit with one changed file. The path is copied into the tool first and moved into the change
// only afterwards, so the subject and the change name the same file. Pass Kind::write for a write;
// the change itself stays an update.
ChatTool edited(QString path, QString diff, Kind kind = Kind::edit) {
    ChatTool t = tool(kind, path);
    t.changes.push_back({std::move(path), ChatFileChange::Kind::update, std::move(diff)});
    return t;
}

// The callbacks keep a reference to the log, so it has to outlive the views that hold them. Tests
// declare the log before the sheet for that reason.
ChatRowActions recording(QStringList& log) {
    ChatRowActions actions;
    actions.openSubagent = [&log](const ChatTool& tool) { log << "open " + tool.id; };
    actions.togglePresentation = [&log](const QString& id) { log << "group " + id; };
    actions.toggle = [&log](const QString& id) { log << "step " + id; };
    return actions;
}

// A row of one item that stands in the segment by itself, not inside ChatSegment::Steps. That
// suits messages and notices; a tool given this way shows nothing, as the test of ChatSegmentView
// checks.
ChatRowInputs single(ChatItem item) { return {{std::move(item)}, Presentation::collapsed, std::nullopt, {}}; }

// A row of steps. The group takes the id of its first item, so {t, a} is group "t", and a click on
// its summary logs "group t". The items must not be empty, because front() is read.
ChatRowInputs group(std::vector<ChatItem> items, Presentation presentation, QSet<QString> expanded = {},
                    std::optional<QString> waitingID = std::nullopt) {
    // Copied before the items are moved into the segment, after which the first one could no
    // longer be read.
    QString id = items.front().id;
    return {
        {ChatSegment::Steps{std::move(id), std::move(items)}}, presentation, std::move(waitingID), std::move(expanded)};
}

// Sends the event directly to the widget and returns once it is handled, so a test can look at the
// result at once. The real pointer is not moved and doesn't matter.
void hover(QWidget* widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

// Draws the pictures for people to look at. No pixel is compared: the test fails if a picture
// can't be saved or a view can't be built or drawn.
TEST(ChatItemViews, PicturesOfEveryItemKind) {
    QStringList log;
    const ChatRowActions actions = recording(log);
    {
        Sheet sheet;
        // The fields are the text, the number of images, the command and whether the message is
        // queued.
        ChatUserMessage queued{"Queued while you work", 0, std::nullopt, true};
        ChatUserMessage command{"", 0, "/model opus", false};
        ChatUserMessage images{"", 3, std::nullopt, false};
        sheet.addRow(actions, single(user("u1", "Can you look at **why** the build fails on the CI machine? It says "
                                                "the linker cannot find the symbol.")));
        sheet.addRow(actions, single(ChatItem{"u2", queued, {}}));
        sheet.addRow(actions, single(ChatItem{"u3", command, {}}));
        sheet.addRow(actions, single(ChatItem{"u4", images, {}}));
        sheet.addRow(actions, single(user("u5", "ok")));
        sheet.save("chat user bubbles");
    }
    {
        Sheet sheet;
        ChatTool mcp = fullTool(Kind::mcp, "repo:tolva is:open");
        ChatTool other = fullTool(Kind::other, "something");
        other.name = "NotebookEdit";
        ChatTool task = fullTool(Kind::task, "Explore the parser", Status::running);
        task.detail = "Explore";
        ChatTool search = fullTool(Kind::search, "TODO");
        search.detail = "*.cpp";
        ChatTool command = fullTool(Kind::command, "cmake --build build -j4", Status::failed);
        command.detail = "Build everything";
        command.output = "error: no such file";
        ChatTool todo = fullTool(Kind::todo, "");
        todo.todos = {{"Read the parser", ChatTodo::Status::completed},
                      {"Write the tests", ChatTodo::Status::inProgress},
                      {"Land it", ChatTodo::Status::pending}};
        // One line for each kind in use, with a mix of states, an empty subject, a path too long
        // for the line and thinking text that starts with a blank line.
        const std::vector<ChatItem> items = {
            thinking("t", "\n  Looking at the parser first.\nThen the tests."),
            toolItem("a", command),
            toolItem("b", fullTool(Kind::read, "/work/src/parser/Parser.cpp")),
            toolItem("c", edited("/work/src/parser/Parser.cpp", "@@ -1,2 +1,2 @@\n-old\n+new\n+more")),
            toolItem("d", fullTool(Kind::write, "docs/a/rather/long/relative/path/that/will/be/cut/in/the/middle.md")),
            toolItem("e", search),
            toolItem("f", fullTool(Kind::findFiles, "**/*.h")),
            toolItem("g", fullTool(Kind::fetch, "https://example.com/docs")),
            toolItem("h", fullTool(Kind::webSearch, "qt heightForWidth")),
            toolItem("i", task),
            toolItem("j", todo),
            toolItem("k", fullTool(Kind::question, "Which database?", Status::rejected)),
            toolItem("l", fullTool(Kind::plan, "Plan:\n1. parse", Status::interrupted)),
            toolItem("m", mcp),
            toolItem("n", fullTool(Kind::userShell, "git status")),
            toolItem("o", other),
            toolItem("p", fullTool(Kind::command, "sleep 100", Status::running)),
        };
        // "p" is named as the waiting step, so of the two running tools it is drawn as waiting
        // while "i" still spins.
        sheet.addRow(actions, group(items, Presentation::active, {}, "p"));
        auto* hovered =
            sheet.addRow(actions, group({toolItem("q", fullTool(Kind::command, "ls -la"))}, Presentation::active));
        // Shown first so that the hover reaches a line that is laid out. save() runs show() again,
        // which leaves the hover as it is.
        sheet.show();
        hover(hovered->findChild<StepLine*>(), true);
        sheet.save("chat step lines");
    }
    {
        Sheet sheet;
        ChatTool failed = fullTool(Kind::command, "make", Status::failed);
        sheet.addRow(actions, group({thinking("t1")}, Presentation::collapsed));
        sheet.addRow(actions, group({toolItem("a1", edited("/src/a.cpp", "+1\n+2\n-3"))}, Presentation::collapsed));
        sheet.addRow(actions,
                     group({toolItem("b1", fullTool(Kind::command, "git log --oneline"))}, Presentation::collapsed));
        // A group with a long summary: two edits of one file, a write to another, a failed
        // command, two reads and a fetch have to fit on one line.
        sheet.addRow(
            actions,
            group({toolItem("c1", edited("/src/a.cpp", "+1\n+2\n-3")), toolItem("c2", edited("/src/a.cpp", "+4")),
                   toolItem("c3", edited("/src/b.cpp", "+5", Kind::write)), toolItem("c4", failed),
                   toolItem("c5", fullTool(Kind::read, "r")), toolItem("c6", fullTool(Kind::read, "r")),
                   toolItem("c7", fullTool(Kind::fetch, "u"))},
                  Presentation::collapsed));
        sheet.addRow(actions, group({thinking("d0"), toolItem("d1", fullTool(Kind::read, "x")),
                                     toolItem("d2", fullTool(Kind::command, "y", Status::running))},
                                    Presentation::collapsed));
        // Only "e0" is open, so the picture has an open and a closed step below the same summary.
        sheet.addRow(actions, group({thinking("e0", "First line\nSecond line of the thinking, shown when open."),
                                     toolItem("e1", fullTool(Kind::read, "/a/b.txt"))},
                                    Presentation::expanded, {"e0"}));
        auto* hovered = sheet.addRow(actions, group({thinking("f0")}, Presentation::collapsed));
        sheet.show();
        hover(hovered->findChild<ChatStepsSummary*>(), true);
        sheet.save("chat step groups");
    }
    {
        Sheet sheet;
        ChatTool command = fullTool(Kind::command, "for f in *.txt; do\n  wc -l \"$f\"\ndone", Status::failed);
        command.output = "  12 a.txt\n   3 b.txt\nwc: c.txt: Permission denied";
        command.exitCode = 1;
        ChatTool task = fullTool(Kind::task, "Find the callers");
        task.agentID = "agent-1";
        task.body = "Found **3** callers in `Parser.cpp`.";
        ChatTool edit =
            edited("/work/src/Parser.cpp",
                   "--- a/Parser.cpp\n+++ b/Parser.cpp\n@@ -10,3 +10,4 @@\n int parse() {\n-  return 0;\n+  "
                   "return read();\n+  // done\n }\n");
        ChatTool todo = fullTool(Kind::todo, "");
        todo.todos = {{"Read the parser", ChatTodo::Status::completed},
                      {"Write the tests", ChatTodo::Status::inProgress},
                      {"Land it", ChatTodo::Status::pending}};
        sheet.addRow(actions,
                     group({toolItem("a", command), toolItem("b", task), toolItem("c", edit), toolItem("d", todo)},
                           Presentation::active, {"a", "b", "c", "d"}));
        sheet.save("chat tool details");
    }
    {
        Sheet sheet;
        // The rows all use the id "n". Each has its own view and none is looked up by id, so the
        // repetition does no harm.
        for (const ChatNotice& shown :
             {ChatNotice::worked(3725), ChatNotice::info("Model switched to Opus"),
              ChatNotice::info(QString::fromUtf8(ChatTranscript::omittedText)), ChatNotice::interrupted(),
              ChatNotice::compacted(), ChatNotice::error("API Error: 529 overloaded.\nTry again in a minute."),
              ChatNotice::recap("You were fixing the **parser**; the tests still fail in `ParserTests`."),
              ChatNotice::commandOutput("Total cost: $0.12\nTotal duration: 1m 3s")})
            sheet.addRow(actions, single(notice("n", shown)));
        sheet.save("chat notices");
    }
    {
        Sheet sheet;
        // The empty second callback means there is no terminal to go to, so this card has no link;
        // the next two have one.
        auto* plain = sheet.add(new ChatPromptCard([](const TerminalMenu::Option&) {}, {}));
        plain->setInputs("Claude needs your permission to use Bash", std::nullopt, false);
        auto* menu = sheet.add(new ChatPromptCard([](const TerminalMenu::Option&) {}, [] {}));
        menu->setInputs("Claude needs your permission",
                        TerminalMenu{"Do you want to proceed?",
                                     {{1, "Yes", std::nullopt, u'.'},
                                      {2, "Yes, and don't ask again for this command", "in this project", u'.'},
                                      {3, "No, and tell Claude what to do differently", std::nullopt, u'.'}},
                                     1},
                        false);
        // The last argument of its inputs is true, the state while an answer is on its way, so its
        // options are drawn disabled.
        auto* answering = sheet.add(new ChatPromptCard([](const TerminalMenu::Option&) {}, [] {}));
        answering->setInputs(std::nullopt,
                             TerminalMenu{std::nullopt, {{1, "A", {}, u'.'}, {2, "B", {}, u'.'}}, std::nullopt}, true);
        sheet.show();
        // The third option, which exists because the menu above was given three.
        hover(menu->options()[2], true);
        sheet.save("chat prompt cards");
    }
}

}  // namespace

namespace {

TEST(ChatSteps, ThePresentationChoosesSummaryAndSteps) {
    struct Case {
        Presentation presentation;
        bool summary;
        std::size_t steps;
        double chevron;
    };
    // Active shows the steps without a summary, collapsed the summary alone, expanded both with
    // the chevron turned down by 90 degrees. The chevron value of the active case is not read, as
    // there is no summary to carry one.
    const Case cases[] = {
        {Presentation::active, false, 2, 0},
        {Presentation::collapsed, true, 0, 0},
        {Presentation::expanded, true, 2, 90},
    };
    QStringList log;
    for (const auto& [presentation, summary, steps, chevron] : cases) {
        Sheet sheet;
        auto* view = sheet.addRow(recording(log), group({thinking("t"), toolItem("a")}, presentation));
        auto* content = qobject_cast<ChatSteps*>(view->content());
        // Stops the test if the row was built as something else, since the next lines use the
        // result.
        ASSERT_TRUE(content);
        EXPECT_EQ(content->summary() != nullptr, summary);
        EXPECT_EQ(content->stepViews().size(), steps);
        if (content->summary()) {
            EXPECT_EQ(content->summary()->chevron()->rotation(), chevron);
        }
    }
}

TEST(ChatSteps, ClickingTheSummaryAsksToToggleTheGroupAndClickingALineTheStep) {
    QStringList log;
    Sheet sheet;
    // Expanded, because only then are the summary and the step lines both there to be clicked.
    auto* view = sheet.addRow(recording(log), group({thinking("t"), toolItem("a")}, Presentation::expanded));
    sheet.show();
    auto* steps = qobject_cast<ChatSteps*>(view->content());
    QTest::mouseClick(steps->summary(), Qt::LeftButton);
    // Children are found in the order they were made, so the log gets the thinking step before the
    // tool.
    for (auto* line : view->findChildren<StepLine*>()) QTest::mouseClick(line, Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"group t", "step t", "step a"}));

    // Actions with no callbacks set. The click must be ignored, as calling an empty std::function
    // would throw.
    ChatRowActions silent;
    auto* quiet = sheet.addRow(silent, group({thinking("u")}, Presentation::collapsed));
    sheet.show();
    QTest::mouseClick(qobject_cast<ChatSteps*>(quiet->content())->summary(), Qt::LeftButton);
    // The row keeps the presentation it was given: a view never opens itself but waits for new
    // inputs from its owner.
    EXPECT_EQ(qobject_cast<ChatSteps*>(quiet->content())->inputs().presentation, Presentation::collapsed);
}

TEST(ChatStepsSummary, IconTextsAndFill) {
    ChatTool bare = tool(Kind::command, "ls -la");
    ChatTool failed = tool(Kind::command, "make", Status::failed);
    struct Case {
        std::vector<ChatItem> items;
        std::optional<QString> symbol;
        QStringList texts;
        bool hasTools;
    };
    // One tool is described by its own icon, verb and subject, with a path cut to its file name:
    // /src/main.cpp gives main.cpp. Several tools are counted by kind, and thinking is mentioned
    // only if there is nothing else. A failed command counts twice, in "Ran 1 command" and in "1
    // failed". While a tool runs there is no symbol.
    const Case cases[] = {
        {{thinking("t"), thinking("u")}, "sparkle", {"Thought"}, false},
        {{thinking("t"), toolItem("a", tool(Kind::read, "/src/main.cpp"))}, "doc.text", {"Read", "main.cpp"}, true},
        {{toolItem("a", bare)}, "terminal", {"Ran", "ls -la"}, true},
        {{toolItem("a", edited("/a", "+1")), toolItem("b", failed), toolItem("c", tool(Kind::read, "r"))},
         "checkmark.circle",
         {"Edited 1 file", "\u00b7", "Ran 1 command", "\u00b7", "Read 1 file", "1 failed"},
         true},
        {{toolItem("a", bare), toolItem("b", tool(Kind::command, "sleep", Status::running))},
         std::nullopt,
         {"Ran 2 commands"},
         true},
    };
    for (const auto& [items, symbol, texts, hasTools] : cases) {
        ChatStepsSummary summary(items, false);
        EXPECT_EQ(summary.symbol(), symbol);
        EXPECT_EQ(summary.texts(), texts);
        EXPECT_EQ(summary.hasTools(), hasTools);
        // The spinner takes the place of the symbol, so there is always one of the two and never
        // both.
        EXPECT_EQ(summary.findChildren<SpinningArc*>().size(), symbol ? 0 : 1);
    }
    // The edit phrase is followed by the line counts of every edit and write.
    ChatStepsSummary edits({toolItem("a", edited("/a", "+1\n+2")), toolItem("b", edited("/a", "-3")),
                            toolItem("c", edited("/b", "+4", Kind::write))},
                           true);
    // The added lines are +1 and +2 in /a and +4 in /b, three in all; the removed one is -3. The
    // edits touch /a twice and /b once, which makes two files, not three. The minus shown is the
    // typographic sign, not a hyphen.
    const auto counts = edits.findChildren<LineCounts*>();
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.front()->parts(), (QStringList{"+3", "\u22121"}));
    EXPECT_EQ(edits.texts(), QStringList{"Edited 2 files"});
    EXPECT_EQ(edits.chevron()->rotation(), 90);
}

TEST(ChatToolStep, ChevronStatusMarkAndWhatShowsBelow) {
    ChatTool withOutput = tool(Kind::command, "ls");
    withOutput.output = "a\nb";
    ChatTool todo = tool(Kind::todo, "");
    todo.todos = {{"one", ChatTodo::Status::pending}};
    struct Case {
        ChatTool tool;
        bool isExpanded;
        bool isWaiting;
        bool chevron;
        QString mark;  // a badge's text, "arc", or empty
        bool details;
        bool todoList;
    };
    // A chevron means there is something to open, so a bare read has none even when expanded.
    // Waiting counts only while the tool runs: a finished command that is still named as waiting
    // shows no mark. A to-do list shows below a closed step by itself, and inside the details once
    // the step is open.
    const Case cases[] = {
        {tool(Kind::read, "/a"), false, false, false, "", false, false},
        {tool(Kind::read, "/a"), true, false, false, "", true, false},
        {withOutput, false, false, true, "", false, false},
        {tool(Kind::command, "x", Status::running), false, false, false, "arc", false, false},
        {tool(Kind::command, "x", Status::running), false, true, false, "Waiting for You", false, false},
        {tool(Kind::command, "x", Status::done), false, true, false, "", false, false},
        {tool(Kind::command, "x", Status::failed), false, false, false, "Failed", false, false},
        {tool(Kind::command, "x", Status::rejected), false, false, false, "Rejected", false, false},
        {tool(Kind::command, "x", Status::interrupted), false, false, false, "Interrupted", false, false},
        {todo, false, false, true, "", false, true},
        {todo, true, false, true, "", true, false},
    };
    for (const auto& c : cases) {
        QWidget host;
        int toggles = 0;
        // The host owns the step. The callback counts clicks without passing new inputs, so the
        // step stays in the state it was built in.
        auto* step = new ChatToolStep(c.tool, c.isExpanded, c.isWaiting, {}, [&] { ++toggles; }, &host);
        host.show();
        SCOPED_TRACE(c.tool.subject.toStdString() + " " + c.mark.toStdString());
        EXPECT_EQ(step->line()->chevron() != nullptr, c.chevron);
        // Turns the kinds of mark into one word for the table: the text of a badge, "arc" for the
        // spinner, empty for no mark.
        QString mark;
        if (auto* badge = qobject_cast<ChatBadge*>(step->statusMark())) mark = badge->text();
        if (qobject_cast<SpinningArc*>(step->statusMark())) mark = "arc";
        EXPECT_EQ(mark, c.mark);
        EXPECT_EQ(step->findChild<ChatToolDetails*>() != nullptr, c.details);
        // The details of an open to-do step hold a list as well, so the list counts here only when
        // there are no details around it.
        EXPECT_EQ(step->findChild<ChatTodoList*>() != nullptr && !step->findChild<ChatToolDetails*>(), c.todoList);
        // A line without a chevron still toggles.
        QTest::mouseClick(step->line(), Qt::LeftButton);
        EXPECT_EQ(toggles, 1);
        // The tooltip has the whole subject, which the line itself may cut.
        EXPECT_EQ(step->line()->toolTip(), c.tool.subject);
    }
}

TEST(StepLine, HoverShowsTheBackgroundBrightensTheSubjectAndRevealsTheChevron) {
    QWidget host;
    applyBuiltInTheme(host, "Default Dark");
    ChatTool output = tool(Kind::read, "/src/main.cpp");
    output.output = "text";
    auto* step = new ChatToolStep(output, false, false, {}, [] {}, &host);
    host.resize(400, 40);
    host.show();
    StepLine* line = step->line();
    // On the dark theme the text is lighter than its ground, so the lightest pixel of the picture
    // belongs to the letters. Drawing afresh on each call makes it follow the hover.
    auto brightestSubject = [&] {
        const QImage image = line->subjectText()->grab().toImage();
        int brightest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) brightest = std::max(brightest, image.pixelColor(x, y).lightness());
        return brightest;
    };
    // A point three pixels in at half height, which shows the background of the line and none of
    // its text.
    auto corner = [&] { return line->grab().toImage().pixelColor(3, line->height() / 2); };
    // Both measurements are taken before the hover, as the values to compare with during it and
    // after it.
    const int resting = brightestSubject();
    const QColor restingCorner = corner();
    EXPECT_EQ(line->chevron()->opacity(), 0);
    hover(line, true);
    EXPECT_GT(brightestSubject(), resting);
    EXPECT_NE(corner(), restingCorner);
    EXPECT_EQ(line->chevron()->opacity(), 1);
    // Leaving must undo all of it: the chevron fades out and the background is exactly the one
    // from before.
    hover(line, false);
    EXPECT_EQ(line->chevron()->opacity(), 0);
    EXPECT_EQ(corner(), restingCorner);
}

}  // namespace

namespace {

TEST(ChatToolDetails, WhichPartsShow) {
    ChatTool task = tool(Kind::task, "Look");
    task.agentID = "agent-1";
    QStringList log;
    QWidget host;
    {
        ChatToolDetails details(task, recording(log), &host);
        auto* button = details.findChild<QAbstractButton*>();
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // "call" is the id the sample tool carries. The button hands over the tool it was built
        // for.
        EXPECT_EQ(log, QStringList{"open call"});
    }
    // The button needs both an agent id and a callback. Here the id is set and the callback
    // missing; below it is the other way round.
    EXPECT_FALSE(ChatToolDetails(task, {}, &host).findChild<QAbstractButton*>()) << "no sub-agent view can open";
    task.agentID.reset();
    EXPECT_FALSE(ChatToolDetails(task, recording(log), &host).findChild<QAbstractButton*>());

    // A command's subject is repeated as code from 61 characters on, because the line above may
    // have cut it. Characters are counted as a reader sees them: 59 letters and the emoji are 67
    // UTF-16 units but 60 characters, so no code block. For a read the length doesn't matter, but
    // a line break in the subject does.
    const QString sixty(60, u'x');
    const QString emoji = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // one character, 8 units
    EXPECT_FALSE(ChatToolDetails::showsSubjectAsCode(tool(Kind::command, sixty)));
    EXPECT_TRUE(ChatToolDetails::showsSubjectAsCode(tool(Kind::command, sixty + "x")));
    EXPECT_FALSE(ChatToolDetails::showsSubjectAsCode(tool(Kind::command, QString(59, u'x') + emoji)));
    EXPECT_FALSE(ChatToolDetails::showsSubjectAsCode(tool(Kind::read, sixty + "x")));
    EXPECT_TRUE(ChatToolDetails::showsSubjectAsCode(tool(Kind::read, "a\nb")));

    ChatTool output = tool(Kind::command, "ls");
    output.output = "out";
    // Changes stand in for the output of a tool that succeeded. If it failed, the output is shown
    // as well, since the error is in it. Empty output is left out even then.
    EXPECT_TRUE(ChatToolDetails::showsOutput(output));
    output.changes.push_back({"a", ChatFileChange::Kind::update, "+x"});
    EXPECT_FALSE(ChatToolDetails::showsOutput(output));
    output.status = Status::failed;
    EXPECT_TRUE(ChatToolDetails::showsOutput(output));
    output.output = "";
    EXPECT_FALSE(ChatToolDetails::showsOutput(output));

    // Empty details for a bare tool; the exit code only when not 0, with its sign.
    auto texts = [&](std::optional<qint64> exitCode) {
        ChatTool bare = tool(Kind::command, "ls");
        bare.exitCode = exitCode;
        ChatToolDetails details(bare, {}, &host);
        QStringList found;
        for (auto* line : details.findChildren<ChatLineText*>()) found << line->text();
        // Counts what is in the layout, so an empty label or spacer for a part that doesn't apply
        // would fail here.
        EXPECT_EQ(details.layout()->count(), found.size());
        return found;
    };
    EXPECT_EQ(texts(std::nullopt), QStringList{});
    EXPECT_EQ(texts(0), QStringList{});
    EXPECT_EQ(texts(1), QStringList{"Exit code 1"});
    EXPECT_EQ(texts(-9), QStringList{"Exit code -9"});
}

// One line more than the limit goes in, and the last line shown is number 400, so the end is cut
// and not the start. A final line break leaves an empty last line, and empty text is one empty
// line, so the result is never an empty list.
TEST(ChatDiffView, DrawsAtMostFourHundredLinesAndKeepsAnEmptyLastLine) {
    QStringList many;
    for (int i = 1; i <= 401; ++i) many << QString::number(i);
    const QStringList shown = ChatDiffView::shownLines(many.join('\n'));
    EXPECT_EQ(shown.size(), 400);
    EXPECT_EQ(shown.back(), "400");
    EXPECT_EQ(ChatDiffView::shownLines("+a\n-b\n"), (QStringList{"+a", "-b", ""}));
    EXPECT_EQ(ChatDiffView::shownLines(""), QStringList{""});
}

TEST(ChatOutputView, GrowsWithItsTextUpTo240Points) {
    QWidget host;
    // Both views are on the stack after their parent. They are destroyed before it and leave it by
    // themselves, so the host doesn't delete them.
    ChatOutputView small("one line", &host);
    ChatOutputView large(QString("line\n").repeated(200), &host);
    EXPECT_LT(small.heightForWidth(400), 60);
    EXPECT_EQ(large.heightForWidth(400), 240);
    // Each view gets exactly the height it asked for, so the scroll ranges below show whether that
    // height was enough.
    for (ChatOutputView* view : {&small, &large}) view->setGeometry(0, 0, 400, view->heightForWidth(400));
    host.show();
    EXPECT_EQ(small.verticalScrollBar()->maximum(), 0) << "short output shows whole";
    EXPECT_GT(large.verticalScrollBar()->maximum(), 0) << "long output scrolls inside";
}

TEST(ChatUserBubble, PartsOfAMessage) {
    struct Case {
        ChatUserMessage message;
        bool queued;
        int parts;
        QString firstText;
    };
    // Each part is there only if the message has it. In the last case the command comes first,
    // then the text and the image count, three parts, with "Queued" on top of them.
    const Case cases[] = {
        {{"**as typed**", 0, std::nullopt, false}, false, 1, "**as typed**"},
        {{"", 0, "/model opus", false}, false, 1, "/model opus"},
        {{"", 3, std::nullopt, false}, false, 1, "3 image(s)"},
        {{"text", 2, "/review", true}, true, 3, "/review"},
    };
    for (const auto& [message, queued, parts, firstText] : cases) {
        QWidget host;
        auto* bubble = new ChatUserBubble(message, {}, &host);
        bubble->resize(600, bubble->heightForWidth(600));
        host.show();
        // The plain texts are gathered before the single lines, so the first entry is the command
        // or the message when there is one, and the image count only when there is neither.
        QStringList texts;
        for (auto* text : bubble->findChildren<ChatPlainText*>()) texts << text->text();
        for (auto* line : bubble->findChildren<ChatLineText*>()) texts << line->text();
        EXPECT_EQ(texts.contains("Queued"), queued);
        EXPECT_EQ(texts.value(0), firstText == "3 image(s)" ? "3 image(s)" : firstText);
        // "Queued" is a label beside the bubble and no part of the message, so it is taken off the
        // count.
        EXPECT_EQ(int(texts.size()) - (queued ? 1 : 0), parts) << texts.join('|').toStdString();
        EXPECT_GE(bubble->bubbleRect().left(), 56);
        // QRect::right() is the last column inside the rectangle, so 599 is the edge of a view 600
        // wide.
        EXPECT_EQ(bubble->bubbleRect().right(), 599);
    }
    // However long the text, the bubble keeps 56 points from the leading edge.
    QWidget host;
    auto* bubble = new ChatUserBubble({QString("word ").repeated(400), 0, std::nullopt, false}, {}, &host);
    bubble->resize(500, bubble->heightForWidth(500));
    host.show();
    // Exactly 56 here: text this long uses all the width allowed, 500 - 56 = 444 points, and then
    // wraps.
    EXPECT_EQ(bubble->bubbleRect().left(), 56);
    EXPECT_GT(bubble->height(), 200);
}

TEST(ChatNoticeView, Captions) {
    // Parts of a duration that are zero are left out: 3600 s is "1h", while 3725 = 3600 + 2 * 60 +
    // 5 is "1h 2m 5s". The text with percent signs must come back unchanged, so it may not go
    // through a formatting call. An error has an empty caption because its text is shown in a view
    // of its own.
    const std::pair<ChatNotice, QString> cases[] = {
        {ChatNotice::worked(3600), "Worked for 1h"},         {ChatNotice::worked(59), "Worked for 59s"},
        {ChatNotice::worked(3725), "Worked for 1h 2m 5s"},   {ChatNotice::info("Interrupted"), "Interrupted"},
        {ChatNotice::info("%1 and %lld"), "%1 and %lld"},    {ChatNotice::interrupted(), "Interrupted"},
        {ChatNotice::compacted(), "Conversation compacted"}, {ChatNotice::error("boom"), ""},
    };
    for (const auto& [notice, caption] : cases) {
        EXPECT_EQ(ChatNoticeView::caption(notice), caption);
        QWidget host;
        ChatNoticeView view(notice, &host);
        const auto lines = view.findChildren<ChatLineText*>();
        if (!caption.isEmpty()) {
            // Ends the test before front() is called on an empty list.
            ASSERT_EQ(lines.size(), 1);
            EXPECT_EQ(lines.front()->text(), caption);
        }
    }
    QWidget host;
    ChatNoticeView error(ChatNotice::error("line one\nline two"), &host);
    auto* text = error.findChild<ChatPlainText*>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "line one\nline two");
    // Selectable: all of it is copied as written.
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "line one\nline two");
}

TEST(ChatPromptCard, TitleOptionsCursorAndLink) {
    using Option = TerminalMenu::Option;
    const TerminalMenu menu{std::nullopt, {{1, "Yes", {}, u'.'}, {2, "No", "never", u')'}}, 2};
    // The title the menu brings goes first, then the message of the agent, then the fixed text. An
    // empty menu title is not needed for that; it is simply absent in the first two calls.
    EXPECT_EQ(ChatPromptCard::title("Needs Bash", menu), "Needs Bash");
    EXPECT_EQ(ChatPromptCard::title(std::nullopt, menu), "Waiting for your input");
    EXPECT_EQ(ChatPromptCard::title("Needs Bash", TerminalMenu{"Proceed?", {}, std::nullopt}), "Proceed?");
    EXPECT_EQ(ChatPromptCard::title(std::nullopt, std::nullopt), "Waiting for your input");

    QStringList log;
    QWidget host;
    // The two callbacks write to one log, so the comparison below also checks the order of the
    // clicks.
    auto* card = new ChatPromptCard([&](const Option& option) { log << "choose " + option.label; },
                                    [&] { log << "terminal"; }, &host);
    // Without a menu there is nothing to choose, and the card shows its title alone.
    card->setInputs(std::nullopt, std::nullopt, false);
    EXPECT_TRUE(card->options().empty());
    card->setInputs("Needs Bash", menu, false);
    host.show();
    ASSERT_EQ(card->options().size(), 2u);
    EXPECT_FALSE(card->options()[0]->isCursor());
    // The cursor is given as 2, the number of the option "No", which stands at index 1.
    EXPECT_TRUE(card->options()[1]->isCursor());
    QTest::mouseClick(card->options()[1], Qt::LeftButton);
    // True marks the card as answering. The click on "Yes" must then leave no entry, while the
    // link to the terminal still works, so the user is not stuck with a slow answer.
    card->setInputs("Needs Bash", menu, true);
    QTest::mouseClick(card->options()[0], Qt::LeftButton);
    QTest::mouseClick(card->terminalLink(), Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"choose No", "terminal"})) << "options take no clicks while answering";
    // A menu without a cursor marks none of its options; the mark of the menu before must not
    // stay.
    card->setInputs("Needs Bash", TerminalMenu{std::nullopt, menu.options, std::nullopt}, false);
    for (auto* option : card->options()) EXPECT_FALSE(option->isCursor());

    // With no callback for the terminal, the link is null and not just disabled.
    ChatPromptCard bare([](const Option&) {}, {}, &host);
    EXPECT_EQ(bare.terminalLink(), nullptr);
    EXPECT_EQ(bare.shownTitle(), "Waiting for your input");
}

TEST(ChatPromptCard, AnOptionWhoseClickReplacesTheOptionsOutlivesTheClick) {
    const TerminalMenu menu{std::nullopt, {{1, "Yes", {}, u'.'}, {2, "No", {}, u'.'}}, 1};
    QWidget host;
    // Declared before the card is made, because the callback handed to its constructor refers to
    // it.
    ChatPromptCard* card = nullptr;
    // Becomes null by itself when the option is destroyed, so the test can ask whether it is alive
    // without touching a deleted object.
    QPointer<PromptOption> clicked;
    bool aliveThroughItsClick = false;
    card = new ChatPromptCard(
        [&](const TerminalMenu::Option&) {
            // Runs inside the mouse handling of the clicked option and replaces all options, that
            // one too. If it were deleted on the spot, the handler would return into a destroyed
            // object, so its deletion has to wait.
            card->setInputs("Needs Bash", menu, true);
            aliveThroughItsClick = !clicked.isNull();
        },
        {}, &host);
    card->setInputs("Needs Bash", menu, false);
    host.show();
    clicked = card->options()[0];
    QTest::mouseClick(clicked, Qt::LeftButton);
    EXPECT_TRUE(aliveThroughItsClick);
    // No event loop runs here, so the postponed deletions are carried out by hand. After this the
    // old option must be gone, or each answer would leak its options.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull());
    ASSERT_EQ(card->options().size(), 2u);
    EXPECT_FALSE(card->options()[0]->isEnabled()) << "the new options, answering";
}

TEST(ChatPromptCard, AnOptionIsAnsweredThroughTheConversation) {
    Platform::FakeMainExecutor executor;
    ScriptedChatConnection connection;
    ChatConversation chat(QUuid::createUuid(), AgentKind::claude, "/t.jsonl", &connection, executor);
    // The menu comes from the text on the agent's screen: the question, then numbered lines with
    // the cursor mark on one of them.
    connection.screen = "Do you want to proceed?\n❯ 1. Yes\n  2. No, and tell Claude what to do";
    Platform::launch(&chat, chat.refreshMenu());
    // Reading the menu is posted work; until the executor runs it, chat.menu() is not set.
    executor.runPosted();
    ASSERT_TRUE(chat.menu());
    QWidget host;
    ChatPromptCard card([&](const TerminalMenu::Option& option) { Platform::launch(&chat, chat.answer(option)); }, {},
                        &host);
    // Gives the card the current state on each change. Menu and answering state change separately
    // and have a signal each, so both are connected.
    auto update = [&] { card.setInputs("Claude needs your permission", chat.menu(), chat.isAnswering()); };
    QObject::connect(&chat, &ChatConversation::menuChanged, &card, update);
    QObject::connect(&chat, &ChatConversation::isAnsweringChanged, &card, update);
    // Called once by hand, because the menu was already there before the signals were connected.
    update();
    host.show();
    EXPECT_EQ(card.shownTitle(), "Do you want to proceed?");
    ASSERT_EQ(card.options().size(), 2u);
    // Plays the agent: as soon as the keys arrive, the screen shows the next question. It is set
    // before the click so that the answer finds it in place.
    connection.onKeys = [&](const QStringList&) {
        connection.screen = "Which file?\n❯ 1. a.txt\n  2. b.txt\n  3. c.txt";
    };
    QTest::mouseClick(card.options()[1], Qt::LeftButton);
    executor.runPosted();
    // The second option is chosen with the key 2. The call also carries the question and the
    // option's line, so the log shows which menu the answer was meant for.
    EXPECT_EQ(connection.calls("keys"),
              QStringList{"keys 2 [Do you want to proceed?|2. No, and tell Claude what to do]"});
    EXPECT_TRUE(card.options().empty()) << "the answered menu is gone at once";
    // The next menu isn't read in the same step as the answer. With the clock moved 400 ms it has
    // arrived.
    executor.advance(400ms);
    executor.runPosted();
    EXPECT_EQ(card.shownTitle(), "Which file?");
    ASSERT_EQ(card.options().size(), 3u);
    // Enabled again, so the answering state has ended along with the old menu.
    EXPECT_TRUE(card.options()[0]->isEnabled());
}

TEST(ChatSegmentView, BindingKeepsWhatDidNotChange) {
    QStringList log;
    Sheet sheet;
    auto* view =
        sheet.addRow(recording(log), group({thinking("t"), toolItem("a"), toolItem("b")}, Presentation::active));
    auto* steps = view->content();
    // QPointer shows which steps were destroyed; a plain pointer could match a new step made at
    // the same address.
    std::vector<QPointer<QWidget>> before;
    for (QWidget* step : qobject_cast<ChatSteps*>(steps)->stepViews()) before.emplace_back(step);
    // The items are equal and only "b" is newly open. The steps of "t" and "a" must stay the same
    // objects, which keeps their state and saves building them, and just the third is replaced.
    view->setInputs(group({thinking("t"), toolItem("a"), toolItem("b")}, Presentation::active, {"b"}));
    EXPECT_EQ(view->content(), steps);
    const auto after = qobject_cast<ChatSteps*>(steps)->stepViews();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_FALSE(before[2]) << "the opened step is built again";
    EXPECT_TRUE(after[2]->findChild<ChatToolDetails*>());

    // Another kind of item in the same row needs another kind of view, so here the content is
    // replaced.
    view->setInputs(single(assistant("r")));
    EXPECT_TRUE(qobject_cast<ChatMarkdownView*>(view->content()));
    const QWidget* markdown = view->content();
    view->setInputs(single(assistant("r")));
    EXPECT_EQ(view->content(), markdown);
    // A reply's new text goes to the view that shows it.
    view->setInputs(single({"r", ChatAssistantText{"Done. And more."}, {}}));
    // The same object with the new text. A reply that grows while it is written would otherwise be
    // rebuilt with each addition.
    EXPECT_EQ(view->content(), markdown);
    EXPECT_EQ(qobject_cast<const ChatMarkdownView*>(markdown)->source(), "Done. And more.");

    // A tool outside a group of steps has no view. The row then takes no height, so it leaves no
    // gap in the list.
    view->setInputs(single(toolItem("lone")));
    EXPECT_EQ(view->content(), nullptr);
    EXPECT_EQ(view->heightForWidth(500), 0);
}

TEST(ChatSegmentView, AReplyIsLaidOutOnlyAtTheWidthItsRowIsShownAt) {
    // A row is made before the list gives it its width, as a widget of a new widget's size.
    const QString reply = "A reply with *prose*\n\n> and a quote\n\n| A | B |\n|--|--|\n| 1 | 2 |\n\nthat wraps on.";
    ChatMarkdownView(reply).heightForWidth(500);
    QStringList log;
    QWidget window;
    // Made without a parent on purpose: at this point the row has no useful width, and a layout
    // done now would be thrown away.
    auto* row = new ChatSegmentView(recording(log));
    row->setInputs(single({"r", ChatAssistantText{reply}, {}}));
    const auto texts = row->findChildren<ChatRichText*>();
    // The reply has a paragraph, a quote, a table and a closing paragraph, with one text view for
    // each.
    ASSERT_EQ(texts.size(), 4);
    for (const ChatRichText* text : texts) EXPECT_EQ(text->layouts(), 0);
    // Measured and shown at the list's width, each text is laid out there once.
    row->setParent(&window);
    // Asking for the height at 500 does the one layout that is allowed. Showing and drawing the
    // row at the same width must use that result again.
    row->resize(500, row->heightForWidth(500));
    window.resize(600, 400);
    window.show();
    // Forces the row to be painted, so a layout that is done only when drawing would be counted as
    // well.
    row->grab();
    for (const ChatRichText* text : texts) {
        EXPECT_EQ(text->layouts(), 1) << text->document()->toPlainText().toStdString();
        EXPECT_TRUE(text->isVisible());
    }
}

// Feeds the views the extremes of each field: very long text, control characters, deep nesting,
// empty strings, and the largest and smallest numbers. Apart from a few limits it checks that all
// of it can be built, measured and shown.
TEST(ChatItemViews, AnyContentGivesAViewOrNothing) {
    const QString huge = QString("x").repeated(200000);
    // The length is passed along because the text starts with a zero byte, where a plain C string
    // would end.
    const QString odd = QString::fromUtf8("\0\x01\x1b[31m\u202e\u0301", 10) + QChar(0xD800) + QChar(0xDFFF) + "\r\n\t";
    QString deep;
    // 300 lines, each one space further in than the last, with list, quote and emphasis marks that
    // are never closed.
    for (int i = 0; i < 300; ++i) deep += QString(i, u' ') + "- > [x] **`" + QString::number(i) + "\n";
    ChatTool everything = tool(Kind::command, huge + "\n" + odd);
    everything.detail = odd;
    everything.output = huge;
    // The smallest 64-bit number has no positive counterpart, so code that negated it to print the
    // sign separately would overflow.
    everything.exitCode = std::numeric_limits<qint64>::min();
    everything.body = deep;
    everything.agentID = odd;
    everything.changes.push_back({odd, ChatFileChange::Kind::update, QString("+line\n").repeated(20000)});
    everything.changes.push_back({"", ChatFileChange::Kind::remove, ""});
    everything.todos = {{odd, ChatTodo::Status::completed}, {"", ChatTodo::Status::inProgress}};
    ChatTool empty;
    empty.status = Status::running;
    // The ids are not unique: "r" is both a reply and a notice. Rows must not rely on ids being
    // different across kinds.
    std::vector<ChatItem> items = {
        user("u", huge),
        user("v", odd),
        user("w", ""),
        assistant("r"),
        thinking("t", odd),
        thinking("e", ""),
        toolItem("a", everything),
        toolItem("b", empty),
        notice("n", ChatNotice::worked(std::numeric_limits<qint64>::max())),
        notice("o", ChatNotice::error(odd)),
        notice("p", ChatNotice::commandOutput(huge)),
        notice("q", ChatNotice::recap(deep)),
        notice("r", ChatNotice::info("")),
    };
    // The largest image count there is. The sheet has no conversation, so the images are counted
    // in a line of text and not built one by one.
    items.push_back({"m", ChatUserMessage{odd, std::numeric_limits<int>::max(), odd, true}, {}});
    items.push_back({"big", ChatAssistantText{deep}, {}});
    QStringList log;
    Sheet sheet(320);
    std::vector<ChatRowInputs> rows;
    // Every item is open, so the details of the steps are built as well and not just their lines.
    QSet<QString> allOpen;
    for (const ChatItem& item : items) allOpen.insert(item.id);
    for (const ChatSegment& segment : ChatSegment::segments(items))
        rows.push_back({segment, Presentation::expanded, "a", allOpen});
    // A group with no steps at all. It is written out here because group() reads the first item
    // and can't make one.
    rows.push_back({{ChatSegment::Steps{"none", {}}}, Presentation::expanded, std::nullopt, {}});
    for (ChatRowInputs& inputs : rows) sheet.addRow(recording(log), std::move(inputs));
    sheet.show();
    // However much comes in, the limits hold: 400 lines for a diff, of the 20,000 given, and 240
    // points for an output.
    for (auto* diff : sheet.window().findChildren<ChatDiffView*>())
        for (auto* text : diff->findChildren<ChatRichText*>()) EXPECT_LE(text->document()->blockCount(), 400);
    for (auto* output : sheet.window().findChildren<ChatOutputView*>()) EXPECT_LE(output->height(), 240);
    // Menus as odd as a screen can draw.
    ChatPromptCard card([](const TerminalMenu::Option&) {}, [] {}, &sheet.window());
    TerminalMenu menu{odd, {}, 99};
    // The labels take turns between 5000 characters and the odd text, so both occur with the
    // highest option number, 99, and the cursor on it.
    for (int i = 1; i <= 99; ++i) menu.options.push_back({i, i % 2 ? huge.left(5000) : odd, odd, u')'});
    card.setInputs(odd, menu, false);
    EXPECT_EQ(card.options().size(), 99u);
    EXPECT_EQ(card.shownTitle(), odd);
}

}  // namespace

namespace {

TEST(ChatItemViews, ImagesComeThroughTheConversationInTheEnvironment) {
    Platform::FakeMainExecutor executor;
    ScriptedChatConnection connection;
    ChatConversation chat(QUuid::createUuid(), AgentKind::claude, "/t.jsonl", &connection, executor);
    Sheet sheet;
    // Set on the window before the rows are added, since the content looks for its conversation
    // when it is built.
    ChatEnvironment::setConversation(sheet.window(), &chat);
    auto* bubble = sheet.addRow({}, single({"100", ChatUserMessage{"look", 2, std::nullopt, false}, {}}));
    ChatTool shot = tool(Kind::fetch, "https://example.com");
    // A tool names its images by item id and index, and the indexes may have gaps, as 0 and 3
    // here. A message gives only a count, so the two images of message 100 are numbers 0 and 1.
    shot.images = {{"200", 0}, {"200", 3}};
    auto* details = sheet.addRow({}, group({toolItem("t", shot)}, Presentation::active, {"t"}));
    sheet.show();
    // Fetching passes through both the executor and Qt's own events, so the two are run in turn
    // for a few rounds until nothing is left waiting.
    for (int round = 0; round < 5; ++round) {
        executor.runPosted();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(bubble->findChild<ChatInlineImages*>());
    EXPECT_EQ(bubble->findChild<ChatInlineImages*>()->images().size(), 2);
    ASSERT_TRUE(details->findChild<ChatInlineImages*>());
    EXPECT_EQ(details->findChild<ChatInlineImages*>()->images().size(), 2);
    QStringList fetched = connection.calls("image");
    // The order in which images are asked for is not part of the rule. Sorted, the list still
    // shows that each one is fetched exactly once.
    fetched.sort();
    EXPECT_EQ(fetched, (QStringList{"image 100 0", "image 100 1", "image 200 0", "image 200 3"}));

    // Outside a chat, a tool's images are left out and a message's only counted.
    Sheet outside;
    // With no conversation there is nobody to fetch from, so no image view is made and nothing
    // stays loading.
    EXPECT_FALSE(
        outside.addRow({}, group({toolItem("t", shot)}, Presentation::active, {"t"}))->findChild<ChatInlineImages*>());
    auto* counted = outside.addRow({}, single({"100", ChatUserMessage{"", 2, std::nullopt, false}, {}}));
    EXPECT_FALSE(counted->findChild<ChatInlineImages*>());
    EXPECT_EQ(counted->findChild<ChatLineText*>()->text(), "2 image(s)");
}

TEST(ChatCodeBlock, StartsWithItsTextAndLanguageUnhighlightedAndNotCopied) {
    QWidget outside;  // no highlighter or code colours here
    // No language and an empty language are kept apart as they were given; neither is turned into
    // the other.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt}, {"", ""}, {"swift", "swift"}};
    for (const auto& [language, kept] : cases) {
        ChatCodeBlock block("let x = 1\n", language, &outside);
        EXPECT_EQ(block.text(), "let x = 1\n");
        EXPECT_EQ(block.language(), kept);
        // The code is readable at once as plain text. Colours are something added to it, so a
        // block without a highlighter stays as it starts.
        EXPECT_TRUE(block.shownCode().runs.isEmpty());
        EXPECT_EQ(block.shownCode().text, "let x = 1\n");
        EXPECT_FALSE(block.isCopied());
    }
}

}  // namespace

namespace {

TEST(ChatItemKit, SymbolImagesAreKeptAndDrawnExactlyAsRenderedFresh) {
    struct Case {
        QString symbol;
        QSize size;
        QColor color;
    };
    // The first three differ from one another in colour or size alone, so an image kept under too
    // little information would come back for the wrong case. The others cover a half transparent
    // colour, a size that isn't square, an unknown symbol and an empty size.
    const Case cases[] = {
        {"checkmark", {32, 32}, QColor(200, 0, 0)},
        {"checkmark", {32, 32}, QColor(0, 0, 200)},
        {"checkmark", {64, 64}, QColor(200, 0, 0)},
        {"doc.on.doc", {32, 32}, QColor(0, 0, 0, 128)},
        {"arrow.down", {24, 16}, QColor(10, 200, 10)},
        {"no.such.symbol", {16, 16}, Qt::black},
        {"checkmark", {0, 16}, Qt::black},
    };
    // The first pass may render the images and keep them; the second asks for the same ones again,
    // so kept images are compared with fresh ones too.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [symbol, size, color] : cases)
            EXPECT_EQ(ChatItemKit::symbolImage(symbol, size, color), Platform::SymbolImage::render(symbol, size, color))
                << symbol.toStdString() << " " << size.width() << " " << color.name().toStdString() << " " << pass;
    EXPECT_NE(ChatItemKit::symbolImage("checkmark", {32, 32}, QColor(200, 0, 0)),
              ChatItemKit::symbolImage("checkmark", {32, 32}, QColor(0, 0, 200)));
    // Two null images are equal, so the comparisons above would pass if nothing were ever drawn.
    // This rules that out.
    EXPECT_FALSE(ChatItemKit::symbolImage("checkmark", {32, 32}, Qt::black).isNull());
}

}  // namespace
