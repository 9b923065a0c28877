/*
 * Runs the notes side of a diff view against real git repositories and an in-memory note store.
 * The fixture builds a repository with one changed line and opens a loaded view on it, standing in
 * itself for the delivery of notes. Tests then drive the view, its draft and its notes bar, and
 * read the results back from the notes model or from cards looked up by key: "draft" for the
 * editor of a new note, "note:" and an id for a stored one. Many effects arrive on later turns of
 * the event loop, so checks poll for them or process events first. The fixture has to outlive each
 * view it opens.
 */
#include "Files/Diff/CardHeights.h"
#include "Files/Diff/DiffCardSlot.h"
#include "Files/Diff/DiffDocumentView.h"
#include "Files/Diff/DiffNotesBar.h"
#include "Files/Documents/DocumentsModel.h"
#include "Files/ReviewNotes/NoteCardView.h"
#include "Files/ReviewNotes/NoteEditorCard.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/tests/Diff/DiffDocumentTesting.h"
#include "Files/tests/Editor/EditorTesting.h"
#include "TestSupport/Patience.h"
#include "Platform/Desktop/FocusedValues.h"
#include "TolvaCore/MenuValues.h"
#include "TolvaUI/tests/ScriptedAlerts.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// A repository "r" whose a.py of 40 lines had its line 30 changed, shown in a diff document
// of a workspace whose notes live in a model of their own and go to a new Claude, answered
// with `failure`.
struct NotesFixture final : ReviewDelivery {
    // Members are initialised in this order, and the host comes from the repositories, so they
    // must stay declared first.
    GitTesting::Repositories repositories;
    std::shared_ptr<WorkspaceHost> host = repositories.host();
    DocumentsModel documents;
    ReviewNotesModel notes{std::make_shared<InMemoryReviewNoteStore>()};
    QUuid workspace = QUuid::createUuid();
    QString head;
    // What `send` was given, in call order, so that a test can check both how many sends took
    // place and what each one said.
    std::vector<std::pair<QString, ReviewDestination>> delivered;
    // Empty means that a send succeeds; a text is the reason it fails with. `send` copies it when
    // called, so a test sets it before sending.
    std::optional<QString> failure;

    // The head is read before the file is changed. It therefore names the commit with the
    // unchanged text, and tests that commit the change use it as that commit's parent.
    NotesFixture() {
        repositories.repository("r", {{"a.py", numberedText(40, "value")}});
        head = QString::fromUtf8(repositories.git("r", {"rev-parse", "HEAD"})).trimmed();
        QByteArray changed = numberedText(40, "value");
        changed.replace("value 30\n", "value thirty\n");
        repositories.write("r/a.py", changed);
    }
    QString root() const { return repositories.path("r"); }
    // The workspace asked for makes no difference: the answer is an empty first list and a single
    // agent kind.
    ReviewTargets targets(const QUuid&) const override { return {{}, {AgentKind::claude}}; }
    // Records the call and returns a future that has already finished, so the outcome is fixed
    // before the caller starts waiting. Without finish(), the promise's destructor would cancel
    // the future.
    QFuture<std::optional<QString>> send(const QString& prompt, const ReviewDestination& destination,
                                         const QUuid&) override {
        delivered.emplace_back(prompt, destination);
        QPromise<std::optional<QString>> promise;
        promise.start();
        promise.addResult(failure);
        promise.finish();
        return promise.future();
    }
    // Holds plain pointers to this fixture's model and to the fixture itself. Tests declare the
    // fixture before the view, so the view is destroyed first and the pointers stay valid for its
    // whole life.
    DiffEnvironment environment() {
        return {.defaultLayout = DiffLayout::inlineLayout, .notes = &notes, .delivery = this};
    }
    // Opens the target in a visible view and returns once its diff is there, so callers can read
    // rows and `loaded()` at once. The layout given here overrides the one in `environment()`.
    std::unique_ptr<DiffDocumentView> show(const DocumentTarget& target, DiffLayout layout = DiffLayout::inlineLayout,
                                           const CodeTheme& theme = darkCodeTheme()) {
        DiffEnvironment shown = environment();
        shown.defaultLayout = layout;
        auto view = std::make_unique<DiffDocumentView>(OpenDocument{QUuid::createUuid(), workspace, target, false},
                                                       host, theme, std::nullopt, documents, shown);
        // The size decides how many lines are in sight, and so how many cards are made; the limits
        // on card counts further down depend on it.
        view->resize(900, 700);
        view->show();
        // Both halves are needed: a result must be present and no load may still be running. It is
        // an EXPECT because an ASSERT returns without a value, which a function with a result
        // can't do; after a timeout the view is still returned.
        EXPECT_TRUE(Testing::eventually([&] { return view->loader().loaded() && !view->loader().isLoading(); }));
        return view;
    }
    DocumentTarget workingTree() const { return DocumentTarget::workingTree(root(), "a.py", std::nullopt, false); }
    // Builds a note without storing it. Each one has an id of its own, so two notes on the same
    // lines stay distinct. Tests that need another file overwrite the path before adding it.
    ReviewNote note(qint64 start, qint64 end, const QString& body = QStringLiteral("Look here.")) const {
        return {QUuid::createUuid(), QStringLiteral("a.py"), start, end, body, QDateTime::currentDateTime()};
    }
};

