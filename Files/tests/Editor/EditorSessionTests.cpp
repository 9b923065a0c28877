/*
 * Drives an EditorSession as a user and a disk watcher would, and checks what the buffer, the
 * file's bytes and the reported state then hold. Most tests write bytes through an EditedFile,
 * open a session on it, edit by key events or a QTextCursor, and pass outside changes in through
 * applyDiskText(). The dirty state, conflicts and saves all rest on comparing the buffer with the
 * session's saved text, which loading, saving and keepMyChanges() move. Long loads, reveals, dirty
 * checks and saves finish in later event loop turns, so their results are awaited with
 * eventually() or finishedSave().
 */
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/CodeTextAttributes.h"
#include "Files/Editor/CodeTextLayout.h"
#include "Files/Editor/EditorSession.h"
#include "Files/Editor/LineNumberRuler.h"
#include "Files/tests/Editor/EditorTesting.h"
#include "Platform/Async/Background.h"
#include "TolvaCore/CostlyLines.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <functional>
#include <optional>

#include <sys/stat.h>

namespace {

// Typed as key events, as a user types, also what has no key of its own.
void type(EditorSession& session, const QString& text) {
    // One key press goes out per UTF-16 unit, so a character outside the basic plane would arrive
    // as two presses. sendEvent() delivers directly, so the edit is in the buffer when the
    // function returns.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(&session.textView(), &press);
    }
}

