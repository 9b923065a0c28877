/*
 * Opens files in an editor session and watches how its highlighter colours them in passes: a parse
 * runs on a worker, and its answer is put on the lines in sight and a screenful around them.
 * Colours are read from each block's layout, where they are no part of the document's content.
 * Because answers come through the event loop, most tests wait until the highlighter is settled
 * and a known line has colour, or until the count of passes has grown. Checks made with no wait in
 * between pin down what must happen at once.
 */
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/CodeTextAttributes.h"
#include "Files/Editor/EditorHighlighter.h"
#include "Files/tests/Editor/EditorTesting.h"
#include "Platform/Async/Background.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <functional>

namespace {

// An empty line has nothing to colour, so tests ask this of lines with code in them.
bool coloured(const QTextBlock& block) { return !block.layout()->formats().isEmpty(); }

QString cppLines(int count) {
    QString text;
    for (int line = 0; line < count; ++line) text += QStringLiteral("int value%1 = %1; // note\n").arg(line);
    return text;
}

// An open file with its session in a view of fixed size, so that what is in sight is a small part
// of a long text. `file` must stay declared before `session`: members are initialised in that
// order, and the session is opened from the file. With `show` false the view is never laid out.
struct ShownSession {
    EditedFile file;
    std::unique_ptr<EditorSession> session;
    explicit ShownSession(const QString& name, const QString& text, bool show = true)
        : file(name, text.toUtf8()), session(file.open()) {
        session->textView().resize(600, 300);
        if (show) session->textView().show();
    }
    EditorHighlighter& highlighter() const { return session->highlighter(); }
    QTextDocument& document() const { return *session->textView().document(); }
    // Also true when no pass has begun yet, so it says nothing alone; tests join it with a
    // coloured line or a higher count of passes.
    bool settled() const { return !highlighter().isComputing(); }
};

// 1,500 string templates nested over lines: every highlight spans most of the lines in sight.
// Each line gets its stretches of colour once, in order, none over another, so it holds no
// more ranges than characters however deep the nesting; an ordinary file beside it is coloured.
TEST(EditorHighlighter, NestedHighlightsGiveEachLineItsStretchesOnce) {
    // 3,001 lines of code: 1,500 that open a string and a template, one with the number inside,
    // and 1,500 that close them. An opening line has 3 characters, so it may hold 3 ranges at
    // most, though hundreds of highlights can span it.
    const QString nested = QString("\"${\n").repeated(1500) + "1\n" + QString("}\"\n").repeated(1500);
    ShownSession shown("nested.kt", nested);
    ShownSession ordinary("main.cpp", cppLines(40));
    ASSERT_TRUE(Testing::eventually([&] {
        return shown.highlighter().passes() > 0 && shown.settled() && ordinary.settled() &&
               coloured(ordinary.document().firstBlock());
    }));
    // A half-open range of positions in the document, not of line numbers.
    const auto [start, end] = shown.highlighter().visibleLineRange();
    int colouredLines = 0;
    for (QTextBlock block = shown.document().findBlock(int(start)); block.isValid() && block.position() < end;
         block = block.next()) {
        const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
        colouredLines += !formats.isEmpty();
        EXPECT_LE(formats.size(), block.length() - 1) << block.blockNumber();
        // The end of the last range seen. A range that starts before it would lie over its
        // neighbour or be out of order.
        int reached = 0;
        for (const QTextLayout::FormatRange& range : formats) {
            EXPECT_GE(range.start, reached) << "line " << block.blockNumber();
            EXPECT_GT(range.length, 0);
            reached = range.start + range.length;
        }
        EXPECT_LE(reached, block.length() - 1);
    }
    // Keeps the loop honest: lines with no colours at all would pass every check in it.
    EXPECT_GT(colouredLines, 10);
}

// A line longer than the editor colours shows plain among coloured ones, and the session
// says it has such lines only when it colours its file at all.
TEST(EditorHighlighter, LinesTooLongToColourStayPlain) {
    const QString line = QStringLiteral("int f() { return 1; }");
    // Eight characters stand before the digits and one after. This line comes to the limit + 9,
    // and the next one to 8 + (limit − 9) + 1, which is the limit itself.
    const QString tooLong = "int x = " + QString(CodeTextAttributes::longestColouredLine, u'1') + ";";
    const QString atTheLimit = "int y = " + QString(CodeTextAttributes::longestColouredLine - 9, u'1') + ";";
    ShownSession shown("main.cpp", line + "\n" + tooLong + "\n" + atTheLimit + "\n" + line + "\n");
    // The last block is the empty one after the final break and never gets a colour, so the wait
    // is for the line before it.
    ASSERT_TRUE(
        Testing::eventually([&] { return shown.settled() && coloured(shown.document().lastBlock().previous()); }));
    EXPECT_TRUE(coloured(shown.document().firstBlock()));
    EXPECT_FALSE(coloured(shown.document().findBlockByNumber(1))) << "the line one character too long";
    EXPECT_TRUE(coloured(shown.document().findBlockByNumber(2))) << "the line just as long as coloured lines go";
    EXPECT_TRUE(shown.session->hasUncolouredLines());

    // Asked right after opening, with no pass awaited: the answer depends on the text and on the
    // file having a grammar, not on colouring done so far.
    EXPECT_FALSE(ShownSession("main.cpp", line + "\n" + atTheLimit).session->hasUncolouredLines());
    EXPECT_FALSE(ShownSession("notes.unknownextension", tooLong).session->hasUncolouredLines()) << "never coloured";
}

// Closing a file while its first colouring runs (one paragraph of 1 MB of emphasis runs) waits for nothing: the
// highlighter goes at once, and the worker that outlives it stops its parse and goes too, while an ordinary file beside
// it is coloured.
TEST(EditorHighlighter, AFileClosedDuringItsFirstColouringGoesWithoutItsWork) {
    // 14 units a line, 1,050,000 in all, and no empty line between them, so Markdown takes the
    // whole as a single paragraph.
    auto slow = std::make_unique<ShownSession>("README.md", QStringLiteral("*a* _b_ **c**\n").repeated(75'000));
    // A file over the length limit would not be coloured, and closing it would then interrupt
    // nothing.
    ASSERT_TRUE(slow->highlighter().isEnabled());
    slow.reset();
    ShownSession ordinary("main.cpp", cppLines(40));
    EXPECT_TRUE(Testing::eventually([&] { return ordinary.settled() && coloured(ordinary.document().firstBlock()); }));
    // Waits for the abandoned worker as well, so that its parse has ended before the test does.
    Platform::workPool().waitForDone();
}

TEST(EditorHighlighter, ColoursOnlyTheVisibleLinesAndAScreenfulAround) {
    ShownSession shown("main.cpp", cppLines(3000));
    ASSERT_TRUE(Testing::eventually([&] { return shown.settled() && coloured(shown.document().firstBlock()); }));
    // Cleared here so that a flag found set below can only come from the colouring that the scroll
    // brings.
    shown.document().setModified(false);
    const int undoSteps = shown.document().availableUndoSteps();
    shown.session->textView().verticalScrollBar()->setValue(1500);
    ASSERT_TRUE(
        Testing::eventually([&] { return shown.settled() && coloured(shown.document().findBlockByNumber(1500)); }));
    const auto [start, end] = shown.highlighter().visibleLineRange();
    const QTextBlock first = shown.document().findBlock(int(start));
    // `end` lies just past the last line's text, so the position before it is certain to be on
    // that line.
    const QTextBlock last = shown.document().findBlock(int(end - 1));
    EXPECT_TRUE(coloured(first));
    EXPECT_TRUE(coloured(last));
    EXPECT_FALSE(coloured(first.previous())) << "lines beyond one screenful above stay plain";
    EXPECT_FALSE(coloured(last.next())) << "and below";
    EXPECT_LT(last.blockNumber() - first.blockNumber(), 200);
    EXPECT_FALSE(shown.document().isModified());
    EXPECT_FALSE(shown.session->isDirty());
    EXPECT_EQ(shown.document().availableUndoSteps(), undoSteps) << "colouring adds no undo step";

    // Scrolling back over lines coloured since the last edit starts no pass.
    shown.session->textView().verticalScrollBar()->setValue(1490);
    ASSERT_TRUE(Testing::eventually([&] { return shown.settled(); }));
    const int passes = shown.highlighter().passes();
    shown.session->textView().verticalScrollBar()->setValue(1500);
    // Checked without a turn of the event loop: the scroll itself must find the lines already
    // coloured.
    EXPECT_FALSE(shown.highlighter().isComputing());
    EXPECT_EQ(shown.highlighter().passes(), passes);
}

TEST(EditorHighlighter, BeforeLayoutTheFirstTwentyThousandUnitsAreColoured) {
    // Never shown, the view has no lines in sight to go by, so the range is a fixed stretch from
    // the start of the text.
    ShownSession hidden("main.cpp", cppLines(3000), false);
    const auto [start, end] = hidden.highlighter().visibleLineRange();
    EXPECT_EQ(start, 0);
    const QTextBlock last = hidden.document().findBlock(int(end - 1));
    // The stretch is carried on to the end of the line it stops in, so it may be longer than the
    // constant but is not shorter.
    EXPECT_GE(end, EditorHighlighter::unlaidRange);
    EXPECT_EQ(end, last.position() + last.length() - 1) << "whole lines";
    ASSERT_TRUE(Testing::eventually([&] { return coloured(last); }));
    EXPECT_FALSE(coloured(last.next()));
}

TEST(EditorHighlighter, APassOvertakenByAnEditIsDroppedAndDoneAgain) {
    ShownSession shown("main.cpp", cppLines(40));
    ASSERT_TRUE(Testing::eventually([&] { return shown.settled() && coloured(shown.document().firstBlock()); }));
    QTextCursor(&shown.document()).insertText("x");
    // The pass for that edit starts; before its answer can come, another edit.
    shown.highlighter().highlightVisibleRange();
    // The second edit has to fall while this pass is under way; otherwise there would be nothing
    // to overtake.
    ASSERT_TRUE(shown.highlighter().isComputing());
    const int passes = shown.highlighter().passes();
    // A new cursor stands at position 0, so the line becomes "// xint value0 = 0; // note".
    QTextCursor(&shown.document()).insertText("// ");
    // Two more passes: the one in flight, whose answer no longer fits the text, and the one done
    // again. Waiting for a single one could end at the stale answer.
    ASSERT_TRUE(Testing::eventually([&] { return shown.highlighter().passes() >= passes + 2 && shown.settled(); }));
    // The first line is a comment now: the whole of it has the comment colour.
    const auto formats = shown.document().firstBlock().layout()->formats();
    ASSERT_FALSE(formats.isEmpty());
    EXPECT_EQ(formats.front().start, 0);
    EXPECT_EQ(formats.front().length, shown.document().firstBlock().length() - 1);
}

// Edits reach the tree as the units they put in: after any of them the colours are those
// of the same text opened afresh.
TEST(EditorHighlighter, AnEditedTextIsColouredLikeTheSameTextOpenedAfresh) {
    using Step = std::function<void(QTextDocument&)>;
    // Replaces `length` units at `position` with `text`; an empty text only deletes. The values
    // are captured by copy because the step runs long after this call has returned.
    auto at = [](int position, int length, QString text) -> Step {
        return [=](QTextDocument& document) {
            QTextCursor cursor(&document);
            cursor.setPosition(position);
            cursor.setPosition(position + length, QTextCursor::KeepAnchor);
            cursor.insertText(text);
        };
    };
    const Step undo = [](QTextDocument& document) { document.undo(); };
    const struct {
        const char* name;
        Step step;
    } steps[] = {
        {"a comment opened", at(0, 0, "/* ")},
        {"closed lines below", at(120, 0, " */")},
        {"lines pasted", at(60, 0, "int pasted = 1;\nchar* s = \"a\\nb\";\n")},
        {"a no-break space", at(4, 0, QString(QChar(QChar::Nbsp)) + "x")},
        {"a line separator", at(30, 0, QString(QChar(QChar::LineSeparator)) + "// c")},
        {"lines deleted across breaks", at(10, 90, "")},
        {"the last step undone", undo},
        {"a string left open", at(200, 0, "\"")},
        {"inside a string", at(60 + 28, 0, "more ")},
        {"a string closed again", at(200, 1, "")},
    };
    // A long text's lines in sight are first coloured from their own parse.
    for (const int lines : {40, 3000}) {
        ShownSession shown("main.cpp", cppLines(lines));
        ASSERT_TRUE(Testing::eventually([&] { return shown.settled() && coloured(shown.document().firstBlock()); }));
        for (const auto& step : steps) {
            // Read before the step, so that the wait cannot be met by the settled state from
            // before the edit.
            const int passes = shown.highlighter().passes();
            step.step(shown.document());
            ASSERT_TRUE(Testing::eventually([&] { return shown.highlighter().passes() > passes && shown.settled(); }))
                << step.name;
            // A new session has no earlier tree to reuse, so its colours come from the text alone.
            ShownSession fresh("main.cpp", shown.session->text());
            ASSERT_TRUE(Testing::eventually([&] { return fresh.settled() && coloured(fresh.document().firstBlock()); }))
                << step.name;
            // The loop below pairs blocks by number, which makes sense only if both documents
            // break into the same lines.
            ASSERT_EQ(fresh.document().blockCount(), shown.document().blockCount()) << step.name;
            // The lines in sight; lines out of it keep what they had.
            const auto [start, end] = shown.highlighter().visibleLineRange();
            const int last = shown.document().findBlock(int(end - 1)).blockNumber();
            for (QTextBlock edited = shown.document().findBlock(int(start)),
                            afresh = fresh.document().findBlockByNumber(edited.blockNumber());
                 edited.isValid() && edited.blockNumber() <= last; edited = edited.next(), afresh = afresh.next())
                EXPECT_EQ(edited.layout()->formats(), afresh.layout()->formats())
                    << lines << " lines, " << step.name << ", line " << edited.blockNumber() << ": "
                    << edited.text().toStdString();
        }
    }
}

// A long text's first lines are coloured from a parse of its start alone, then by the whole
// text's parse: both give them the same colours.
TEST(EditorHighlighter, ALongTextsFirstLinesTakeTheColoursOfTheWholeParse) {
    // The comment runs over a line break, so its second line gets the right colour only from a
    // parse that has seen the first.
    const QString text = QStringLiteral("/* a comment\n   over lines */\n") + cppLines(5000);
    // Long enough that the parse of the start covers less than half of the text, and the two
    // parses really differ.
    ASSERT_GT(text.size(), 2 * EditorHighlighter::firstLinesParse);
    ShownSession shown("main.cpp", text);
    // Waits for colour alone and not for a settled highlighter, so the colours can be taken down
    // as early as they appear.
    ASSERT_TRUE(Testing::eventually([&] { return coloured(shown.document().firstBlock()); }));
    std::vector<QList<QTextLayout::FormatRange>> first;
    for (QTextBlock block = shown.document().firstBlock(); block.blockNumber() < 40; block = block.next())
        first.push_back(block.layout()->formats());
    ASSERT_TRUE(Testing::eventually([&] { return shown.highlighter().passes() > 0 && shown.settled(); }));
    for (QTextBlock block = shown.document().firstBlock(); block.blockNumber() < 40; block = block.next())
        EXPECT_EQ(block.layout()->formats(), first[size_t(block.blockNumber())]) << "line " << block.blockNumber();
}

TEST(EditorHighlighter, TextsOverTheLimitAreNotColoured) {
    // Exactly at the limit: lines of 64 units.
    const QString line = QStringLiteral("int x = 1; /* ") + QString(46, u'.') + QStringLiteral(" */\n");
    // 14 + 46 + 4 units. At a power of two the lines can fill the limit with none left over, which
    // the next check confirms for the whole text.
    ASSERT_EQ(line.size(), 64);
    ShownSession shown("big.c", line.repeated(EditorHighlighter::longestText / 64));
    // The document counts one more character than the text has: the separator that ends its last
    // block.
    ASSERT_EQ(shown.document().characterCount() - 1, EditorHighlighter::longestText);
    EXPECT_TRUE(shown.highlighter().isEnabled());
    ASSERT_TRUE(Testing::eventually([&] { return coloured(shown.document().firstBlock()); }));

    QTextCursor(&shown.document()).insertText("x");
    // The edit switches colouring off at once, while the old colours may take a turn of the event
    // loop to go.
    EXPECT_FALSE(shown.highlighter().isEnabled());
    ASSERT_TRUE(Testing::eventually([&] { return !coloured(shown.document().firstBlock()); }));

    // A new cursor at the start, so deleteChar() takes away the "x" just put in and the text is
    // exactly at the limit again.
    QTextCursor cursor(&shown.document());
    cursor.deleteChar();
    EXPECT_TRUE(shown.highlighter().isEnabled()) << "back within the limit";
    ASSERT_TRUE(Testing::eventually([&] { return coloured(shown.document().firstBlock()); }));
}

TEST(EditorHighlighter, UnknownFilesAreNeverColoured) {
    ShownSession shown("notes.unknown", "int x = 1;\n");
    EXPECT_EQ(shown.highlighter().grammar(), std::nullopt);
    EXPECT_FALSE(shown.highlighter().isEnabled());
    // Gives a pass that was wrongly queued the chance to run before the line is looked at.
    QCoreApplication::processEvents();
    EXPECT_FALSE(coloured(shown.document().firstBlock()));
}

TEST(EditorHighlighter, ADifferentThemeRecoloursAndAnEqualOneChangesNothing) {
    ShownSession shown("main.c", "int main(void) { return 0; }\n");
    ASSERT_TRUE(Testing::eventually([&] { return shown.settled() && coloured(shown.document().firstBlock()); }));
    const auto before = shown.document().firstBlock().layout()->formats();
    const int passes = shown.highlighter().passes();
    // Themes are compared by value: this one is built anew, yet it starts no pass and leaves the
    // colours alone.
    shown.highlighter().setTheme(darkCodeTheme());
    EXPECT_EQ(shown.highlighter().passes(), passes);
    EXPECT_FALSE(shown.highlighter().isComputing());

    const CodeTheme light =
        CodeTheme::make(TerminalTheme::builtIn("Default Light").value_or(TerminalTheme()), AppearanceSettings());
    // A missing built-in theme falls back to a default one, so this makes sure that the two differ
    // before a recolouring is expected.
    ASSERT_NE(light, darkCodeTheme());
    shown.highlighter().setTheme(light);
    EXPECT_FALSE(coloured(shown.document().firstBlock())) << "old colours go at once";
    ASSERT_TRUE(Testing::eventually([&] { return shown.settled() && coloured(shown.document().firstBlock()); }));
    // The text is the same and only the theme has changed, so a difference here comes from the new
    // colours.
    EXPECT_NE(shown.document().firstBlock().layout()->formats(), before);
}

}  // namespace
