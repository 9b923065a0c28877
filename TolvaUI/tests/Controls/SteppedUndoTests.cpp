#include "TolvaUI/Controls/SteppedUndo.h"

#include "TestSupport/Patience.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr int runSteps = 6;

// A document of ten lines, a typed word on the first, then a run of steps each putting a word
// at the start of a line, as a Replace All puts its slices in.
struct History {
    QTextDocument document;
    QString typed;
    QString replaced;
    SteppedUndo& undo = SteppedUndo::of(document);

    History() {
        QString text;
        for (int line = 0; line < 10; ++line) text += QStringLiteral("line %1\n").arg(line);
        document.setPlainText(text);
        document.clearUndoRedoStacks();
        QTextCursor(&document).insertText(QStringLiteral("typed "));
        typed = document.toPlainText();
        const int from = document.availableUndoSteps();
        for (int step = 0; step < runSteps; ++step) {
            QTextCursor edit(document.findBlockByNumber(runSteps - step));
            edit.beginEditBlock();
            edit.insertText(QStringLiteral("new "));
            edit.endEditBlock();
            undo.join(from);
        }
        replaced = document.toPlainText();
        undo.setSliceWork(std::chrono::nanoseconds(0));
    }
    bool settled() const {
        return Testing::eventually([this] { return !undo.isStepping(); });
    }
};

// One undo takes the run back a step a turn, the events posted between its turns first; one
// redo puts it again; a step made before the run stays a step of its own.
TEST(SteppedUndo, TakesTheRunBackAndPutsItAgainAStepATurn) {
    History history;
    // A document tells its edits once it has a layout.
    history.document.documentLayout();
    int changes = 0;
    bool probing = false;
    QObject context;
    QObject::connect(&history.document, &QTextDocument::contentsChange, &context, [&] {
        // Only the run's steps, not the test's own undo and redo.
        if (!history.undo.isStepping()) return;
        ++changes;
        EXPECT_FALSE(probing) << "a step ran before the events posted after the one before it";
        probing = true;
        QMetaObject::invokeMethod(&context, [&] { probing = false; }, Qt::QueuedConnection);
    });
    // The run taken back (or put again) whole, and how many edits that made.
    const auto stepped = [&](bool back) -> std::optional<int> {
        changes = 0;
        probing = false;
        if (!(back ? history.undo.undo() : history.undo.redo())) return std::nullopt;
        EXPECT_TRUE(history.undo.isStepping());
        if (!history.settled()) return std::nullopt;
        return changes;
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(stepped(true), runSteps) << "a step a turn";
        EXPECT_EQ(history.document.toPlainText(), history.typed) << round;
        EXPECT_EQ(stepped(false), runSteps);
        EXPECT_EQ(history.document.toPlainText(), history.replaced) << round;
    }
    ASSERT_TRUE(stepped(true));
    EXPECT_FALSE(history.undo.undo()) << "the typed word is not the run's: an ordinary undo takes it";
    history.document.undo();
    EXPECT_EQ(history.document.toPlainText(), history.typed.mid(QStringLiteral("typed ").size()));
    EXPECT_FALSE(history.undo.redo()) << "nor does it put it again";
    history.document.redo();
    EXPECT_EQ(stepped(false), runSteps) << "the run is next again";
    EXPECT_EQ(history.document.toPlainText(), history.replaced);
}

// Two runs with a word typed between them (a Replace All cut short by typing, then done
// again): each is taken back whole and put again whole, the word on its own between them.
TEST(SteppedUndo, EachOfTwoRunsGoesWhole) {
    History history;
    QTextCursor(history.document.lastBlock()).insertText(QStringLiteral("word "));
    const QString worded = history.document.toPlainText();
    const int from = history.document.availableUndoSteps();
    for (int step = 0; step < 3; ++step) {
        QTextCursor edit(history.document.findBlockByNumber(8 - step));
        edit.beginEditBlock();
        edit.insertText(QStringLiteral("later "));
        edit.endEditBlock();
        history.undo.join(from);
    }
    const QString last = history.document.toPlainText();
    const auto whole = [&](bool back) {
        return (back ? history.undo.undo() : history.undo.redo()) && history.settled();
    };
    ASSERT_TRUE(whole(true));
    EXPECT_EQ(history.document.toPlainText(), worded);
    EXPECT_FALSE(history.undo.undo()) << "the word is an ordinary step";
    history.document.undo();
    EXPECT_EQ(history.document.toPlainText(), history.replaced);
    ASSERT_TRUE(whole(true));
    EXPECT_EQ(history.document.toPlainText(), history.typed);
    ASSERT_TRUE(whole(false));
    EXPECT_EQ(history.document.toPlainText(), history.replaced);
    EXPECT_FALSE(history.undo.redo());
    history.document.redo();
    ASSERT_TRUE(whole(false));
    EXPECT_EQ(history.document.toPlainText(), last);
}

// An edit made where it takes the run's steps out of the history, or into the run while it goes,
// ends the run: its steps left are then steps of their own.
TEST(SteppedUndo, AnotherEditEndsTheRun) {
    {
        History edited;
        QTextCursor(&edited.document).insertText(QStringLiteral("more "));
        EXPECT_FALSE(edited.undo.undo()) << "the edit after the run is undone first";
    }
    {
        History stepping;
        ASSERT_TRUE(stepping.undo.undo());
        QTextCursor(&stepping.document).insertText(QStringLiteral("meanwhile "));
        ASSERT_TRUE(stepping.settled());
        EXPECT_TRUE(stepping.document.toPlainText().startsWith(QStringLiteral("meanwhile typed ")));
        EXPECT_NE(stepping.document.toPlainText(), QStringLiteral("meanwhile ") + stepping.typed)
            << "the rest of the run stays";
        EXPECT_FALSE(stepping.undo.undo());
    }
    {
        History retyped;
        ASSERT_TRUE(retyped.undo.undo());
        ASSERT_TRUE(retyped.settled());
        QTextCursor(&retyped.document).insertText(QStringLiteral("again "));
        EXPECT_FALSE(retyped.undo.redo()) << "typing over an undone run drops it";
        EXPECT_FALSE(retyped.undo.undo());
    }
}

}  // namespace
