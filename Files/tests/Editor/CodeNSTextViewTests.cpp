#include "Files/Editor/CodeNSTextView.h"

#include "Files/Editor/EditorSession.h"
#include "Files/Editor/LineNumberRuler.h"
#include "Files/tests/Editor/EditorTesting.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Controls/SteppedUndo.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace {

constexpr int runSteps = 6;

using Ask = std::function<void(CodeNSTextView&, bool undo)>;

void pressKeys(CodeNSTextView& view, bool undo) {
    QTest::keyClick(&view, Qt::Key_Z, undo ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
}

// As the Edit menu asks the focused widget.
void invokeSlot(CodeNSTextView& view, bool undo) { QMetaObject::invokeMethod(&view, undo ? "undo" : "redo"); }

void chooseFromContextMenu(CodeNSTextView& view, bool undo) {
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view.viewport(), &event);
    QMenu* menu = view.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions())
        if (action->objectName() == (undo ? u"edit-undo" : u"edit-redo")) chosen = action;
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->isEnabled());
    chosen->trigger();
    delete menu;
}

// Every way the editor is asked to undo or redo takes a run of steps (a Replace All's) back
// whole and puts it again; a step typed before the run is undone alone.
TEST(CodeNSTextView, EveryWayToUndoOrRedoTakesARunWhole) {
    const std::pair<const char*, Ask> ways[] = {
        {"keys", pressKeys}, {"the Edit menu", invokeSlot}, {"the context menu", chooseFromContextMenu}};
    QString lines;
    for (int line = 0; line < 10; ++line) lines += QStringLiteral("line %1\n").arg(line);
    for (const auto& [way, ask] : ways) {
        SCOPED_TRACE(way);
        EditedFile file("notes.txt", lines.toUtf8());
        const std::unique_ptr<EditorSession> session = file.open();
        CodeNSTextView& view = session->textView();
        view.resize(600, 400);
        view.show();
        QTextDocument& document = *view.document();
        QTest::keyClicks(&view, "typed ");
        const QString typed = document.toPlainText();
        ASSERT_TRUE(typed.startsWith("typed line 0"));
        SteppedUndo& stepped = SteppedUndo::of(document);
        const int from = document.availableUndoSteps();
        for (int step = 0; step < runSteps; ++step) {
            QTextCursor edit(document.findBlockByNumber(runSteps - step));
            edit.beginEditBlock();
            edit.insertText("new ");
            edit.endEditBlock();
            stepped.join(from);
        }
        const QString replaced = document.toPlainText();
        stepped.setSliceWork(std::chrono::nanoseconds(0));
        const auto settled = [&] { return Testing::eventually([&] { return !stepped.isStepping(); }); };

        ask(view, true);
        ASSERT_TRUE(settled());
        EXPECT_EQ(document.toPlainText(), typed) << "the run taken back whole";
        ask(view, false);
        ASSERT_TRUE(settled());
        EXPECT_EQ(document.toPlainText(), replaced) << "and put again";
        ask(view, true);
        ASSERT_TRUE(settled());
        ask(view, true);
        EXPECT_EQ(document.toPlainText(), lines) << "the typed word on its own";
    }
}

}  // namespace

namespace {

// A long file's document goes in with the ruler already as wide as its numbers need: a change
// of the text's width after would lay the whole text out again.
TEST(CodeNSTextView, ALongDocumentGoesInWithTheRulerItsNumbersNeed) {
    const EditedFile file("long.txt", QByteArray("line\n").repeated(200'000));
    const auto session = file.opening();
    CodeNSTextView& view = session->textView();
    view.resize(600, 400);
    view.show();
    std::optional<std::pair<int, int>> asItWentIn;  // the ruler's thickness and the text's width
    QObject::connect(&view, &CodeNSTextView::documentReplaced, &view,
                     [&] { asItWentIn = std::pair(view.ruler().thickness(), view.viewport()->width()); });
    ASSERT_TRUE(Testing::eventually([&] { return !session->isLoading() && asItWentIn; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.ruler().digits(), 6);
    EXPECT_EQ(asItWentIn, std::pair(view.ruler().thickness(), view.viewport()->width()));
}

// Code reads left to right whatever a line starts with: a line opening with a Hebrew word
// runs from the left edge, its end at the right.
TEST(CodeNSTextView, ALineStartingWithARightToLeftWordReadsLeftToRight) {
    const EditedFile file("names.txt", QStringLiteral("\u05e9\u05dc\u05d5\u05dd = x\nplain = y\n").toUtf8());
    const auto session = file.opening();
    CodeNSTextView& view = session->textView();
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(Testing::eventually([&] { return !session->isLoading(); }));
    const auto xOf = [&](int line, bool atEnd) {
        const QTextBlock block = view.document()->findBlockByNumber(line);
        QTextCursor cursor(block);
        if (atEnd) cursor.setPosition(block.position() + block.length() - 1);
        return view.cursorRect(cursor).left();
    };
    EXPECT_GT(xOf(0, true), xOf(1, false) + 20);
}

}  // namespace
