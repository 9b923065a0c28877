/*
 * Puts the note widgets through key presses, clicks and hover events, and checks what they show
 * and what they report back. The widgets keep little themselves: the editor card works on a draft
 * passed to it and hands the finished text to a callback, the note card and the send menu call the
 * host, and the alert follows the model's error. Tests of keys and focus first show a real window
 * and wait until it is exposed, while the table of card states reads widgets that were never
 * shown. Some tests also leave pictures when an environment variable names a folder.
 */
#include "Files/ReviewNotes/NoteCardView.h"
#include "Files/ReviewNotes/NoteDraft.h"
#include "Files/ReviewNotes/NoteEditorCard.h"
#include "Files/ReviewNotes/NoteTextView.h"
#include "Files/ReviewNotes/ReviewNotesAlert.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/ReviewNotes/ReviewSendMenu.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Controls/QuietIconButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Equal ends make a note on one line, as in `note(12, 12)`. The id is new with each call.
ReviewNote note(qint64 start, qint64 end, const QString& body = QStringLiteral("Check the bounds here.")) {
    return {QUuid::createUuid(), QStringLiteral("/p/a.txt"), start, end, body, QDateTime::currentDateTimeUtc()};
}

// Sends the event straight to the widget, which has handled it by the time this returns. The real
// pointer plays no part, so its place on the screen can't disturb the result.
void hover(QWidget& widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), widget.mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
}

bool shown(const QWidget& card, const char* name) {
    const auto* child = card.findChild<QWidget*>(name);
    // Asks whether the child would show if the card did, because some cards tested here are never
    // shown and plain `isVisible` would be false for all their children. A missing child counts as
    // not shown, just like a hidden one.
    return child && child->isVisibleTo(&card);
}

// Takes a picture for people to look at. Without the variable nothing is drawn or written, and no
// expectation depends on it.
void keep(QWidget& widget, const QString& name) {
    if (const QString shots = qEnvironmentVariable("TOLVA_GALLERY_DIR"); !shots.isEmpty())
        widget.grab().save(shots + u'/' + name + QStringLiteral(".png"));
}

// A window holding the field, so it can take the focus.
struct FieldWindow {
    QWidget window;
    // The window is its parent and deletes it. The window is declared first because this line
    // already needs its address.
    NoteTextView* field = new NoteTextView(&window);
    int submits = 0;
    int cancels = 0;

    explicit FieldWindow(const QString& text = {}) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        field->setText(text);
        // Both callbacks hold `this`, so the counters are valid as long as the window that owns
        // the field.
        field->submit = [this] { ++submits; };
        field->cancel = [this] { ++cancels; };
        window.resize(320, 300);
        window.show();
        // An EXPECT, since GoogleTest's ASSERT macros return from the function and can't be used
        // in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Handles the events still queued after the window came up, so the focus is settled before
        // a test types.
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST(NoteTextView, ReturnSubmitsShiftReturnBreaksTheLineEscapeCancels) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        int submits;
        int cancels;
    };
    // Shift decides whether Return breaks the line, whatever else is held: Ctrl+Shift+Return gives
    // "ab" and a new line with no submit, while Ctrl+Alt+Return submits. A submit or a cancel
    // leaves the text as it was.
    const std::vector<Case> cases = {
        {"return", Qt::Key_Return, Qt::NoModifier, "ab", 1, 0},
        {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, "ab", 1, 0},
        {"shift return", Qt::Key_Return, Qt::ShiftModifier, "ab\n", 0, 0},
        {"ctrl return", Qt::Key_Return, Qt::ControlModifier, "ab", 1, 0},
        {"ctrl shift return", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, "ab\n", 0, 0},
        {"ctrl alt return", Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, "ab", 1, 0},
        {"escape", Qt::Key_Escape, Qt::NoModifier, "ab", 0, 1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A new window for each case, so the counters start at zero and the text at "ab".
        FieldWindow test(QStringLiteral("ab"));
        ASSERT_TRUE(test.field->hasFocus()) << "the field takes the focus once shown";
        // The caret's place matters for the line break, which lands after "ab" only if the caret
        // stands at 2.
        EXPECT_EQ(test.field->textCursor().position(), 2) << "with the caret after its text";
        QTest::keyClick(test.field, each.key, each.modifiers);
        EXPECT_EQ(test.field->text(), each.text);
        EXPECT_EQ(test.submits, each.submits);
        EXPECT_EQ(test.cancels, each.cancels);
    }
}