// The row index of a new-side line among the rows.
int rowOf(const std::vector<DiffPresentation::Line>& rows, int newLine) {
    for (int row = 0; row < int(rows.size()); ++row)
        if (rows[size_t(row)].kind != DiffPresentation::Kind::removed && rows[size_t(row)].gutter.newNumber == newLine)
            return row;
    // No row shows the line, for example because it is inside a fold.
    return -1;
}

// A null widget gives an empty list, so a missing card makes a `contains` check fail instead of
// crashing the test.
QStringList labels(const QWidget* widget) {
    QStringList texts;
    if (widget)
        for (const QLabel* label : widget->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

// Processes pending events first, so that cards queued by an earlier step get their chance to
// appear. The result is null when there is no card under the key or when it isn't a DiffCardSlot.
// As events run here, look a card up again after another call instead of keeping an old pointer.
QWidget* cardContent(CodeTextView& view, const QString& key) {
    QCoreApplication::processEvents();
    auto* slot = qobject_cast<DiffCardSlot*>(view.card(key));
    return slot ? slot->content() : nullptr;
}

TEST(DiffNotes, APressOrADragOverRowsBeginsANoteOfTheirLines) {
    NotesFixture f;
    auto view = f.show(f.workingTree());
    view->openDiffLink(QUrl("tolva-diff://expand/0:1"));
    const auto& rows = view->rendering().presentation().lines;
    const int twelve = rowOf(rows, 12);
    ASSERT_GE(twelve, 0);
    ASSERT_TRUE(view->canStartNote(twelve, rows));

    view->beginNote(twelve, twelve, rows);
    EXPECT_TRUE(labels(cardContent(*view->inlineView(), "draft")).contains("Line 12"));
    view->draft().setText("typed");
    // The draft's row stands under line 12 and splits the unchanged run there.
    view->openDiffLink(QUrl("tolva-diff://expand/0:13"));
    view->beginNote(twelve, rowOf(view->rendering().presentation().lines, 20), view->rendering().presentation().lines);
    EXPECT_TRUE(labels(cardContent(*view->inlineView(), "draft")).contains("Lines 12-20"))
        << labels(cardContent(*view->inlineView(), "draft")).join(u'|').toStdString();
    EXPECT_EQ(view->draft().text(), "typed") << "the text moves with the draft";
    snapWidget(*view, "diff-note-draft");

    // Removed rows and folds take no note; nothing begins over them alone.
    const auto& shown = view->rendering().presentation().lines;
    for (int row = 0; row < int(shown.size()); ++row)
        if (shown[size_t(row)].kind == DiffPresentation::Kind::removed ||
            shown[size_t(row)].kind == DiffPresentation::Kind::collapsed) {
            EXPECT_FALSE(view->canStartNote(row, shown)) << row;
        }
}

TEST(DiffNotes, AddNoteStoresTheNoteAndItsCardTakesTheEditorsPlace) {
    NotesFixture f;
    auto view = f.show(f.workingTree());
    const auto& rows = view->rendering().presentation().lines;
    view->beginNote(rowOf(rows, 30), rowOf(rows, 31), rows);
    auto* editor = qobject_cast<NoteEditorCard*>(cardContent(*view->inlineView(), "draft"));
    ASSERT_TRUE(editor);
    // The spaces at both ends are there to be trimmed: the stored body is expected to be "Why
    // thirty?" alone.
    view->draft().setText("  Why thirty?  ");
    QTest::mouseClick(&editor->saveButton(), Qt::LeftButton);
    const QList<ReviewNote> saved = f.notes.notes(f.workspace);
    // An ASSERT, since the lines below index the first element.
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].path, "a.py");
    EXPECT_EQ(saved[0].startLine, 30);
    EXPECT_EQ(saved[0].endLine, 31);
    EXPECT_EQ(saved[0].body, "Why thirty?");
    // Saving ends the draft, so its target is empty again and a new note can be begun.
    EXPECT_FALSE(view->draft().target().has_value());
    const QString key = "note:" + saved[0].id.toString(QUuid::WithoutBraces).toUpper();
    auto* card = qobject_cast<NoteCardView*>(cardContent(*view->inlineView(), key));
    ASSERT_TRUE(card);
    EXPECT_EQ(view->inlineView()->card("draft"), nullptr) << "the draft's row went";
    snapWidget(*view, "diff-note-card");

    // Editing shows the editor in the card's row with the note's text.
    view->editNote(saved[0]);
    // An edit keeps the note's own key, unlike a new note, whose editor stands under "draft".
    EXPECT_TRUE(qobject_cast<NoteEditorCard*>(cardContent(*view->inlineView(), key)));
    EXPECT_EQ(view->draft().text(), "Why thirty?");
}