// No width stands for indentation by tabs: with two tabbed lines against one of two spaces, tabs
// win. A text without any indentation is expected to give 4, and one whose only step is eight
// spaces gives 4 too, not 8.
TEST(EditorSession, IndentWidthComesFromTheFirstLines) {
    const struct {
        const char* text;
        std::optional<int> width;
    } cases[] = {
        {"a\n  b\n    c\n  d\n", 2},         {"a\n\tb\n\tc\n  d\n", std::nullopt}, {"a\nb\n", 4},
        {"a\n        b\nc\n        d\n", 4}, {"a\n    b\n        c\n    d\n", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(EditorSession::detectIndentWidth(c.text), c.width) << c.text;
}

// Return carries over only the indentation before the caret. With the caret at 2 inside four
// spaces, two spaces stay on the first line, and the two carried over join the two left behind it,
// so the code keeps its four. Tab follows the indentation the file already uses, spaces or a tab
// character.
TEST(EditorSession, ReturnKeepsTheIndentationAndTabInsertsTheIndentWidth) {
    const struct {
        const char* name;
        QString text;
        int caret;
        Qt::Key key;
        QString expected;
    } cases[] = {
        {"return after an indented line", "    let x = 1", 13, Qt::Key_Return, "    let x = 1\n    "},
        {"return inside the indentation", "    let x = 1", 2, Qt::Key_Return, "  \n    let x = 1"},
        {"return on an unindented line", "let x = 1", 9, Qt::Key_Return, "let x = 1\n"},
        {"tab with two-space indentation", "a\n  b\n", 0, Qt::Key_Tab, "  a\n  b\n"},
        {"tab in a tab-indented file", "a\n\tb\n", 0, Qt::Key_Tab, "\ta\n\tb\n"},
    };
    for (const auto& c : cases) {
        // The file is declared before the session, so it is destroyed after it and outlives the
        // session in each round.
        EditedFile file("code.swift", c.text.toUtf8());
        auto session = file.open();
        QTextCursor cursor = session->textView().textCursor();
        cursor.setPosition(c.caret);
        session->textView().setTextCursor(cursor);
        QTest::keyClick(&session->textView(), c.key);
        EXPECT_EQ(session->text(), c.expected) << c.name;
    }
}

TEST(EditorSession, UndoingBackToTheSavedTextMakesItCleanAgain) {
    EditedFile file("notes.txt", "hello\n");
    auto session = file.open();
    // Holds each value the signal carried, in order. The exact comparison at the end also fails on
    // a repeated signal, so one edit and one undo must tell true once and false once.
    std::vector<bool> told;
    QObject::connect(session.get(), &EditorSession::onDirtyChange, [&](bool dirty) { told.push_back(dirty); });
    EXPECT_FALSE(session->isDirty());
    EXPECT_FALSE(session->textView().document()->isUndoAvailable()) << "loading is no step of the history";
    type(*session, "x");
    EXPECT_TRUE(session->isDirty());
    session->textView().undo();
    EXPECT_FALSE(session->isDirty());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// Each step is an edit; after each, the buffer is dirty exactly when its text differs from the saved one.
TEST(EditorSession, TheDirtyStateFollowsEveryEditAsTheWholeTextWould) {
    using Step = std::function<void(QTextCursor&)>;
    // Builds one edit: it selects the given length from the position and replaces it, so a length
    // of 0 inserts and an empty text deletes. Positions are the document's, where a line break
    // takes one place even when the file has CR LF. The values are captured by copy because the
    // step runs after this call has returned.
    auto at = [](int position, int length, QString text) -> Step {
        return [=](QTextCursor& cursor) {
            cursor.setPosition(position);
            cursor.setPosition(position + length, QTextCursor::KeepAnchor);
            cursor.insertText(text);
        };
    };
    // Several cases defeat a shortcut. In "abcdef", taking out the first letter and putting "a" in
    // at 4 gives "bcdeaf": the length is that of the saved text, yet the text is not. The
    // lengthened lines move everything behind them, so a stretch must be matched against the saved
    // text at a shifted place until the last step brings the lengths together again.
    const struct {
        const char* name;
        QByteArray file;
        std::vector<Step> steps;
    } cases[] = {
        {"typed and deleted", "hello\nworld\n", {at(2, 0, "x"), at(2, 1, "")}},
        {"a letter replaced by itself", "hello\nworld\n", {at(1, 1, "e")}},
        {"a letter replaced by another", "hello\nworld\n", {at(1, 1, "a"), at(1, 1, "e")}},
        {"edits at both ends undone in turn",
         "hello\nworld\n",
         {at(0, 0, "<"), at(13, 0, ">"), at(0, 1, ""), at(12, 1, "")}},
        {"the same length, other text", "abcdef", {at(0, 1, ""), at(4, 0, "a")}},
        {"a windows break removed and typed again", "one\r\ntwo\r\n", {at(3, 1, ""), at(3, 0, "\n")}},
        {"a break of another kind", "one\rtwo\n", {at(3, 1, "\n")}},
        {"a marked file edited at its start", "\xEF\xBB\xBFmark", {at(0, 0, "x"), at(0, 1, "")}},
        {"lines joined and split again", "a\nb\nc\n", {at(1, 3, ""), at(1, 0, "\nb\n")}},
        {"the whole text replaced by itself", "a\nb\n", {at(0, 4, "a\nb\n")}},
        {"replaced from the end, then put back from the start",
         "aXbXcXd\n",
         {at(5, 1, "Y"), at(3, 1, "Y"), at(1, 1, "Y"), at(1, 1, "X"), at(3, 1, "X"), at(5, 1, "X")}},
        {"a break of another kind before a letter put back",
         "one\ntwo\r\nthree\n",
         {at(7, 1, ""), at(7, 0, "\n"), at(10, 1, "X"), at(10, 1, "h")}},
        {"lines lengthened, then put back from the end",
         "a\r\nb\nc\rd\n",
         {at(0, 1, "XX"), at(3, 1, "YY"), at(6, 1, "ZZ"), at(6, 2, "c"), at(3, 2, "b"), at(0, 2, "a")}},
        {"lines lengthened, then put back from the start",
         "a\r\nb\nc\rd\n",
         {at(6, 1, "ZZ"), at(2, 1, "YY"), at(0, 1, "XX"), at(0, 2, "a"), at(2, 2, "b"), at(6, 2, "d")}},
        {"a break of another kind while the lengths differ",
         "one\ntwo\r\nthree\n",
         {at(7, 1, ""), at(0, 0, "x"), at(8, 0, "\n"), at(0, 1, "")}},
    };
    for (const auto& c : cases) {
        EditedFile file("notes.txt", c.file);
        auto session = file.open();
        EXPECT_FALSE(session->isDirty()) << c.name;
        QTextCursor cursor(session->textView().document());
        for (size_t step = 0; step < c.steps.size(); ++step) {
            c.steps[step](cursor);
            // The expected state is worked out from the whole texts after each step, not listed in
            // the table. A step that happens to restore the saved text early, or ends a line in
            // another way than it was, is therefore still judged rightly.
            EXPECT_EQ(session->isDirty(), session->text() != session->savedText()) << c.name << ", step " << step;
        }
    }
}

// Replacing a long text by itself is read for the dirty state a few milliseconds a turn, with
// the events posted meanwhile run between, counted as changed until the reading ends.
TEST(EditorSession, ALongStretchIsReadForTheDirtyStateWithEventsBetween) {
    // 200,000 lines of 13 characters make 2.6 million, enough that comparing them takes more than
    // one turn.
    const QByteArray text = QByteArray("a short line\n").repeated(200'000);
    EditedFile file("notes.txt", text);
    auto session = file.open();
    ASSERT_FALSE(session->isDirty());
    QTextCursor cursor(session->textView().document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(QString::fromUtf8(text));
    // Until the comparison has ended the session must answer dirty: a wrong "clean" could let a
    // real change go unnoticed, while a wrong "dirty" corrects itself.
    EXPECT_TRUE(session->isDirty()) << "not yet known to hold";
    std::optional<bool> dirtyBetween;
    // Queued, so it runs only once eventually() lets the event loop turn. Had the whole comparison
    // been done in a single turn before it, the event would have recorded false.
    QMetaObject::invokeMethod(session.get(), [&] { dirtyBetween = session->isDirty(); }, Qt::QueuedConnection);
    EXPECT_TRUE(Testing::eventually([&] { return !session->isDirty(); }));
    EXPECT_EQ(dirtyBetween, true) << "the event ran while the reading went on";
    EXPECT_EQ(session->text(), session->savedText());
}

// A saved text set apart from the buffer's, by keeping one's changes over the disk's.
TEST(EditorSession, KeepingMyChangesComparesAgainstTheDiskText) {
    EditedFile file("notes.txt", "one\n");
    auto session = file.open();
    type(*session, "x");
    // The buffer reads "xone\n" and is dirty, so the disk's text is held as a conflict and does
    // not replace it. keepMyChanges() then makes "two\n" the saved text, which is why typing
    // exactly that into the buffer makes it clean without a save.
    session->applyDiskText("two\n");
    session->keepMyChanges();
    EXPECT_TRUE(session->isDirty());
    QTextCursor cursor(session->textView().document());
    cursor.select(QTextCursor::Document);
    cursor.insertText("two\n");
    EXPECT_FALSE(session->isDirty()) << "the text kept is the disk's";
    type(*session, "y");
    EXPECT_TRUE(session->isDirty());
}

// A file that only grew gets its new end added where that reads as loading the whole would;
// either way the buffer holds the file, clean, and a line typed after ends as in a fresh load.
TEST(EditorSession, AFileThatOnlyGrewGetsItsNewEndAdded) {
    // The last column tells whether the new end is appended or the text replaced. In the case
    // across the seam, "\r" alone ended a line, but with the "\n" that follows it is one break;
    // appending "\ntwo" would show an empty line too many. A first break matters since the old
    // text had none to tell how a typed line should end.
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
        bool added;
    } cases[] = {
        {"lines after lines", "one\ntwo\n", "one\ntwo\nthree\nfour", true},
        {"the last line goes on", "one\ntw", "one\ntwo\nthree\n", true},
        {"windows breaks", "one\r\n", "one\r\ntwo\r\n", true},
        {"a first break", "one", "one two\r\nthree", true},
        {"a marked file", "\xEF\xBB\xBFone\n", "\xEF\xBB\xBFone\ntwo\n", true},
        {"a break across the seam", "one\r", "one\r\ntwo", false},
        {"an empty file", "", "\xEF\xBB\xBFone", false},
        {"not a growth", "one\ntwo\n", "one\nTWO\nthree\n", false},
    };
    for (const auto& c : cases) {
        EditedFile file("app.log", c.before);
        auto session = file.open();
        QSignalSpy changes(session->textView().document(), &QTextDocument::contentsChange);
        // characterCount() counts the closing paragraph separator too, so one is taken off:
        // "one\ntwo\n" gives 9 - 1 = 8, the position where appended text begins.
        const int oldLength = session->textView().document()->characterCount() - 1;
        const QString after = EditorText::decode(c.after).text;
        session->applyDiskText(after);
        EXPECT_EQ(session->text(), after) << c.name;
        EXPECT_FALSE(session->isDirty()) << c.name;
        ASSERT_FALSE(changes.isEmpty()) << c.name;
        // An append shows as a change that starts at the old end, a replacement as one that starts
        // earlier. The length must be above 0 because in an empty document both would start at 0.
        EXPECT_EQ(changes.last().at(0).toInt() == oldLength && oldLength > 0, c.added) << c.name;

        EditedFile fresh("app.log", c.after);
        auto loaded = fresh.open();
        // A break typed into both buffers must come out the same in text(), which shows that the
        // appended session took over the file's kind of line break just as a fresh load does.
        for (EditorSession* each : {session.get(), loaded.get()}) {
            QTextCursor end(each->textView().document());
            end.movePosition(QTextCursor::End);
            end.insertText("\nmore");
        }
        EXPECT_EQ(session->text(), loaded->text()) << c.name;
    }
}

TEST(EditorSession, LinesPastTheBoundAreShownCutAndTheFileReadOnly) {
    // The long line occurs twice, first and last, with CR LF between, so the cut is checked both
    // where a break ends the line and where the text does.
    const QByteArray longLine(CostlyLines::longestShownLine + 5000, 'a');
    EditedFile file("data.json", longLine + "\r\nshort\n" + longLine);
    auto session = file.open();
    EXPECT_TRUE(session->cutsLongLines());
    EXPECT_TRUE(session->textView().isReadOnly());
    const QTextDocument& document = *session->textView().document();
    ASSERT_EQ(document.blockCount(), 3);
    // A cut line keeps exactly the bound's number of characters and gets an ellipsis on top, so it
    // is one character longer than the bound.
    const QString cut = QString(CostlyLines::longestShownLine, u'a') + QChar(0x2026);
    EXPECT_EQ(document.firstBlock().text(), cut);
    EXPECT_EQ(document.findBlockByNumber(1).text(), "short");
    EXPECT_EQ(document.lastBlock().text(), cut);
    EXPECT_FALSE(session->isDirty()) << "the cut text is only shown";
    // Return and Tab have handling of their own in this editor, so being read-only must stop them
    // as well, not only plain typing.
    QTest::keyClick(&session->textView(), Qt::Key_Return);
    QTest::keyClick(&session->textView(), Qt::Key_Tab);
    EXPECT_EQ(document.blockCount(), 3) << "a read-only text takes no line";
    EXPECT_EQ(document.findBlockByNumber(1).text(), "short") << "nor an indent";
    // Saving has to be refused here: the buffer holds the cut lines, and writing them would lose
    // the 5000 characters past the bound in each.
    EXPECT_EQ(finishedSave(*session), false);
    EXPECT_FALSE(session->saveFailure().isEmpty());
    EXPECT_EQ(file.bytes(), longLine + "\r\nshort\n" + longLine) << "the file keeps its lines whole";

    // Being cut is a state of the text, not of the session. A new disk text whose lines all fit
    // must lift both the cut and the write protection.
    session->applyDiskText("short now\n");
    EXPECT_FALSE(session->cutsLongLines());
    EXPECT_FALSE(session->textView().isReadOnly());
    EXPECT_EQ(session->text(), "short now\n");

    EditedFile within("data.json", QByteArray(CostlyLines::longestShownLine, 'b'));
    EXPECT_FALSE(within.open()->cutsLongLines()) << "a line of exactly the bound stays whole";
    // Two such lines together exceed the bound while each stays 10 below it. Were "\r" not taken
    // as a line end, they would count as one line and be cut.
    const QByteArray nearly(CostlyLines::longestShownLine - 10, 'c');
    EditedFile returns("data.json", nearly + "\r" + nearly + "\r" + longLine);
    EXPECT_FALSE(EditedFile("data.json", nearly + "\r" + nearly).open()->cutsLongLines())
        << "lines ended by carriage returns alone are lines too";
    EXPECT_EQ(returns.open()->textView().document()->lastBlock().text(), cut);
}

// Lines under the bound in characters but costly to lay out, of joined emoji or of tabs, are
// shown cut as a long line is; ordinary lines with a tab or an emoji stay whole and writable.
TEST(EditorSession, LinesCostlyToLayOutAreShownCut) {
    // Four emoji held together by three joiners, drawn as one sign: 25 bytes in UTF-8 and 4 * 2 +
    // 3 = 11 units in a QString.
    const QByteArray family =
        "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7\xe2\x80\x8d\xf0\x9f\x91\xa6";
    // That makes 1,700 * 11 = 18,700 units for the emoji line and 9,500 * 2 = 19,000 for the tab
    // line, so the plain length does not cut them; what they cost to lay out does.
    const QByteArray emoji = family.repeated(1'700), tabs = QByteArray("a\t").repeated(9'500);
    EditedFile file("lines.txt", emoji + "\nshort\n" + tabs + "\n");
    auto session = file.open();
    EXPECT_TRUE(session->cutsLongLines());
    EXPECT_TRUE(session->textView().isReadOnly());
    const QTextDocument& document = *session->textView().document();
    ASSERT_EQ(document.blockCount(), 4);
    for (const int line : {0, 2}) {
        const QString shown = document.findBlockByNumber(line).text();
        const QString whole = QString::fromUtf8(line == 0 ? emoji : tabs);
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << line;
        // The cut must go deep, to fewer than 4,675 units of the emoji line and 4,750 of the tab
        // line; taking off just the end would leave nearly the whole cost.
        EXPECT_LT(shown.size(), whole.size() / 4) << line;
        // Without its ellipsis the shown text must be an exact beginning of the line, so nothing
        // is dropped or changed on the way to the cut.
        EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << line;
    }
    EXPECT_EQ(document.findBlockByNumber(1).text(), "short");
    EXPECT_EQ(file.bytes(), emoji + "\nshort\n" + tabs + "\n") << "the file keeps its lines whole";
    session->textView().resize(700, 200);
    session->textView().show();
    snapWidget(session->textView(), "editor lines costly to lay out");

    // The text as a whole has 2,000 joined emoji, more than the line that was cut above, but one
    // to a line. It stays whole, so the cost is judged line by line and not summed over the file.
    QByteArray ordinary;
    for (int line = 0; line < 2'000; ++line)
        ordinary += "\tname = \"" + family + "\"\t# " + QByteArray::number(line) + "\n";
    EditedFile plain("plain.py", ordinary);
    auto whole = plain.open();
    EXPECT_FALSE(whole->cutsLongLines());
    EXPECT_FALSE(whole->textView().isReadOnly());
    EXPECT_EQ(whole->text(), QString::fromUtf8(ordinary));
}

// Lines of the given start until the text is longer than an editor puts in at once.
QByteArray linesPast(qsizetype length, const QByteArray& start, const QByteArray& lineBreak = "\n") {
    QByteArray text;
    // The size is checked before each line is added, so the result is always longer than the given
    // length. The running number makes every line different, so a piece lost, doubled or swapped
    // shows up in a comparison.
    for (int line = 0; text.size() <= length; ++line) text += start + QByteArray::number(line) + lineBreak;
    return text;
}

// A text put in after its first lines a piece a turn, with a mark and CRLF breaks the pieces must keep.
TEST(EditorSession, ALongTextGoesInAPieceATurnItsFirstLinesShownMeanwhile) {
    // The bound itself still counts as short. opening() hands over the session without waiting for
    // a load in progress, unlike open(), whose sessions the other tests use at once.
    EditedFile within("notes.txt", QByteArray(EditorSession::longestLoadInPlace, 'a'));
    EXPECT_FALSE(within.opening()->isLoading()) << "a text of exactly the bound goes in at once";

    const QByteArray bytes = "\xEF\xBB\xBF" + linesPast(4 * EditorSession::longestLoadInPlace, "line ", "\r\n");
    const QString saved = EditorText::decode(bytes).text;
    EditedFile file("notes.txt", bytes);
    auto session = file.opening();
    session->textView().resize(600, 300);
    session->textView().show();
    ASSERT_TRUE(session->isLoading());
    const QTextDocument& head = *session->textView().document();
    EXPECT_TRUE(head.firstBlock().text().startsWith("line 0")) << "its first lines show at once";
    EXPECT_GT(head.blockCount(), 1000);
    EXPECT_LT(head.characterCount(), saved.size() / 2);
    EXPECT_EQ(session->textView().textCursor().position(), 0);
    EXPECT_TRUE(session->textView().isReadOnly());
    const int headLines = head.blockCount();
    // Zero time for the filling keeps its turns short, so that the event posted below finds the
    // text only partly in.
    session->setFillWork(std::chrono::nanoseconds(0));
    ASSERT_TRUE(Testing::eventually([&] { return head.blockCount() > headLines; }));
    // Written by an event posted between two pieces. The event belongs to an object of its own, so
    // it does not depend on the session, and it gets its turn only if the filling gives way to the
    // event loop.
    std::optional<int> linesBetween;
    QObject receiver;
    QMetaObject::invokeMethod(&receiver, [&] { linesBetween = head.blockCount(); }, Qt::QueuedConnection);
    ASSERT_TRUE(Testing::eventually([&] { return linesBetween.has_value(); }));
    // The finished document has one line more than the text has breaks, so a count below the
    // number of breaks can only be a partly filled one.
    EXPECT_LT(*linesBetween, saved.count(u'\n')) << "an event posted meanwhile runs between two pieces";
    EXPECT_TRUE(session->isLoading());
    // Beyond the first lines: it waits for the whole.
    session->reveal({.line = 5000, .column = 0, .length = 4});

    ASSERT_TRUE(Testing::eventually([&] { return !session->isLoading(); }));
    EXPECT_EQ(session->text(), saved);
    EXPECT_FALSE(session->isDirty());
    EXPECT_FALSE(session->textView().isReadOnly());
    EXPECT_FALSE(session->textView().document()->isUndoAvailable()) << "the load is no step of the history";
    // The reveal asked for during the load is carried out after it, possibly a turn later, so the
    // selection is awaited and not read at once.
    ASSERT_TRUE(Testing::eventually([&] { return session->textView().textCursor().selectedText() == "line"; }));
    EXPECT_EQ(session->textView().textCursor().blockNumber(), 4999);
    // The revealed word is still selected, so the key replaces "line" by "x" and undo has to bring
    // the word back for the text to be clean.
    type(*session, "x");
    EXPECT_TRUE(session->isDirty());
    session->textView().undo();
    EXPECT_FALSE(session->isDirty());
    session->textView().moveCursor(QTextCursor::Start);
    type(*session, "y");
    EXPECT_EQ(finishedSave(*session), true);
    // sliced(3) leaves out the three bytes of the mark, which are written out before the "y": the
    // typed letter belongs behind the mark, not in front of it.
    EXPECT_EQ(file.bytes(), "\xEF\xBB\xBFy" + bytes.sliced(3)) << "its mark and its breaks kept";
}

// A file rewritten while its text is filled: one text at a time, the newest last.
TEST(EditorSession, ALongFileReadAgainShowsItsOldTextUntilTheNewestReadingIsIn) {
    // Sixteen times the bound, so the first reading is still being filled when the next ones
    // arrive.
    const qsizetype length = 16 * EditorSession::longestLoadInPlace;
    EditedFile file("notes.txt", linesPast(length, "one "));
    auto session = file.open();
    QTextCursor cursor = session->textView().textCursor();
    cursor.setPosition(50'000);
    session->textView().setTextCursor(cursor);

    // Empties the shared pool first, so that the thread count taken below covers only the fills
    // started from here on.
    Platform::workPool().waitForDone();
    session->applyDiskText(QString::fromUtf8(linesPast(length, "two ")));
    EXPECT_TRUE(session->isLoading());
    EXPECT_EQ(session->textView().document()->firstBlock().text(), "one 0") << "the old text stays meanwhile";
    session->applyDiskText(QString::fromUtf8(linesPast(length, "three ")));
    const QString newest = QString::fromUtf8(linesPast(length, "four "));
    // Three readings come in before the first is filled. The middle one may be skipped, but the
    // last must be the one that stays.
    session->applyDiskText(newest);
    // At most one, not exactly one, since the running fill may already be done with its work on
    // the pool.
    EXPECT_LE(Platform::workPool().activeThreadCount(), 1) << "one text is filled at a time";
    ASSERT_TRUE(Testing::eventually([&] { return !session->isLoading(); }));
    // Waits for work still running and then delivers what it posted, so an older reading that came
    // in late would have replaced the newest by the time the text is compared.
    Platform::workPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(session->text(), newest);
    EXPECT_EQ(session->textView().textCursor().position(), 50'000) << "the caret is kept";
    EXPECT_FALSE(session->isDirty());

    // Closing a session in the middle of its load must be harmless: the worker finishes and its
    // events are handled after the session is gone. The check is that this runs through without a
    // crash.
    auto closed = file.opening();
    ASSERT_TRUE(closed->isLoading());
    closed.reset();
    Platform::workPool().waitForDone();
    QCoreApplication::processEvents();
}

// The theme arrives while only part of the text is in. The font and the line height are read after
// the load, from the document then in the view, so a theme applied just to what was shown at the
// time would fail.
TEST(EditorSession, AThemeAppliedWhileALongTextIsFilledHoldsForTheWholeText) {
    EditedFile file("notes.txt", linesPast(2 * EditorSession::longestLoadInPlace, "line "));
    auto session = file.opening();
    ASSERT_TRUE(session->isLoading());
    CodeTheme larger = darkCodeTheme();
    larger.fontSize += 4;
    larger.lineSpacing = 2;
    session->setTheme(larger);
    ASSERT_TRUE(Testing::eventually([&] { return !session->isLoading(); }));
    const CodeTextAttributes attributes = CodeTextAttributes::of(larger);
    const QTextDocument& document = *session->textView().document();
    EXPECT_EQ(document.defaultFont(), attributes.format.font());
    // The cast gives null if the finished document has a layout of another class, which is why it
    // is asserted before the line height is read.
    const auto* layout = qobject_cast<const CodeTextLayout*>(document.documentLayout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->lineHeight(), attributes.lineHeight);
}

// Walks one session through every answer to a change on disk: follow it when clean, ignore it when
// it equals the buffer, record it when dirty, and then keep one's own text or take the disk's. The
// steps build on each other, so their order matters.
TEST(EditorSession, ACleanSessionFollowsTheDiskAndADirtyOneRecordsTheConflict) {
    EditedFile file("notes.txt", "one\ntwo\nthree\n");
    auto session = file.open();
    int revisions = session->textRevision();
    QTextCursor cursor = session->textView().textCursor();
    // Position 12 stands before the last letter of "three". The new text "short\n" has only 6
    // characters, so the caret is held to 6.
    cursor.setPosition(12);
    session->textView().setTextCursor(cursor);

    session->applyDiskText("short\n");
    EXPECT_EQ(session->text(), "short\n");
    EXPECT_EQ(session->textView().textCursor().position(), 6) << "the caret is kept, within the new text";
    EXPECT_FALSE(session->textView().document()->isUndoAvailable());
    EXPECT_FALSE(session->isDirty());
    EXPECT_GT(session->textRevision(), revisions);

    type(*session, "mine ");
    const QString mine = session->text();
    session->applyDiskText(mine);
    EXPECT_EQ(session->diskConflict(), std::nullopt) << "the buffer already holds what is on disk";
    // A disk text equal to the buffer raises no conflict but does not count as saved either; the
    // buffer is still measured against the earlier saved text.
    EXPECT_TRUE(session->isDirty());

    session->applyDiskText("theirs\n");
    EXPECT_EQ(session->diskConflict(), "theirs\n");
    // A later disk text replaces the recorded conflict, so the user always decides about the
    // newest one.
    session->applyDiskText("theirs again\n");
    EXPECT_EQ(session->diskConflict(), "theirs again\n");
    EXPECT_EQ(session->text(), mine) << "unsaved edits are never replaced";

    session->keepMyChanges();
    EXPECT_EQ(session->diskConflict(), std::nullopt);
    EXPECT_TRUE(session->isDirty());
    // keepMyChanges() has made this very text the saved one, so meeting it again on disk is no
    // news. Without that, each further look at the file would bring the settled conflict back.
    session->applyDiskText("theirs again\n");
    EXPECT_EQ(session->diskConflict(), std::nullopt) << "the kept-over disk text raises nothing";

    session->applyDiskText("newest\n");
    session->useDiskVersion();
    EXPECT_EQ(session->text(), "newest\n");
    EXPECT_FALSE(session->isDirty());
    EXPECT_EQ(session->diskConflict(), std::nullopt);
    EXPECT_FALSE(session->textView().document()->isUndoAvailable());
}

TEST(EditorSession, SavesThroughTheHostKeepingTheModeAndTheEncoding) {
    // The byte E9 followed by "\r" is not valid UTF-8, so the file is read as Latin-1. The mode
    // set next has execute bits, which a newly created file would not get by itself, so it shows
    // whether saving keeps the mode.
    EditedFile file("script.sh", "caf\xE9\r\necho\r\n");
    ::chmod(file.path().toLocal8Bit().constData(), 0751);
    auto session = file.open();
    EXPECT_EQ(session->encoding(), TextEncoding::latin1);
    QTextCursor cursor(session->textView().document()->findBlockByNumber(1));
    session->textView().setTextCursor(cursor);
    type(*session, "# ");
    ASSERT_TRUE(session->isDirty());

    EXPECT_EQ(finishedSave(*session), true);
    EXPECT_EQ(file.bytes(), "caf\xE9\r\n# echo\r\n");
    EXPECT_FALSE(session->isDirty());
    struct stat info{};
    ASSERT_EQ(::stat(file.path().toLocal8Bit().constData(), &info), 0);
    // The mask leaves the permission and special bits and drops the file type, which st_mode holds
    // as well.
    EXPECT_EQ(info.st_mode & 07777, 0751u);

    // What Latin-1 lacks is not written: another encoding would change the file's other characters.
    type(*session, QString::fromUtf8("\xE2\x86\x92"));
    EXPECT_EQ(finishedSave(*session), false);
    EXPECT_EQ(file.bytes(), "caf\xE9\r\n# echo\r\n");
    EXPECT_EQ(session->saveFailure(),
              QString::fromUtf8("“\xE2\x86\x92” on line 2 can't be written in ISO Latin 1, the encoding this file "
                                "is in, and writing it in another would change its other characters."));
    EXPECT_TRUE(session->isDirty());
    EXPECT_EQ(session->encoding(), TextEncoding::latin1);
}

// Files saved back as they were read, and with an edit only its bytes changed: the text is typed at the
// start of the second line.
TEST(EditorSession, ASaveWritesBackEveryByteNotEdited) {
    // Each file holds something that a plain decode and encode would alter. The UTF-16 text has
    // zero bytes, hence the explicit lengths: read byte by byte, its second line starts right
    // after the "\n" byte, so "x" lands before the zero and 12 bytes become 13. The literal before
    // "cut" is split because "c" is a hex digit and would be drawn into the escape.
    const struct {
        const char* name;
        QByteArray bytes;
        QString typed;
        std::optional<QByteArray> edited;  // none: the save is refused
    } cases[] = {
        {"UTF-8 with its last character cut", "caf\xC3\xA9 \xE2\x9C\x93\ncut \xE2\x82",
         QString::fromUtf8("\xE2\x86\x92"),
         "caf\xC3\xA9 \xE2\x9C\x93\n\xE2\x86\x92"
         "cut \xE2\x82"},
        {"UTF-8 with a lone 0xFF", "\xE6\x97\xA5 \xFF\r\nna\xC3\xAFve\r\n", QString::fromUtf8("\xE2\x86\x92"),
         "\xE6\x97\xA5 \xFF\r\n\xE2\x86\x92na\xC3\xAFve\r\n"},
        {"UTF-8 with a mark and a stray byte", "\xEF\xBB\xBFone\x80\ntwo\n", "x", "\xEF\xBB\xBFone\x80\nxtwo\n"},
        {"Latin-1", "caf\xE9\nna\xEFve\n", QString::fromUtf8("\xC3\xA9"), "caf\xE9\n\xE9na\xEFve\n"},
        {"Latin-1 given what it lacks", "caf\xE9\nna\xEFve\n", QString::fromUtf8("\xE2\x86\x92"), std::nullopt},
        {"ASCII with a lone 0xFF", "one \xFF\ntwo\n", "x", "one \xFF\nxtwo\n"},
        {"UTF-16 with its mark, read byte by byte", QByteArray("\xFF\xFEh\0i\0\n\0o\0k\0", 12), "x",
         QByteArray("\xFF\xFEh\0i\0\nx\0o\0k\0", 13)},
        {"CR LF", "one\r\ntwo\r\n", "x", "one\r\nxtwo\r\n"},
    };
    for (const auto& c : cases) {
        EditedFile file("notes.txt", c.bytes);
        auto session = file.open();
        // Saving without an edit comes first, so a byte changed by merely reading and writing is
        // told apart from one changed by the edit.
        EXPECT_EQ(finishedSave(*session), true) << c.name;
        EXPECT_EQ(file.bytes(), c.bytes) << c.name << ": nothing edited";

        session->textView().setTextCursor(QTextCursor(session->textView().document()->findBlockByNumber(1)));
        type(*session, c.typed);
        EXPECT_EQ(finishedSave(*session), c.edited.has_value()) << c.name;
        EXPECT_EQ(file.bytes(), c.edited.value_or(c.bytes)) << c.name;
        // A refused save leaves the file's bytes as they were and the buffer dirty, so the typed
        // text is not lost.
        EXPECT_EQ(session->isDirty(), !c.edited) << c.name;
    }
}

TEST(EditorSession, AFailedWriteStaysDirtyWithItsConflict) {
    EditedFile file("notes.txt", "one\n");
    auto session = file.open();
    type(*session, "x");
    session->applyDiskText("other\n");
    ASSERT_TRUE(session->diskConflict());
    // Settles the first conflict, so the one expected at the end can only come from the disk text
    // that follows.
    session->keepMyChanges();
    session->applyDiskText("other again\n");
    // The file's folder goes, so the host cannot write.
    session->setTarget(DocumentTarget::file(file.folder.filePath("gone"), "notes.txt"));
    EXPECT_EQ(finishedSave(*session), false);
    EXPECT_TRUE(session->isDirty());
    EXPECT_EQ(session->diskConflict(), "other again\n");
    EXPECT_FALSE(session->isSaving());
}

TEST(EditorSession, ASaveNeverOverwritesAChangeOnDiskNotYetSeen) {
    EditedFile file("notes.txt", "one\n");
    auto session = file.open();
    type(*session, "mine ");
    // Writes past the session, which is not told through applyDiskText(). The save itself has to
    // look at the file, find that it no longer holds the saved text, and record what it found as
    // the conflict.
    file.write("written elsewhere\n");
    EXPECT_EQ(finishedSave(*session), false);
    EXPECT_EQ(file.bytes(), "written elsewhere\n") << "nothing was written";
    EXPECT_EQ(session->diskConflict(), "written elsewhere\n");
    EXPECT_TRUE(session->isDirty());
    // Saving again while the conflict stands is refused on purpose, and says so.
    EXPECT_EQ(finishedSave(*session), false);
    EXPECT_EQ(session->saveFailure(), QString::fromUtf8("This file changed on disk while you were editing it. Choose "
                                                        "“Use the Version on Disk” or “Keep My Changes” first."));

    // Makes "written elsewhere\n" the saved text. The disk now matches it, so the next save finds
    // nothing unseen and may overwrite the file.
    session->keepMyChanges();
    EXPECT_EQ(finishedSave(*session), true) << "once the user chose, the save goes through";
    EXPECT_EQ(file.bytes(), "mine one\n");

    // A disk text equal to what is being saved is no conflict either.
    type(*session, "x");
    // The disk now differs from the saved text but equals the buffer. Nothing of anyone's would be
    // lost by writing, so the save must succeed.
    file.write(session->text().toUtf8());
    EXPECT_EQ(finishedSave(*session), true);
}

TEST(EditorSession, AFileThatGrewPastWhatAnEditorOpensIsComparedWhole) {
    // Past the limit, and a character of two bytes across it; in lines an editor shows whole.
    const QByteArray lines = (QByteArray(99, 'a') + '\n').repeated(EditorSession::readLimit / 100 + 1);
    // The first byte of the two-byte character is the last one within the limit, the second lies
    // just past it. A comparison that read only up to the limit would end in half a character and
    // take the unchanged file for a changed one.
    const QByteArray large = lines.left(EditorSession::readLimit - 1) + "\xC3\xA9" + QByteArray(100, 'b');
    EditedFile file("large.txt", large);
    auto session = file.open();
    ASSERT_EQ(session->encoding(), TextEncoding::utf8);
    type(*session, "x");
    EXPECT_EQ(finishedSave(*session), true) << "unchanged on disk: no conflict";
    EXPECT_EQ(session->diskConflict(), std::nullopt);
    EXPECT_EQ(file.bytes(), "x" + large);

    const QByteArray elsewhere = large + "tail";
    file.write(elsewhere);
    type(*session, "y");
    EXPECT_EQ(finishedSave(*session), false);
    EXPECT_EQ(session->diskConflict(), QString::fromUtf8(elsewhere)) << "the whole text on disk, decoded as it is";
    session->useDiskVersion();
    EXPECT_EQ(session->text(), QString::fromUtf8(elsewhere));
}

TEST(EditorSession, SavesStartedTogetherWriteOneAfterTheOther) {
    EditedFile file("notes.txt", "one\n");
    auto session = file.open();
    type(*session, "a");
    // The first save is under way with "aone\n" when "b" is typed, so the second has to write
    // "abone\n". It must also take the first one's result as the saved text, or it would meet that
    // on disk as a change made elsewhere.
    QFuture<bool> first = session->save();
    EXPECT_TRUE(session->isSaving());
    type(*session, "b");
    QFuture<bool> second = session->save();
    ASSERT_TRUE(Testing::eventually([&] { return first.isFinished() && second.isFinished(); }));
    EXPECT_TRUE(first.result());
    EXPECT_TRUE(second.result());
    EXPECT_EQ(file.bytes(), "abone\n") << "the later text is written last";
    EXPECT_FALSE(session->isDirty());
}

TEST(EditorSession, RevealSelectsWithinTheLineAndWaitsForAWindow) {
    QString text;
    for (int line = 1; line <= 40; ++line)
        text += line == 10 ? QStringLiteral("abc\n") : QStringLiteral("line %1\n").arg(line);
    EditedFile file("README.MD", text.toUtf8());
    auto session = file.open();
    EXPECT_FALSE(session->showsMarkdownSource());
    session->reveal({.line = 3, .column = 0, .length = 4, .focus = false});
    // Two locations are given before there is a window; only the later one is carried out once the
    // view is shown.
    session->reveal({.line = 10, .column = 4, .length = 3, .focus = true});
    EXPECT_TRUE(session->showsMarkdownSource()) << "a reveal shows the source of a Markdown file";
    EXPECT_EQ(session->textView().textCursor().position(), 0) << "no window yet: the location waits";

    session->textView().resize(500, 200);
    session->textView().show();
    const int lineEnd = session->textView().document()->findBlockByNumber(9).position() + 3;
    ASSERT_TRUE(Testing::eventually([&] { return session->textView().textCursor().position() == lineEnd; }));
    EXPECT_FALSE(session->textView().textCursor().hasSelection()) << "the column lies past the line's end";

    const struct {
        int line, column, length;
        int start, end;
    } cases[] = {
        {0, 2, 2, 2, 4},
        {500, 0, 3, 307, 307},
        {2, 5, 10, 12, 13},
    };
    for (const auto& c : cases) {
        session->reveal({.line = c.line, .column = c.column, .length = c.length, .focus = false});
        ASSERT_TRUE(Testing::eventually([&] {
            const QTextCursor cursor = session->textView().textCursor();
            return cursor.selectionStart() == c.start && cursor.selectionEnd() == c.end;
        })) << c.line;
    }
}

TEST(EditorSession, ARevealedSelectionShowsTheFindIndicatorUntilTheNextKey) {
    EditedFile file("notes.txt", "first line\nsecond line\nthird\n");
    auto session = file.open();
    CodeNSTextView& view = session->textView();
    // Records the indicator at each change, where no value means it was taken away.
    std::vector<std::optional<std::pair<int, int>>> shown;
    QObject::connect(&view, &CodeNSTextView::findIndicatorChanged, [&] { shown.push_back(view.findIndicator()); });
    view.resize(400, 200);
    view.show();
    const int second = view.document()->findBlockByNumber(1).position();

    session->reveal({.line = 2, .column = 7, .length = 4, .focus = false});
    ASSERT_TRUE(Testing::eventually([&] { return !shown.empty(); }));
    // The second line starts at 11, so column 7 and length 4 mark 18 to 22, the word "line".
    EXPECT_EQ(shown.front(), std::pair(second + 7, second + 11));

    // No selection, no indicator.
    shown.clear();
    session->reveal({.line = 3, .column = 2, .length = 0, .focus = false});
    const int third = view.document()->findBlockByNumber(2).position();
    ASSERT_TRUE(Testing::eventually([&] { return view.textCursor().position() == third + 2; }));
    // A change that removes the earlier indicator is allowed here; one that sets a new range is
    // not.
    for (const auto& indicator : shown) EXPECT_FALSE(indicator.has_value());

    // Drawn in the theme's yellow over the text, and gone at the next key.
    view.showFindIndicator(second + 7, second + 11);
    const QImage picture = view.viewport()->grab().toImage();
    const QTextLine line = view.document()->findBlockByNumber(1).layout()->lineAt(0);
    const QPointF origin = view.lineRect(view.document()->findBlockByNumber(1)).topLeft();
    // Within the mark's margin before the first character, half way down the line.
    const QPoint inside(int(std::floor(origin.x() + line.cursorToX(7))) - 1,
                        int(origin.y() + line.y() + line.height() / 2));
    const CodeTheme theme = darkCodeTheme();
    // The point is in the view's own units while the grabbed picture is in device pixels, so it is
    // scaled by the picture's ratio before the lookup.
    EXPECT_EQ(picture.pixelColor(inside * picture.devicePixelRatio()), codeColor(theme.palette.value(3)));
    // An arrow key changes no text, so the indicator has to go because of the key itself and not
    // because of an edit.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_FALSE(view.findIndicator().has_value());
}

// The gutter's rows must follow the text's line height, or the numbers would drift away from their
// lines. A theme touches only the looks, so the buffer stays clean.
TEST(EditorSession, AnEqualThemeChangesNothingAndSpacingMovesTheGutterRows) {
    EditedFile file("main.c", "int main(void) { return 0; }\n");
    auto session = file.open();
    const double rows = session->ruler().lineHeight();
    session->setTheme(darkCodeTheme());
    EXPECT_EQ(session->ruler().lineHeight(), rows);
    CodeTheme spaced = darkCodeTheme();
    spaced.lineSpacing = 2;
    session->setTheme(spaced);
    EXPECT_NE(session->ruler().lineHeight(), rows);
    EXPECT_FALSE(session->isDirty());
}

// Only what follows the last dot counts: "x.md.txt" ends in txt and is no Markdown, and "md"
// without a dot has no extension at all.
TEST(EditorSession, MarkdownIsTheExtensionInAnyCase) {
    const struct {
        const char* path;
        bool markdown;
    } cases[] = {
        {"README.MD", true},  {"notes.Markdown", true}, {"docs/page.mdx", true}, {"a.mkd", true}, {"b.mdown", true},
        {"notes.txt", false}, {"README", false},        {"x.md.txt", false},     {"md", false},
    };
    for (const auto& c : cases) EXPECT_EQ(EditorSession::isMarkdownPath(c.path), c.markdown) << c.path;
}

}  // namespace