// The height follows the number of lines and stops at ten. Four lines give four line spacings plus
// the insets, and eleven and twelve lines both give the height of ten.
TEST(NoteTextView, GrowsLineByLineUpToTenLines) {
    FieldWindow test;
    const int line = int(QFontMetricsF(test.field->font()).lineSpacing());
    const int empty = test.field->height();
    EXPECT_NEAR(empty, line + 2 * NoteTextView::verticalInset, 1);
    QStringList lines{QStringLiteral("1")};
    for (int count = 2; count <= 12; ++count) {
        lines << QString::number(count);
        test.field->setText(lines.join(u'\n'));
        // The spacing is multiplied before any rounding. It can be a fraction, and a rounded one
        // would be off by up to ten times the error at ten lines, more than the one pixel allowed.
        EXPECT_NEAR(test.field->height(), std::min(count, 10) * QFontMetricsF(test.field->font()).lineSpacing() + 6, 1)
            << count << " lines";
    }
}

TEST(NoteTextView, TypingReportsEachEditAndAnOutsideChangeReplacesTheText) {
    FieldWindow test;
    QStringList reported;
    // Each report carries the whole text and not the typed character, hence "h" and then "hi".
    QObject::connect(test.field, &BoundTextView::onTextChange, [&](const QString& text) { reported << text; });
    QTest::keyClicks(test.field, "hi");
    EXPECT_EQ(reported, (QStringList{"h", "hi"}));
    test.field->setText(QStringLiteral("from outside"));
    EXPECT_EQ(test.field->text(), "from outside");
    EXPECT_EQ(reported.size(), 2) << "a change from outside is no edit";
    test.field->setText(QStringLiteral("from outside"));
    // Moves the caret away from where it stood, so the next call shows whether setting an equal
    // text disturbs someone in the middle of editing.
    test.field->moveCursor(QTextCursor::Start);
    test.field->setText(QStringLiteral("from outside"));
    EXPECT_EQ(test.field->textCursor().position(), 0) << "an equal text is left alone";
}

// Text typed for a new note survives a move to another line, so a wrong pick costs nothing. Text
// from editing a stored note belongs to that note and must not slip into a new one, so beginning
// after an edit starts empty.
TEST(NoteDraft, BeginningKeepsANewNotesTextAndDropsAnEditedOnes) {
    NoteDraft draft;
    const NoteDraft::NewNote first{0, QStringLiteral("/p/a.txt"), {12, 12}};
    const NoteDraft::NewNote second{1, QStringLiteral("/p/b.txt"), {12, 20}};
    draft.begin(first);
    draft.setText(QStringLiteral("typed"));
    draft.begin(second);
    EXPECT_EQ(draft.text(), "typed");
    draft.edit(QUuid::createUuid(), QStringLiteral("stored body"));
    draft.begin(first);
    EXPECT_EQ(draft.text(), "");
    EXPECT_EQ(draft.target(), std::optional<NoteDraft::Target>(first));
    EXPECT_EQ(NoteDraft::title({12, 12}), "Line 12");
    // The ends may come in either order, as when lines are selected upwards. The title puts the
    // smaller one first.
    EXPECT_EQ(NoteDraft::title({20, 12}), "Lines 12-20");
}