TEST(DiffNotes, TheNoteEditorsButtonsAreInTheInterfacesFontNotTheCodes) {
    NotesFixture f;
    auto view = f.show(f.workingTree());
    const auto& rows = view->rendering().presentation().lines;
    view->beginNote(rowOf(rows, 30), rowOf(rows, 30), rows);
    auto* editor = qobject_cast<NoteEditorCard*>(cardContent(*view->inlineView(), "draft"));
    ASSERT_TRUE(editor);
    // The font the application sets for push buttons by class name, which is what the editor's
    // buttons should have whatever their parent uses.
    const QFont interface = QApplication::font("QPushButton");
    // A precondition of the test: if the card's font were the interface's as well, buttons that
    // wrongly inherited it would pass unnoticed.
    ASSERT_NE(editor->parentWidget()->font().family(), interface.family()) << "the card stands in the code's font";
    const QList<QPushButton*> buttons = editor->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    for (const QPushButton* button : buttons) {
        // QFontInfo gives the family really used after matching, so two requests under different
        // names that resolve to the same font count as equal.
        EXPECT_EQ(QFontInfo(button->font()).family(), QFontInfo(interface).family()) << button->text().toStdString();
        EXPECT_EQ(button->font().pointSizeF(), interface.pointSizeF()) << button->text().toStdString();
    }
}