TEST(NoteCardView, TitlesAndStatusParts) {
    EXPECT_EQ(NoteCardView::title(note(12, 12)), "Note on line 12");
    EXPECT_EQ(NoteCardView::title(note(3, 7)), "Note on lines 3-7");

    // `targetsAsked` counts how often the card asks the host where notes can go.
    struct Case {
        const char* name;
        bool sending;
        bool hovered;
        bool hasTargets;
        bool send, edit, remove, sendingShown;
        int targetsAsked;
    };
    // The destinations are asked for on hover, and not at all at rest or while sending. Without
    // them the send button stays away, but edit and delete still show. Sending hides all three
    // buttons and puts its label in their place, hovered or not.
    const std::vector<Case> cases = {
        {"at rest", false, false, true, false, false, false, false, 0},
        {"hovered", false, true, true, true, true, true, false, 1},
        {"hovered without destinations", false, true, false, false, true, true, false, 1},
        {"sending", true, false, true, false, false, false, true, 0},
        {"sending while hovered", true, true, true, false, false, false, true, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        int asked = 0;
        NoteCardView card(note(3, 7), CodeTheme(),
                          {.targets = [&]() -> std::optional<ReviewTargets> {
                               ++asked;
                               if (!each.hasTargets) return std::nullopt;
                               // Targets with nothing in them still count as an answer: the send
                               // button shows. Only the missing value above hides it.
                               return ReviewTargets{};
                           },
                           .send = {},
                           .edit = {},
                           .remove = {}});
        // Set before the hover, so the case that is both sending and hovered shows that the hover
        // asks for nothing.
        card.setSending(each.sending);
        hover(card, each.hovered);
        EXPECT_EQ(shown(card, "sendNote"), each.send);
        EXPECT_EQ(shown(card, "editNote"), each.edit);
        EXPECT_EQ(shown(card, "deleteNote"), each.remove);
        const auto labels = card.findChildren<QLabel*>();
        // The label is looked for by its text and must also be visible, as it may exist while
        // hidden.
        const bool sendingShown = std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel* label) {
            return label->text() == "Sending…" && label->isVisibleTo(&card);
        });
        EXPECT_EQ(sendingShown, each.sendingShown);
        EXPECT_EQ(asked, each.targetsAsked);
    }
}

TEST(NoteCardView, EditAndDeleteReachTheHost) {
    int edits = 0;
    int removals = 0;
    NoteCardView card(note(1, 1), CodeTheme(),
                      {.targets = {}, .send = {}, .edit = [&] { ++edits; }, .remove = [&] { ++removals; }});
    card.resize(360, 80);
    card.show();
    // The buttons are hidden until the card is hovered, so the clicks need this first. No targets
    // function is set here, which the hover has to cope with.
    hover(card, true);
    QTest::mouseClick(card.findChild<QuietIconButton*>("editNote"), Qt::LeftButton);
    QTest::mouseClick(card.findChild<QuietIconButton*>("deleteNote"), Qt::LeftButton);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(removals, 1);
}

TEST(ReviewSendMenu, ListsRunningAndNewAgents) {
    const QUuid running = QUuid::createUuid();
    // Running agents come first, then the kinds that can be started anew. The last field of a
    // running agent is the reason it can't take notes: the second one has such a reason, so its
    // entry shows that text in place of "Working" and is disabled.
    const ReviewTargets targets{
        {{running, AgentKind::claude, QStringLiteral("Claude in app"), QStringLiteral("Idle"), std::nullopt},
         {QUuid::createUuid(), AgentKind::codex, QStringLiteral("Codex"), QStringLiteral("Working"),
          QStringLiteral("It is busy.")}},
        {AgentKind::claude}};
    std::vector<ReviewDestination> chosen;
    QMenu menu;
    // The headings are actions of the menu too, so they count in the positions: 0 and 3 are
    // headings, 1 and 2 the running agents, 4 the new one.
    ReviewSendMenu::fill(menu, targets, [&](const ReviewDestination& destination) { chosen.push_back(destination); });
    QStringList texts;
    QList<bool> enabled;
    for (QAction* action : menu.actions()) {
        texts << action->text();
        enabled << action->isEnabled();
    }
    EXPECT_EQ(texts,
              (QStringList{"Send Notes To", "Claude in app\nIdle", "Codex\nIt is busy.", "New Agent", "Claude Code"}));
    EXPECT_FALSE(enabled[2]);
    menu.actions()[1]->trigger();
    menu.actions()[4]->trigger();
    // A destination is either the id of a running agent or the kind of a new one, and each entry
    // passes on the one it stands for.
    EXPECT_EQ(chosen, (std::vector<ReviewDestination>{running, AgentKind::claude}));

    QMenu empty;
    // With nothing to offer, both headings stay and each gets a line saying so, rather than an
    // empty menu.
    ReviewSendMenu::fill(empty, {}, [](const ReviewDestination&) {});
    texts.clear();
    for (QAction* action : empty.actions()) texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Send Notes To", "No Agents Running", "New Agent", "No Agents Detected"}));
}

TEST(NoteEditorCard, SavesTheTrimmedTextAndCancelResetsTheDraft) {
    // Declared before the window, so it is still there when the window deletes the card that works
    // on it.
    NoteDraft draft;
    draft.begin(NoteDraft::NewNote{0, QStringLiteral("/p/a.txt"), {12, 12}});
    QStringList saved;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new NoteEditorCard(NoteDraft::title({12, 12}), QStringLiteral("Add Note"), draft, CodeTheme(),
                                    [&](const QString& text) { saved << text; });
    layout->addWidget(card);
    window.resize(420, 160);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_EQ(card->saveButton().text(), "Add Note \u21B5");

    // Only white space: no save, and Return breaks no line.
    draft.setText(QStringLiteral("  \n "));
    // The text trims to nothing, which counts as empty. The key press below has to respect this as
    // the button does, since it doesn't go through a click.
    EXPECT_FALSE(card->saveButton().isEnabled());
    QTest::keyClick(&card->field(), Qt::Key_Return);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(draft.text(), "  \n ");

    draft.setText(QStringLiteral("  keep this \n"));
    EXPECT_TRUE(card->saveButton().isEnabled());
    keep(window, QStringLiteral("note-editor-card"));
    QTest::keyClick(&card->field(), Qt::Key_Return);
    // Trimming applies to what is handed over. The draft keeps its spaces and line break, so
    // nothing the user typed changes while a save is under way.
    EXPECT_EQ(saved, QStringList{"keep this"});
    EXPECT_EQ(draft.text(), "  keep this \n") << "the host resets the draft, not the card";

    // Escape is where the card does change the draft: both the target and the text are gone
    // afterwards.
    QTest::keyClick(&card->field(), Qt::Key_Escape);
    EXPECT_EQ(draft.target(), std::nullopt);
    EXPECT_EQ(draft.text(), "");
}

TEST(NoteEditorCard, AnEditOpensWithTheFocusAfterTheNotesText) {
    NoteDraft draft;
    const ReviewNote stored = note(3, 7, QStringLiteral("old text"));
    draft.edit(stored.id, stored.body);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card =
        new NoteEditorCard(NoteDraft::title({7, 3}), QStringLiteral("Save"), draft, CodeTheme(), [](const QString&) {});
    layout->addWidget(card);
    auto* shownCard = new NoteCardView(note(12, 12), CodeTheme(), {});
    layout->addWidget(shownCard);
    window.resize(420, 220);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Polled, because the focus may arrive after the window is exposed.
    ASSERT_TRUE(Testing::eventually([&] { return card->field().hasFocus(); }));
    // The caret stands at 8, the length of "old text", so typing goes on after the note and not
    // before it.
    EXPECT_EQ(card->field().textCursor().position(), stored.body.size());
    // Only for the picture, where the second card should show its buttons. Nothing is checked
    // after it.
    hover(*shownCard, true);
    keep(window, QStringLiteral("note-cards"));
}

TEST(ReviewNotesAlert, EachErrorShowsAsAnAlertWhoseOKClearsIt) {
    Platform::FakeMainExecutor executor;
    ReviewNotesModel model(std::make_shared<InMemoryReviewNoteStore>(), executor);
    // Called once, before any error is set, and good for both errors of the loop.
    ReviewNotesAlert::follow(model);
    QWidget window;
    window.resize(560, 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const auto kind : {ReviewNotesError::Kind::loadFailed, ReviewNotesError::Kind::saveFailed}) {
        const ReviewNotesError error{kind};
        // Returns while the alert is open. An alert that blocked here would never be answered,
        // because the click comes further down.
        model.setError(error);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(Testing::eventually([&] {
            // The test is given no pointer to the alert, so it looks through the application's
            // top-level windows. A box that is closed but not yet deleted is passed over by the
            // check for visibility.
            for (QWidget* shown : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QMessageBox*>(shown); found && found->isVisible()) box = found;
            return box != nullptr;
        }));
        EXPECT_EQ(box->text(), error.title());
        EXPECT_EQ(box->informativeText(), error.text());
        keep(*box, kind == ReviewNotesError::Kind::loadFailed ? "review-notes-unreadable" : "review-notes-unsaved");
        ASSERT_EQ(box->buttons().size(), 1);
        box->buttons().first()->click();
        // The click clears the error in the model, not just the box on the screen, so the next
        // error is again a change.
        EXPECT_EQ(model.error(), std::nullopt);
        // Waits until this box is hidden, or the next round could find it in place of its own.
        EXPECT_TRUE(Testing::eventually([&] { return !box->isVisible(); }));
    }
}