// Light to dark with a note's card and an editor's open: both take the new theme's ink.
TEST(DiffNotes, CardsTakeTheNewThemeWhenItChanges) {
    NotesFixture f;
    const CodeTheme light =
        CodeTheme::make(TerminalTheme::builtIn("Default Light").value_or(TerminalTheme()), AppearanceSettings());
    const CodeTheme dark = darkCodeTheme();
    // The light theme falls back to a default one when the built-in isn't found. This stops the
    // test if that left both themes equally light or dark, as a change between them would then
    // prove nothing.
    ASSERT_TRUE(!light.isDark && dark.isDark);
    const ReviewNote note = f.note(30, 30, QStringLiteral("Why thirty?"));
    f.notes.add(note, f.workspace);
    const DocumentTarget target = f.workingTree();
    auto view = f.show(target, DiffLayout::inlineLayout, light);
    const auto& rows = view->rendering().presentation().lines;
    view->beginNote(rowOf(rows, 32), rowOf(rows, 32), rows);
    const QString key = "note:" + note.id.toString(QUuid::WithoutBraces).toUpper();
    // Finds a label by its exact text and returns its ink. QColor::rgb() always has full alpha, so
    // the 0 returned for a missing label equals no expected colour and the comparison fails.
    const auto ink = [&](const QString& shown, const QString& text) {
        for (const QLabel* label : cardContent(*view->inlineView(), shown)->findChildren<QLabel*>())
            if (label->text() == text) return label->palette().color(QPalette::WindowText).rgb();
        return QRgb(0);
    };
    // `ink` uses the card's content without a null check, so both cards must be known to exist
    // before it is called.
    ASSERT_TRUE(cardContent(*view->inlineView(), key));
    ASSERT_TRUE(qobject_cast<NoteEditorCard*>(cardContent(*view->inlineView(), "draft")));
    EXPECT_EQ(ink(key, "Why thirty?"), qColor(light.foreground).rgb());
    snapWidget(*view, "diff-note-card-light");

    // The same view gets the new inputs in place, with the same workspace and target, so the
    // note's card and the open draft have to survive the change and be recoloured.
    view->setInputs(OpenDocument{QUuid::createUuid(), f.workspace, target, false}, f.host, dark, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(ink(key, "Why thirty?"), qColor(dark.foreground).rgb()) << "the note's text";
    QColor caption = qColor(dark.foreground);
    caption.setAlphaF(float(NoteCardView::secondaryAlpha));
    EXPECT_EQ(ink(key, "Note on line 30"), caption.rgb()) << "its title";
    EXPECT_EQ(ink("draft", "Line 32"), caption.rgb()) << "the editor's title";
    for (const QPushButton* button : cardContent(*view->inlineView(), "draft")->findChildren<QPushButton*>()) {
        // Lightness runs from 0 to 255. Text at 230 on a button at 60 differs by 170 and passes;
        // dark text left over on a dark button would not.
        const QPalette& colors = button->palette();
        EXPECT_GT(std::abs(colors.color(QPalette::ButtonText).lightness() - colors.color(QPalette::Button).lightness()),
                  120)
            << button->text().toStdString();
    }
    snapWidget(*view, "diff-note-card-dark-after-light");
}

TEST(DiffNotes, CommitDiffsShowNotesButTakeNone) {
    NotesFixture f;
    f.repositories.git("r", {"commit", "-qam", "thirty"});
    const QString hash = QString::fromUtf8(f.repositories.git("r", {"rev-parse", "HEAD"})).trimmed();
    const ReviewNote note = f.note(30, 30);
    f.notes.add(note, f.workspace);
    const CommitReference commit{hash, f.head, "thirty", "Ada", QDateTime::currentDateTime()};
    auto view = f.show(DocumentTarget::commitFile(f.root(), "a.py", commit, std::nullopt));
    const auto& rows = view->rendering().presentation().lines;
    for (int row = 0; row < int(rows.size()); ++row) EXPECT_FALSE(view->canStartNote(row, rows));
    EXPECT_TRUE(qobject_cast<NoteCardView*>(
        cardContent(*view->inlineView(), "note:" + note.id.toString(QUuid::WithoutBraces).toUpper())));
}

TEST(DiffNotes, AddNoteForTheAIIsOnForTheWorkingTreeAndAllChangesAndOffForCommits) {
    NotesFixture f;
    f.repositories.git("r", {"commit", "-qam", "thirty"});
    const QString hash = QString::fromUtf8(f.repositories.git("r", {"rev-parse", "HEAD"})).trimmed();
    const CommitReference commit{hash, f.head, "thirty", "Ada", QDateTime::currentDateTime()};
    f.repositories.write("r/a.py", numberedText(41, "value"));
    const struct {
        const char* name;
        DocumentTarget target;
        bool published;
    } cases[] = {
        {"working tree", f.workingTree(), true},
        {"all changes", DocumentTarget::allChanges(f.root(), {}), true},
        {"a file of a commit", DocumentTarget::commitFile(f.root(), "a.py", commit, std::nullopt), false},
        {"a commit", DocumentTarget::commitOf(f.root(), {}, commit), false},
    };
    for (const auto& c : cases) {
        auto view = f.show(c.target);
        view->activateWindow();
        // Windows are activated asynchronously and the shared values follow the focused window.
        // Reading the action before this view has the focus could give the previous case's answer.
        ASSERT_TRUE(Testing::eventually([&] {
            return Platform::FocusedValues::shared().focusedWindow() == view->windowHandle();
        })) << c.name;
        const auto action = Platform::FocusedValues::shared().value(MenuValues::addReviewNote);
        EXPECT_EQ(action.has_value(), c.published) << c.name;
        // A case without the action ends here. For all changes its presence is enough; the working
        // tree goes on to perform it.
        if (!action || c.target.kind != DocumentTarget::Kind::workingTree) continue;
        // The action starts a note on the selected lines.
        const int row = rowOf(view->rendering().presentation().lines, 41);
        ASSERT_GE(row, 0);
        // The text has one block for each row, so a row index serves as a block number. The check
        // above keeps -1 from being used as one.
        QTextCursor cursor(view->inlineView()->textView().document()->findBlockByNumber(row));
        // The cursor selects nothing, and a bare caret stands for its own line: the draft's range
        // becomes 41 to 41.
        view->inlineView()->textView().setTextCursor(cursor);
        action->perform();
        ASSERT_TRUE(view->draft().target().has_value());
        // std::get throws if the target holds another alternative, so this also checks that the
        // action began a new note and not an edit.
        EXPECT_EQ(std::get<NoteDraft::NewNote>(*view->draft().target()).lines, (std::pair<qint64, qint64>(41, 41)));
    }
}

TEST(DiffNotes, SideBySideCardsFaceSpacersAsTallAsThem) {
    NotesFixture f;
    const ReviewNote note = f.note(30, 30, "A longer note\nover two lines.");
    f.notes.add(note, f.workspace);
    auto view = f.show(f.workingTree(), DiffLayout::sideBySide);
    const QString key = "note:" + note.id.toString(QUuid::WithoutBraces).toUpper();
    // A card's height is known only once it has been laid out, and the facing spacer is sized from
    // that.
    ASSERT_TRUE(Testing::eventually([&] { return view->cardHeights().heights().contains(key); }));
    auto* spacer = qobject_cast<CardSpacer*>(view->leftView()->card("spacer:" + key));
    ASSERT_TRUE(spacer);
    // The recorded height is the whole row's, with 8 points around the card. A row of 100 gives a
    // spacer of 92, which with the same margin makes a row of 100 in the other column.
    EXPECT_EQ(spacer->spacerHeight(), view->cardHeights().heights().value(key) - 8);
    ASSERT_TRUE(Testing::eventually([&] {
        return view->leftView()->cardRowHeight("spacer:" + key) == view->rightView()->cardRowHeight(key);
    })) << "both columns stay level";
    EXPECT_FALSE(view->leftView()->textView().ruler().annotationDelegate()) << "the left column starts no note";
    snapWidget(*view, "diff-note-side-by-side");
}

// The key comes from the id alone, so editing a note's text leaves its card under the same key.
// The id is written in upper case without braces, and a lookup must use just that form.
QString keyOf(const ReviewNote& note) { return "note:" + note.id.toString(QUuid::WithoutBraces).toUpper(); }

// The card list: each source's notes in stored order, the draft after them, and the cards
// of a path again for each source of that path; notes of other paths have none.
TEST(DiffNotes, TheCardListHoldsEachSourcesNotesInStoredOrderAndTheDraftLast) {
    NotesFixture f;
    const ReviewNote later = f.note(30, 30, "Stored first");
    const ReviewNote earlier = f.note(5, 30, "Stored second");
    ReviewNote elsewhere = f.note(30, 30);
    elsewhere.path = "b.py";
    for (const ReviewNote& note : {later, elsewhere, earlier}) f.notes.add(note, f.workspace);
    auto view = f.show(f.workingTree());
    const auto& rows = view->rendering().presentation().lines;
    view->beginNote(rowOf(rows, 30), rowOf(rows, 30), rows);
    std::vector<DiffPresentation::Source> sources = view->loader().loaded()->sources;
    ASSERT_EQ(sources.size(), 1u);
    // The same source twice, to stand for one path that appears in two parts of a diff. The cards
    // must come out twice, under source indexes 0 and 1.
    sources.push_back(sources.front());
    // Each entry is a source index, the note's last line and the card's key. The note on b.py has
    // no entry.
    const std::vector<DiffPresentation::Card> expected = {
        {0, 30, keyOf(later)}, {0, 30, keyOf(earlier)}, {0, 30, "draft"},
        {1, 30, keyOf(later)}, {1, 30, keyOf(earlier)}, {1, 30, "draft"},
    };
    EXPECT_EQ(view->noteCards(sources), expected);
}

constexpr int manyNotes = 2'000;

// Every line of a.py changed and a note on each, kept in `added`: its diff shown with all its
// lines filled.
std::unique_ptr<DiffDocumentView> showManyNotes(NotesFixture& f, std::vector<ReviewNote>& added) {
    f.repositories.write("r/a.py", numberedText(manyNotes, "changed"));
    for (int line = 1; line <= manyNotes; ++line) {
        added.push_back(f.note(line, line, "Note " + QString::number(line)));
        f.notes.add(added.back(), f.workspace);
    }
    // `show` returns when the diff is loaded, but its rows may still be filling in. The wait that
    // follows lets them finish, so that the scroll bar's maximum stands for the whole text.
    auto view = f.show(f.workingTree());
    EXPECT_TRUE(
        Testing::eventually([&] { return !view->rendering().formattedRows() && !view->inlineView()->isFilling(); }));
    QCoreApplication::processEvents();
    return view;
}

// Thousands of notes on one changed file: cards are made for the lines near sight only, and
// scrolling brings the far ones in and lets the passed ones go.
TEST(DiffNotes, ThousandsOfNotesMakeCardsOnlyNearSight) {
    NotesFixture f;
    std::vector<ReviewNote> added;
    auto view = showManyNotes(f, added);
    CodeTextView& code = *view->inlineView();
    EXPECT_TRUE(code.card(keyOf(added.front())));
    // Out of 2,000 notes only those near the visible lines may have widgets; the limit leaves room
    // for some beyond the edges.
    EXPECT_LT(view->findChildren<NoteCardView*>().size(), 60) << "no card per note out of sight";
    QScrollBar& bar = *code.textView().verticalScrollBar();
    bar.setValue(bar.maximum());
    // Cards are made over several turns, so the last one is polled for and not expected straight
    // after the scroll.
    ASSERT_TRUE(Testing::eventually([&] { return code.card(keyOf(added.back())) != nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(code.card(keyOf(added.front()))) << "the passed ones go";
    EXPECT_LT(view->findChildren<NoteCardView*>().size(), 60);
    EXPECT_TRUE(labels(cardContent(code, keyOf(added.back()))).contains("Note " + QString::number(manyNotes)));
}

// A jump far down among thousands of notes makes a few cards in that turn, the one in sight
// first, and the rest of the lines in sight get theirs in the turns after; a card shown
// there follows the note's edits and goes with the note.
TEST(DiffNotes, AJumpAmongThousandsOfNotesMakesAFewCardsATurnTheOnesInSightFirst) {
    NotesFixture f;
    std::vector<ReviewNote> added;
    auto view = showManyNotes(f, added);
    CodeTextView& code = *view->inlineView();
    CodeNSTextView& text = code.textView();
    const auto& rows = view->rendering().presentation().lines;
    // The card rows from the first line in view down to the last.
    const auto cardRowsInSight = [&] {
        std::vector<QTextBlock> cardRows;
        // Starts at the first block in view, even if it is partly cut off, and stops at the first
        // whose top is below the viewport. `rows` is indexed by block number, as the text has a
        // block for each row.
        for (QTextBlock block = text.firstVisibleBlock();
             block.isValid() && text.lineRect(block).top() < text.viewport()->height(); block = block.next())
            if (rows[size_t(block.blockNumber())].kind == DiffPresentation::Kind::card) cardRows.push_back(block);
        return cardRows;
    };
    const auto keyAt = [&](const QTextBlock& row) { return rows[size_t(row.blockNumber())].cardKey; };
    // Its card sits 4 points inside its row, which is as tall as the card and 8 more.
    const auto stands = [&](const QTextBlock& row) {
        // A row without a card yet gives false, which keeps the polling going. For a card 60 high,
        // the row must be 68 and the card 4 below its top. Wrapped text makes a card's height
        // depend on its width, so heightForWidth is asked where the card supports it.
        const QWidget* card = code.card(keyAt(row));
        const QRectF line = text.lineRect(row);
        return card && card->y() == int(line.top()) + 4 &&
               line.height() == std::ceil(card->hasHeightForWidth() ? card->heightForWidth(card->width())
                                                                    : card->sizeHint().height()) +
                                    8;
    };
    const auto madeCards = [&] {
        // Counts over all the notes by key, so cards out of sight are included, and so are those
        // still held from before the jump.
        return std::count_if(added.begin(), added.end(),
                             [&](const ReviewNote& note) { return code.card(keyOf(note)); });
    };

    // From here to the count no events are processed, so the checks see what the scroll itself did
    // in one turn. That is why they use `code.card` and not `cardContent`, which would let further
    // turns run.
    text.verticalScrollBar()->setValue(text.verticalScrollBar()->maximum() * 3 / 4);
    const std::vector<QTextBlock> first = cardRowsInSight();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(code.card(keyAt(first.front()))) << "the card in sight comes in the turn of the scroll";
    EXPECT_LE(madeCards(), qsizetype(CodeTextView::cardsPerTurn)) << "no more than a few cards in one turn";
    // The rows in sight are collected anew at each poll, because rows change height as their cards
    // arrive and push others out of view.
    ASSERT_TRUE(Testing::eventually([&] { return std::ranges::all_of(cardRowsInSight(), stands); }))
        << "every line in sight gets its card, in its row";
    EXPECT_LT(view->findChildren<NoteCardView*>().size(), 60) << "no card per note out of sight";
    snapWidget(*view, "diff-notes-after-a-jump");

    const QString key = keyAt(cardRowsInSight().front());
    // Takes the id back out of the key. QUuid::fromString accepts it without braces and in upper
    // case.
    const QUuid id = QUuid::fromString(key.mid(QStringLiteral("note:").size()));
    f.notes.update(id, "Edited in the model", f.workspace);
    ASSERT_TRUE(Testing::eventually([&] { return labels(cardContent(code, key)).contains("Edited in the model"); }));
    f.notes.remove(id, f.workspace);
    EXPECT_TRUE(Testing::eventually([&] { return code.card(key) == nullptr; })) << "the card goes with its note";
}

TEST(DiffNotes, TheNotesBarListsSendsAndClearsTheDiffsNotes) {
    NotesFixture f;
    ScriptedAlerts alerts;
    const ReviewNote late = f.note(7, 9, "Second");
    const ReviewNote early = f.note(2, 2, "First");
    f.notes.add(late, f.workspace);
    f.notes.add(early, f.workspace);
    // Three notes on other files. They count in "All Unsent Notes (5)" but not in the bar's own 2.
    for (const char* other : {"b/z.txt", "c.txt", "d.txt"}) {
        ReviewNote elsewhere = f.note(1, 1);
        elsewhere.path = other;
        f.notes.add(elsewhere, f.workspace);
    }
    auto view = f.show(f.workingTree());
    DiffNotesBar* bar = view->notesBar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->hint().isVisible());
    EXPECT_EQ(bar->listButton().text(), "AI Notes 2");
    bar->showList();
    ASSERT_TRUE(bar->popover());
    QStringList listed;
    // A note's row is named by its id, and QUuid::toString puts that in braces. The popover's
    // other buttons, such as "copy", have names without one and are left out.
    for (const QPushButton* row : bar->popover()->findChildren<QPushButton*>())
        if (row->objectName().startsWith(u'{')) listed << row->objectName();
    EXPECT_EQ(listed, (QStringList{early.id.toString(), late.id.toString()})) << "by line";
    snapWidget(*bar->popover(), "diff-notes-popover");
    bar->popover()->close();
    QMenu menu;
    bar->fillSendMenu(menu);
    QStringList titles;
    for (const QAction* action : menu.actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"This File (2)", "All Unsent Notes (5)"}));
    // The first entry covers this file's two notes, and its submenu holds the places to send them
    // to. With `failure` empty the send succeeds, and the sent notes leave the model: 5 less 2 is
    // 3.
    menu.actions()[0]->menu()->actions().last()->trigger();
    ASSERT_TRUE(Testing::eventually([&] { return f.notes.notes(f.workspace).size() == 3; })) << "the two sent notes go";
    ASSERT_EQ(f.delivered.size(), 1u);
    EXPECT_TRUE(f.delivered[0].first.contains("User comment: \"Second\""));

    // Puts one note back, so there is something to clear and the button's title must use the
    // singular.
    f.notes.add(late, f.workspace);
    bar->confirmClear();
    ASSERT_TRUE(alerts.up());
    EXPECT_EQ(alerts.up()->title, "Clear Notes");
    EXPECT_EQ(buttonTitles(*alerts.up()).front(), "Clear 1 Note");
    alerts.answer("Cancel");
    EXPECT_EQ(f.notes.notes(f.workspace, "a.py").size(), 1) << "cancelling keeps every note";
    bar->confirmClear();
    alerts.answer("Clear 1 Note");
    EXPECT_TRUE(f.notes.notes(f.workspace, "a.py").isEmpty());
    EXPECT_EQ(f.notes.notes(f.workspace).size(), 3) << "other files' notes stay";
}

TEST(DiffNotes, TheHintIsShownWholeWhereItFitsAndCutOnlyWhereItDoesNot) {
    NotesFixture f;
    auto view = f.show(f.workingTree());
    DiffNotesBar* bar = view->notesBar();
    ASSERT_TRUE(bar);
    const auto& hint = static_cast<OneLineLabel&>(bar->hint());
    // Taken while the view is at its first size, and the widths below are derived from it: 200
    // more leaves room for what stands beside the hint, and half of it can't hold the text.
    const int needed = hint.sizeHint().width();
    const struct {
        int width;
        bool whole;
    } cases[] = {{needed + 200, true}, {640, true}, {needed / 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        view->resize(c.width, 400);
        // Lets the new width reach the label, which decides there whether its text has to be cut.
        // A cut text differs from `fullText()`.
        QCoreApplication::processEvents();
        EXPECT_EQ(hint.text() == hint.fullText(), c.whole) << hint.text().toStdString();
        if (c.width == 640) snapWidget(*view, "diff-hint-half-window");
    }
}

TEST(DiffNotes, AFailedSendIsShownAndTheNotesStay) {
    NotesFixture f;
    ScriptedAlerts alerts;
    f.failure = QStringLiteral("The agent's terminal has closed.");
    const ReviewNote note = f.note(3, 3);
    f.notes.add(note, f.workspace);
    auto view = f.show(f.workingTree());
    // Sends directly, without the bar's menu. The fixture's failure comes back through the future,
    // so the alert is awaited.
    view->sendNotes({note}, ReviewDestination(AgentKind::claude));
    ASSERT_TRUE(Testing::eventually([&] { return alerts.up() != nullptr; }));
    EXPECT_EQ(alerts.up()->title, "Couldn't Send the Notes");
    EXPECT_EQ(alerts.up()->message, "The agent's terminal has closed.");
    EXPECT_EQ(f.notes.notes(f.workspace).size(), 1);
    alerts.answer("OK");
    // Answering the alert clears the error, so the view doesn't hold on to one that has been seen.
    EXPECT_FALSE(view->sendError().has_value());
}

TEST(DiffNotes, ARevealWaitsForTheLoadAndScrollsToTheNotesLine) {
    NotesFixture f;
    const ReviewNote note = f.note(30, 30);
    f.notes.add(note, f.workspace);
    // Set before there is a view, so the request is already waiting when loading begins. It is
    // checked right after `show` without polling, so it must be used up by the time that returns.
    f.notes.setReveal(note);
    auto view = f.show(f.workingTree());
    EXPECT_FALSE(f.notes.reveal().has_value()) << "consumed once the line was found";

    // This path isn't in the diff, so the open view finds no line for it and must leave the
    // request for another view to take.
    ReviewNote removedOnly = f.note(1, 1);
    removedOnly.path = "gone.py";
    f.notes.setReveal(removedOnly);
    EXPECT_TRUE(f.notes.reveal().has_value()) << "a note outside the diff stays pending";
}

TEST(LineChip, ShowsTheNotesLines) {
    ReviewNote note;
    note.startLine = note.endLine = 7;
    EXPECT_EQ(LineChip::text(note), "L7");
    note.endLine = 9;
    EXPECT_EQ(LineChip::text(note), "L7-L9");
    const auto make = [](const char* path, qint64 line) {
        ReviewNote made;
        made.id = QUuid::createUuid();
        made.path = path;
        made.startLine = made.endLine = line;
        return made;
    };
    // Out of order both by path and by line within a.txt's sibling a/y.txt, so the sorted list
    // shows that path comes first and line second.
    const QList<ReviewNote> given = {make("b/z.txt", 3), make("a/y.txt", 40), make("a/y.txt", 2)};
    QStringList order;
    for (const ReviewNote& shown : NotesPopover::sorted(given))
        order << shown.path + u':' + QString::number(shown.startLine);
    EXPECT_EQ(order, (QStringList{"a/y.txt:2", "a/y.txt:40", "b/z.txt:3"}));
    NotesPopover popover(given, {}, [](const ReviewNote&) {}, [] {});
    QTest::mouseClick(popover.findChild<QPushButton*>("copy"), Qt::LeftButton);
    // Sorting is for display: the copied prompt is built from `given` as it was passed in, with
    // b/z.txt first.
    EXPECT_EQ(QApplication::clipboard()->text(), ReviewNote::prompt(given, {})) << "copied in the order given";
}

}  // namespace
