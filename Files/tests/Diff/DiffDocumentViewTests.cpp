/*
 * Drives the diff view as a user would and checks what it draws: rows, folds, bars, both layouts,
 * empty states and links. ViewFixture commits a file to a real repository and edits it; a test
 * builds a view on that, waits with loaded(), then reads the rows with lines() and the labels with
 * labelTexts(). Loading is asynchronous, so reading before the wait finds no diff. The large diff
 * waits for building and filling as well, and counts rows with formattedBlocks(). Smaller tests
 * check the commit bar, the card spacers and the redraw key without a repository.
 */
#include "Files/Diff/CardHeights.h"
#include "Files/Diff/CommitDiffBar.h"
#include "Files/Diff/DiffDocumentView.h"
#include "Files/Diff/DiffNotesBar.h"
#include "Files/Documents/DocumentView.h"
#include "Files/Documents/DocumentsModel.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/CodeTextAttributes.h"
#include "Files/tests/Diff/DiffDocumentTesting.h"
#include "Files/tests/Diff/DiffTesting.h"
#include "Files/tests/Editor/EditorTesting.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/CostlyLines.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// A repository "r" whose f.py has a 30-line version committed and line 15 changed since.
struct ViewFixture {
    GitTesting::Repositories repositories;
    std::shared_ptr<WorkspaceHost> host = repositories.host();
    DocumentsModel documents;
    QString head;

    ViewFixture() {
        QByteArray text;
        for (int n = 1; n <= 30; ++n) text += QStringLiteral("value_%1 = \"line %1\"\n").arg(n).toUtf8();
        repositories.repository("r", {{"f.py", text}});
        head = QString::fromUtf8(repositories.git("r", {"rev-parse", "HEAD"})).trimmed();
        text.replace("value_15 = \"line 15\"", "value_15 = \"line fifteen\"  # changed");
        repositories.write("r/f.py", text);
    }
    QString root() const { return repositories.path("r"); }
    OpenDocument document(const DocumentTarget& target) const {
        // Fresh ids on each call, so two calls describe two tabs even when the target is the same.
        return {QUuid::createUuid(), QUuid::createUuid(), target, false};
    }
    OpenDocument workingTree() const {
        // The last argument is false for a file that is committed; the tests pass true for files
        // they write without adding them.
        return document(DocumentTarget::workingTree(root(), "f.py", std::nullopt, false));
    }
    CommitReference commit(const QString& message) const {
        return {head, std::nullopt, message, "Ada Lovelace", QDateTime(QDate(2026, 3, 14), QTime(9, 26))};
    }
};

bool loaded(const DiffDocumentView& view) {
    // Waits for a result and for loading to stop. It does not wait for rows still being built or
    // filled, which the large diff checks for itself.
    return Testing::eventually([&] { return view.loader().loaded().has_value() && !view.loader().isLoading(); });
}

QStringList lines(const CodeTextView& view) {
    QStringList shown;
    // Reads the document and not the screen, so rows scrolled out of sight are listed too.
    for (QTextBlock block = view.textView().document()->begin(); block.isValid(); block = block.next())
        shown << block.text();
    return shown;
}

QStringList labelTexts(const QWidget& widget) {
    QStringList texts;
    // isVisibleTo() asks whether a label would show if the widget did, so this works on a bar that
    // was never shown, while labels hidden on their own account are left out.
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->isVisibleTo(&widget)) texts << label->text();
    return texts;
}

TEST(DiffDocumentView, AWorkingTreeDiffShowsInlineOrSideBySideUnderTheNotesBar) {
    ViewFixture f;
    DiffDocumentView view(f.workingTree(), f.host, darkCodeTheme(), std::nullopt, f.documents, {});
    view.resize(900, 420);
    view.show();
    ASSERT_TRUE(loaded(view));
    ASSERT_EQ(view.content().kind, DiffContent::Kind::diff);
    auto* bar = qobject_cast<DiffNotesBar*>(view.bar());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->hint().text().isEmpty(), false);
    EXPECT_EQ(static_cast<OneLineLabel&>(bar->hint()).fullText(),
              "Hover over a line and click + to leave a note for the AI.");
    EXPECT_EQ(bar->layoutButton().symbol(), "rectangle.split.2x1");
    EXPECT_EQ(bar->layoutButton().toolTip(), "Switch to Side-by-Side Diff");
    ASSERT_TRUE(view.inlineView()->isVisible());
    const QStringList shown = lines(*view.inlineView());
    EXPECT_EQ(shown.front(), "⋯ 11 unchanged lines");
    EXPECT_TRUE(shown.contains("value_15 = \"line fifteen\"  # changed"));
    snapWidget(view, "diff-working-tree-inline");

    // The link of the first fold expands it in place.
    view.openDiffLink(QUrl("tolva-diff://expand/0:1"));
    EXPECT_EQ(lines(*view.inlineView()).front(), "value_1 = \"line 1\"");
    // A wrong host, a wrong scheme and a missing fold id must each leave the expanded set as it
    // was. The first two carry an id, so an id alone must not be enough to open a fold.
    for (const char* foreign : {"tolva-diff://other/0:12", "https://example.com/expand/0:12", "tolva-diff://expand/"})
        view.openDiffLink(QUrl(foreign));
    EXPECT_EQ(view.expanded(), QSet<QString>{"0:1"});

    QTest::mouseClick(&bar->layoutButton(), Qt::LeftButton);
    EXPECT_EQ(view.layout(), DiffLayout::sideBySide);
    // The bar pointer from before the click is used again, so switching layouts must update the
    // same bar and not make another.
    EXPECT_EQ(bar->layoutButton().symbol(), "rectangle.split.1x2");
    EXPECT_EQ(bar->layoutButton().toolTip(), "Switch to Inline Diff");
    ASSERT_TRUE(view.leftView()->isVisible() && view.rightView()->isVisible());
    EXPECT_FALSE(view.inlineView()->isVisible());
    const QStringList left = lines(*view.leftView()), right = lines(*view.rightView());
    // Rows are paired by index: a row that exists on one side needs a counterpart on the other, or
    // everything below it would slip out of line.
    EXPECT_EQ(left.size(), right.size());
    const auto changed = left.indexOf("value_15 = \"line 15\"");
    ASSERT_GE(changed, 0);
    EXPECT_EQ(right[changed], "value_15 = \"line fifteen\"  # changed") << "the pair faces each other";
    snapWidget(view, "diff-working-tree-side-by-side");

    // Both sides scroll together.
    view.resize(900, 200);
    QCoreApplication::processEvents();
    view.leftView()->textView().verticalScrollBar()->setValue(5);
    EXPECT_EQ(view.rightView()->textView().verticalScrollBar()->value(), 5);
}

// Closing the tab leaves the shown texts to go in later turns, once the view is gone: a whole
// diff's million lines freed in the closing turn held the window.
TEST(DiffDocumentView, ClosedItsTextsAreTakenApartAfterIt) {
    ViewFixture f;
    auto view = std::make_unique<DiffDocumentView>(f.workingTree(), f.host, darkCodeTheme(), std::nullopt, f.documents,
                                                   DiffEnvironment{});
    view->resize(900, 420);
    view->show();
    ASSERT_TRUE(loaded(*view));
    view->chooseLayout(DiffLayout::sideBySide);
    // A QPointer turns null when its object is destroyed, so these tell whether each document is
    // still there without keeping it alive.
    std::vector<QPointer<QTextDocument>> texts;
    for (const CodeTextView* code : {view->inlineView(), view->leftView(), view->rightView()})
        texts.emplace_back(code->textView().document());
    ASSERT_FALSE(texts.front()->isEmpty());
    const QPointer<CodeTextView> code = view->inlineView();
    view.reset();
    ASSERT_TRUE(code.isNull()) << "the view is gone";
    // No event is processed between reset() and this check, so the result does not hang on timing.
    // A document still owned by its text widget would already have gone with it.
    for (const QPointer<QTextDocument>& text : texts) EXPECT_FALSE(text.isNull()) << "its text goes after it";
    EXPECT_TRUE(Testing::eventually([&] {
        return std::all_of(texts.begin(), texts.end(), [](const auto& text) { return text.isNull(); });
    })) << "and is freed";
}

// A changed line too long to colour: the diff says its long lines show without colours, in
// both themes; the ordinary diff says nothing of it.
TEST(DiffDocumentView, ADiffWithLinesTooLongToColourOrToShowSaysSo) {
    const QString uncoloured = CodeTextAttributes::longLinesNote();
    // The notes add up: a line that is cut is also left uncoloured, so both sentences are
    // expected, joined by a space.
    const QString cut = CodeTextAttributes::cutLinesNote() + u' ' + uncoloured;
    ViewFixture ordinary;
    DiffDocumentView plain(ordinary.workingTree(), ordinary.host, darkCodeTheme(), std::nullopt, ordinary.documents,
                           {});
    plain.resize(900, 300);
    plain.show();
    ASSERT_TRUE(loaded(plain));
    EXPECT_FALSE(labelTexts(plain).contains(uncoloured));
    // In the first case the x's alone reach the colouring limit, and the 29 characters of code
    // before them carry the line past it, yet it must be shown whole. In the second the x's come
    // to four times the showing limit, so the line must be cut.
    const struct {
        const char* name;
        qsizetype length;
        QString note;
        bool isCut;
    } cases[] = {
        {"uncoloured", CodeTextAttributes::longestColouredLine, uncoloured, false},
        {"cut", 4 * CostlyLines::longestShownLine, cut, true},
    };
    for (const auto& c : cases)
        for (const char* theme : {"Default Dark", "Default Light"}) {
            ViewFixture f;
            QFile file(f.repositories.path("r/f.py"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QByteArray text = file.readAll();
            text.replace("# changed", "# " + QByteArray(c.length, 'x'));
            f.repositories.write("r/f.py", text);
            DiffDocumentView view(
                f.workingTree(), f.host,
                CodeTheme::make(TerminalTheme::builtIn(theme).value_or(TerminalTheme()), AppearanceSettings()),
                std::nullopt, f.documents, {});
            view.resize(900, 300);
            view.show();
            ASSERT_TRUE(loaded(view));
            EXPECT_TRUE(labelTexts(view).contains(c.note)) << c.name << " " << theme;
            const QStringList shown = lines(*view.inlineView());
            const auto longest = std::max_element(
                shown.begin(), shown.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
            ASSERT_NE(longest, shown.end());
            // A cut line keeps longestShownLine characters and gains an ellipsis, hence the + 1
            // below. An uncut line must still hold the whole run of x's.
            EXPECT_EQ(longest->endsWith(QChar(0x2026)), c.isCut) << c.name << " " << theme;
            if (c.isCut)
                EXPECT_EQ(longest->size(), CostlyLines::longestShownLine + 1) << theme;
            else
                EXPECT_TRUE(longest->contains(QString(c.length, u'x'))) << theme;
            // In sight at the end of the long line's row, the view laid out at its width.
            QCoreApplication::processEvents();
            CodeNSTextView& code = view.inlineView()->textView();
            // lines() lists one entry per block, so the index of the longest entry is also its
            // block number.
            QTextCursor at(code.document()->findBlockByNumber(int(longest - shown.begin())));
            at.movePosition(QTextCursor::EndOfBlock);
            code.setTextCursor(at);
            code.ensureCursorVisible();
            snapWidget(view, QStringLiteral("diff %1 long line %2").arg(c.name, theme));
        }
}

// The rows [first, last) of a document, each with the formats it holds beside the plain one.
int formattedBlocks(const QTextDocument& document, int first, int last) {
    // Counts rows, not formats: the break leaves a row at its first piece with a format of its
    // own. An empty row has no pieces and is not counted, and a first row past the end gives 0.
    int formatted = 0;
    for (QTextBlock block = document.findBlockByNumber(first); block.isValid() && block.blockNumber() < last;
         block = block.next())
        for (auto piece = block.begin(); !piece.atEnd(); ++piece)
            if (piece.fragment().charFormat() != QTextCharFormat()) {
                ++formatted;
                break;
            }
    return formatted;
}

// A file of 80,000 lines, every one changed: its diff comes cut to the first hunks within
// the bound, offering the whole; the whole shows every row, only those near sight formatted,
// the formats following the rows shown.
TEST(DiffDocumentView, ALargeDiffShowsItsFirstHunksAndTheWholeFormattedNearSight) {
    GitTesting::Repositories repositories;
    QByteArray before, after;
    for (int n = 1; n <= 80'000; ++n) {
        // Padded to eight digits so that every row has the same length; old and new lines differ
        // in their last word alone.
        const QByteArray number = QByteArray::number(n).rightJustified(8, '0');
        before += "value_" + number + " = compute(" + number + ", alpha)\n";
        after += "value_" + number + " = compute(" + number + ", omega)\n";
    }
    repositories.repository("r", {{"f.py", before}});
    repositories.write("r/f.py", after);
    DocumentsModel documents;
    DiffDocumentView view({QUuid::createUuid(), QUuid::createUuid(),
                           DocumentTarget::workingTree(repositories.path("r"), "f.py", std::nullopt, false), false},
                          repositories.host(), darkCodeTheme(), std::nullopt, documents, {});
    view.resize(900, 500);
    view.show();
    // Loading, building the rows and filling the three texts can end at different times. Counting
    // rows or formats before all of them are over would measure a half-filled document.
    const auto settled = [&] {
        return Testing::eventually([&] {
            return view.loader().loaded() && !view.loader().isLoading() && !view.rendering().isBuilding() &&
                   !view.inlineView()->isFilling() && !view.leftView()->isFilling() && !view.rightView()->isFilling();
        });
    };
    ASSERT_TRUE(settled());
    const QList<QPushButton*> buttons = view.findChildren<QPushButton*>();
    const auto showAnyway = std::find_if(buttons.begin(), buttons.end(), [](const QPushButton* button) {
        return button->text() == "Large diff — show anyway?";
    });
    ASSERT_NE(showAnyway, buttons.end());
    // This reference is used again once the whole diff is shown, so the button must then be hidden
    // and not deleted.
    QPushButton& button = **showAnyway;
    EXPECT_TRUE(button.isVisible());
    // The whole diff has 160,000 rows. The cut one must stay under half of that, yet hold over
    // 10,000, so that a cut down to a few rows fails as well.
    const auto cutRows = view.rendering().presentation().lines.size();
    EXPECT_LT(cutRows, 80'000u) << "the first hunks within the bound";
    EXPECT_GT(cutRows, 10'000u);
    snapWidget(view, "diff-large-cut");

    QTest::mouseClick(&button, Qt::LeftButton);
    // Waited for in steps, since just after the click the cut diff may still look settled and
    // settled() alone could pass on it. Each of the 80,000 lines gives a removed and an added row,
    // so 160,000 rows mark the whole.
    ASSERT_TRUE(Testing::eventually([&] { return view.loader().showsWhole(); }));
    ASSERT_TRUE(Testing::eventually([&] { return view.rendering().presentation().lines.size() == 160'000u; }));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(button.isVisible());
    EXPECT_TRUE(view.rendering().formatsFollowSight());
    // Kept by reference through all the scrolling below, so the formats must change inside this
    // document and not by putting another in its place.
    const QTextDocument& document = *view.inlineView()->textView().document();
    ASSERT_EQ(document.blockCount(), 160'000);
    const auto formatted = [&] { return formattedBlocks(document, 0, document.blockCount()); };
    // The ceiling on formatted rows, wherever the view stands. Scrolling has to clear rows left
    // behind as well as format new ones, or the count would climb past it with each jump.
    const int window = int(DiffRenderCache::firstRows);
    EXPECT_GT(formattedBlocks(document, 0, 40), 30) << "the rows in sight are formatted";
    EXPECT_LE(formatted(), window);
    EXPECT_LE(view.rendering().inlineText().runs.size(), 4 * window);

    QScrollBar& bar = *view.inlineView()->textView().verticalScrollBar();
    // The jump goes from the top straight to the end, so the last rows have to be formatted
    // without the view having passed through those between.
    bar.setValue(bar.maximum());
    QCoreApplication::processEvents();
    EXPECT_GT(formattedBlocks(document, document.blockCount() - 30, document.blockCount()), 20)
        << "the rows come into sight formatted";
    EXPECT_EQ(formattedBlocks(document, 0, 40), 0) << "the rows passed let their formats go";
    EXPECT_LE(formatted(), window);
    bar.setValue(bar.maximum() / 2);
    QCoreApplication::processEvents();
    // Asked for after the events, so it is the row the view really stopped at and not one worked
    // out from the bar's value.
    const int middle = view.inlineView()->textView().firstVisibleBlock().blockNumber();
    EXPECT_GT(formattedBlocks(document, middle, middle + 20), 15);
    EXPECT_LE(formatted(), window);
    snapWidget(view, "diff-large-whole");

    // Side by side, both columns take the formats of the rows near sight, and follow it together.
    view.chooseLayout(DiffLayout::sideBySide);
    // A removed line and the added line that replaces it share a row here, so the 160,000 inline
    // rows become 80,000 in each column.
    ASSERT_TRUE(Testing::eventually([&] { return view.rendering().right().size() == 80'000u; }));
    ASSERT_TRUE(settled());
    for (const CodeTextView* column : {view.leftView(), view.rightView()}) {
        const QTextDocument& side = *column->textView().document();
        ASSERT_EQ(side.blockCount(), 80'000);
        const int shown = column->textView().firstVisibleBlock().blockNumber();
        EXPECT_GT(formattedBlocks(side, shown, shown + 20), 15);
        EXPECT_LE(formattedBlocks(side, 0, side.blockCount()), window);
    }
    // Moves the right bar alone. The left column is checked as well, so it must have followed in
    // both position and formats.
    QScrollBar& right = *view.rightView()->textView().verticalScrollBar();
    right.setValue(right.maximum());
    QCoreApplication::processEvents();
    for (const CodeTextView* column : {view.leftView(), view.rightView()}) {
        const QTextDocument& side = *column->textView().document();
        EXPECT_GT(formattedBlocks(side, side.blockCount() - 20, side.blockCount()), 15);
        EXPECT_LE(formattedBlocks(side, 0, side.blockCount()), window);
    }
    snapWidget(view, "diff-large-whole-side-by-side");
}

TEST(DiffDocumentView, TheTabKeepsItsLayoutAcrossTargetsAndNeverWritesTheDefault) {
    ViewFixture f;
    f.repositories.write("r/g.py", "print('new')\n");
    DiffDocumentView view(f.workingTree(), f.host, darkCodeTheme(), std::nullopt, f.documents,
                          {.defaultLayout = DiffLayout::sideBySide});
    EXPECT_EQ(view.layout(), DiffLayout::sideBySide) << "a new view starts in the stored default";
    ASSERT_TRUE(loaded(view));
    // Inline is picked against a side-by-side default, so keeping the choice can be told apart
    // from falling back to the default.
    view.chooseLayout(DiffLayout::inlineLayout);
    view.openDiffLink(QUrl("tolva-diff://expand/0:1"));

    OpenDocument other = f.workingTree();
    other.target = DocumentTarget::workingTree(f.root(), "g.py", std::nullopt, true);
    // The former content must go at once, before the new load ends: progress is shown in its
    // place, and the expanded folds are forgotten, since their ids belong to the former diff and
    // could open an unrelated fold in the next.
    view.setInputs(other, f.host, darkCodeTheme(), std::nullopt);
    EXPECT_EQ(view.content().kind, DiffContent::Kind::progress);
    EXPECT_TRUE(view.expanded().isEmpty());
    ASSERT_TRUE(loaded(view));
    // A new file of one line gives exactly one row: no fold, and no empty row for the final line
    // feed.
    EXPECT_EQ(lines(*view.inlineView()), QStringList{"print('new')"});
    EXPECT_EQ(view.layout(), DiffLayout::inlineLayout);

    DiffDocumentView another(f.workingTree(), f.host, darkCodeTheme(), std::nullopt, f.documents,
                             {.defaultLayout = DiffLayout::sideBySide});
    EXPECT_EQ(another.layout(), DiffLayout::sideBySide) << "another tab keeps its own";
}

TEST(DiffDocumentView, EmptyStatesSayWhyThereIsNothingToDraw) {
    ViewFixture f;
    f.repositories.git("r", {"mv", "f.py", "moved.py"});
    f.repositories.git("r", {"checkout", "--", "."}, true);
    f.repositories.git("r", {"commit", "-qam", "moved"});
    const QString moved = QString::fromUtf8(f.repositories.git("r", {"rev-parse", "HEAD"})).trimmed();
    // The length is given because the data holds zero bytes, and without it the array would end at
    // the first one. Those zero bytes are what makes git take the file for binary.
    f.repositories.write("r/image.bin", QByteArray("\x89PNG\0\0\0", 7));
    const CommitReference renaming{moved, f.head, "Move f.py\n\nKeeps its lines.", "Ada", QDateTime::currentDateTime()};
    // The first two cases share a target and differ in the host alone, so a missing host must give
    // its own message and not pass for an unchanged file.
    const struct {
        const char* name;
        DocumentTarget target;
        bool hasHost;
        QString title;
        bool commitBar;
    } cases[] = {
        {"no host", DocumentTarget::workingTree(f.root(), "moved.py", std::nullopt, false), false,
         "Can't Read the Changes", false},
        {"nothing changed", DocumentTarget::workingTree(f.root(), "moved.py", std::nullopt, false), true, "No Changes",
         false},
        {"binary", DocumentTarget::workingTree(f.root(), "image.bin", std::nullopt, true), true, "Binary File Changed",
         false},
        {"renamed in a commit", DocumentTarget::commitFile(f.root(), "moved.py", renaming, "f.py"), true,
         "Renamed Without Changes", true},
    };
    for (const auto& c : cases) {
        DiffDocumentView view(f.document(c.target), c.hasHost ? f.host : nullptr, darkCodeTheme(), std::nullopt,
                              f.documents, {});
        view.resize(700, 320);
        view.show();
        // This holds for the null host too: with nothing to ask, the loader must still come to a
        // result and stop loading.
        ASSERT_TRUE(loaded(view)) << c.name;
        EXPECT_EQ(view.content().title, c.title) << c.name;
        auto* state = view.findChild<EmptyState*>();
        ASSERT_TRUE(state && state->isVisible()) << c.name;
        EXPECT_TRUE(labelTexts(*state).contains(c.title)) << c.name;
        // The cast gives null for a bar of another type just as for no bar, so it picks out the
        // commit's bar in both situations.
        auto* bar = qobject_cast<CommitDiffBar*>(view.bar());
        EXPECT_EQ(bar != nullptr, c.commitBar) << c.name;
        if (bar) {
            EXPECT_EQ(bar->layoutButton(), nullptr) << c.name << ": no layout button over an empty state";
        }
        snapWidget(view, QStringLiteral("diff-state-%1").arg(QString(c.name).replace(u' ', u'-')));
    }
}

TEST(DiffDocumentView, CommitDiffsShowTheirCommitAboveAndIgnoreTheWorkingTree) {
    ViewFixture f;
    f.repositories.git("r", {"commit", "-qam", "Change line 15\n\nThe fifteenth line reads in words."});
    const QString changed = QString::fromUtf8(f.repositories.git("r", {"rev-parse", "HEAD"})).trimmed();
    // Author and date are set here and not read back from git; the bar is expected to show the
    // reference as it was handed over.
    const CommitReference commit{changed, f.head, "Change line 15\n\nThe fifteenth line reads in words.",
                                 "Ada Lovelace", QDateTime(QDate(2026, 3, 14), QTime(9, 26))};
    DiffDocumentView whole(f.document(DocumentTarget::commitOf(f.root(), {}, commit)), f.host, darkCodeTheme(),
                           std::nullopt, f.documents, {});
    whole.resize(900, 360);
    whole.show();
    ASSERT_TRUE(loaded(whole));
    auto* bar = qobject_cast<CommitDiffBar*>(whole.bar());
    ASSERT_TRUE(bar);
    const QStringList texts = labelTexts(*bar);
    for (const QString& text : {QString("Change line 15"), QString("The fifteenth line reads in words."),
                                changed.left(7), QString("Ada Lovelace")})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString();
    ASSERT_TRUE(bar->layoutButton());
    // A whole commit opens with a row for the file and its counts, here one line added and one
    // removed. The minus is the sign U+2212, so a typed hyphen would not match.
    EXPECT_EQ(lines(*whole.inlineView()).front(), "f.py   +1 −1");
    snapWidget(whole, "diff-whole-commit");

    DiffDocumentView file(f.document(DocumentTarget::commitFile(f.root(), "f.py", commit, std::nullopt)), f.host,
                          darkCodeTheme(), std::nullopt, f.documents, {});
    file.resize(900, 300);
    file.show();
    ASSERT_TRUE(loaded(file));
    auto* fileBar = qobject_cast<CommitDiffBar*>(file.bar());
    ASSERT_TRUE(fileBar);
    // findChild() returns the first label of this type, so another OneLineLabel placed ahead of
    // the subject in this bar would break the checks below.
    const auto subject = fileBar->findChild<OneLineLabel*>();
    ASSERT_TRUE(subject);
    EXPECT_EQ(subject->fullText(), "Change line 15");
    EXPECT_EQ(subject->toolTip(), "Ada Lovelace · " + CommitDiffBar::tooltipDate(commit.date));
    snapWidget(file, "diff-commit-file");
}

TEST(CommitDiffBar, TheMessageSplitsIntoSubjectAndBody) {
    // The first line feed ends the subject. The rest is trimmed and counts as a body if anything
    // is left, so "Subject\n   \n\n" has none, while a leading line feed gives an empty subject
    // with a body.
    const struct {
        const char* message;
        QString subject;
        std::optional<QString> body;
    } cases[] = {
        {"Only a subject", "Only a subject", std::nullopt},
        {"Subject\n   \n\n", "Subject", std::nullopt},
        {"Subject\n\n  The body.  \n", "Subject", "The body."},
        {"\nStarts with a line feed", "", "Starts with a line feed"},
    };
    for (const auto& c : cases) {
        CommitDiffBar bar;
        bar.apply({"0123456789abcdef", std::nullopt, c.message, "Ada", QDateTime::currentDateTime()}, true,
                  darkCodeTheme(), std::nullopt, {});
        const QStringList texts = labelTexts(bar);
        // labelTexts() leaves out empty texts, so an empty subject cannot be looked up; the count
        // below shows that it has no label.
        if (!c.subject.isEmpty()) {
            EXPECT_TRUE(texts.contains(c.subject)) << c.message;
        }
        // Five labels are there in each case, and subject and body add one each when present.
        // "Only a subject" gives 1 + 0 + 5 = 6, and the subject with "The body." gives 1 + 1 + 5 =
        // 7.
        EXPECT_EQ(texts.size(), (c.subject.isEmpty() ? 0 : 1) + (c.body ? 1 : 0) + 5) << c.message;
        if (c.body) {
            EXPECT_TRUE(texts.contains(*c.body)) << c.message;
        }
        EXPECT_TRUE(texts.contains("0123456")) << c.message;
    }
    // A hash shorter than seven characters comes back whole, neither padded nor read past its end.
    EXPECT_EQ(CommitDiffBar::shortHash("abc"), "abc");

    // The layout button flips the binding and names the layout the next press picks.
    std::optional<DiffLayout> chosen;
    // Declared after chosen, which its callback writes to by reference, so the variable outlives
    // the bar.
    CommitDiffBar bar;
    bar.apply({"abc", std::nullopt, "m", "a", {}}, false, darkCodeTheme(), DiffLayout::sideBySide,
              [&](DiffLayout layout) { chosen = layout; });
    ASSERT_TRUE(bar.layoutButton());
    EXPECT_EQ(bar.layoutButton()->toolTip(), "Switch to Inline Diff");
    QTest::mouseClick(bar.layoutButton(), Qt::LeftButton);
    EXPECT_EQ(chosen, DiffLayout::inlineLayout);
}

TEST(CardHeights, SpacersFollowTheMeasuredHeights) {
    CardHeights heights;
    QSignalSpy notified(&heights, &CardHeights::heightsChanged);
    CardSpacer spacer(heights, "note:A");
    EXPECT_EQ(spacer.spacerHeight(), 56) << "not measured yet";
    heights.set("note:A", 120);
    // The spacer is 8 less than the measured height: 120 gives 112. A height of 6 would come to
    // -2, so the result is held at 0.
    EXPECT_EQ(spacer.spacerHeight(), 112);
    heights.set("note:A", 6);
    EXPECT_EQ(spacer.spacerHeight(), 0);
    EXPECT_EQ(notified.count(), 2);
    heights.replace({{"note:A", 6}});
    EXPECT_EQ(notified.count(), 2) << "an equal map notifies nobody";
    // The same height under another key: the comparison must look at the keys too, since note:A is
    // gone and its spacer has to hear of it.
    heights.replace({{"note:B", 6}});
    EXPECT_EQ(notified.count(), 3);
}

TEST(DocumentView, ADiffTakesNewInputsWhereAFileIsMadeAgain) {
    // The documents below are copies and keep these ids, so where two keys differ, the target or
    // the second argument is the cause.
    const OpenDocument base{QUuid::createUuid(), QUuid::createUuid(),
                            DocumentTarget::workingTree("/r", "a", std::nullopt, false), true};
    OpenDocument moved = base;
    moved.target = DocumentTarget::commitFile("/r", "a", {"abc", std::nullopt, "m", "a", {}}, std::nullopt);
    moved.isPreview = false;
    // Target, preview state and second argument all differ, yet the keys agree: one diff view
    // stays and takes the new inputs, which is how a tab can keep its chosen layout.
    EXPECT_EQ(DocumentView::redrawKey(base, true), DocumentView::redrawKey(moved, false));
    OpenDocument file = base;
    file.target = DocumentTarget::file("/r", "a");
    EXPECT_NE(DocumentView::redrawKey(base, true), DocumentView::redrawKey(file, true));
    OpenDocument otherFile = file;
    otherFile.target.path = "b";
    EXPECT_NE(DocumentView::redrawKey(file, true), DocumentView::redrawKey(otherFile, true));
    // For a file, the path and the second argument each change the key, while isPreview does not,
    // as the last check shows.
    EXPECT_NE(DocumentView::redrawKey(file, true), DocumentView::redrawKey(file, false));
    OpenDocument kept = file;
    kept.isPreview = false;
    EXPECT_EQ(DocumentView::redrawKey(file, true), DocumentView::redrawKey(kept, true)) << "kept open, not made again";
}

}  // namespace

TEST(DiffDocumentView, RelativeLinksInACommitDiffStartInItsRepository) {
    ViewFixture f;
    // Two files answer to docs/guide.md, one in the repository and one a folder above it. A link
    // resolved from the wrong folder would find a real file there, so the path opened at the end
    // tells the two apart.
    f.repositories.write("r/docs/guide.md", "inside\n");
    f.repositories.write("docs/guide.md", "one folder up\n");
    f.repositories.write("r/notes.txt", "read docs/guide.md first\n");
    f.repositories.git("r", {"add", "notes.txt", "docs/guide.md"});
    // Without -a the edit to f.py stays out, and the commit holds the two added files alone.
    f.repositories.git("r", {"commit", "-qm", "Notes"});
    const QString changed = QString::fromUtf8(f.repositories.git("r", {"rev-parse", "HEAD"})).trimmed();
    const CommitReference commit{changed, f.head, "Notes", "Ada Lovelace", QDateTime(QDate(2026, 3, 14), QTime(9, 26))};
    DiffDocumentView whole(f.document(DocumentTarget::commitOf(f.root(), {}, commit)), f.host, darkCodeTheme(),
                           std::nullopt, f.documents, {});
    whole.resize(900, 500);
    whole.show();
    ASSERT_TRUE(loaded(whole));
    CodeNSTextView& text = whole.inlineView()->textView();
    QTextCursor at(text.document());
    // The path can also stand in a row that names the file, so the row must hold "read" as well.
    // The position goes three characters into the path, which puts the click inside the link and
    // not on its edge.
    for (QTextBlock block = text.document()->begin(); block.isValid(); block = block.next())
        if (const qsizetype found = block.text().indexOf("docs/guide.md"); found >= 0 && block.text().contains("read"))
            at.setPosition(block.position() + int(found) + 3);
    // The cursor starts at 0, so staying there means that no such row was found.
    ASSERT_GT(at.position(), 0);
    text.ensureCursorVisible();
    text.setTextCursor(at);
    // Scrolls to the cursor just set. cursorRect() is measured in the viewport, so it has to be
    // read after this, or the click would land where the row used to be.
    text.ensureCursorVisible();
    QTest::mouseClick(text.viewport(), Qt::LeftButton, Qt::ControlModifier, text.cursorRect(at).center());
    ASSERT_TRUE(Testing::eventually([&] { return !f.documents.documents().isEmpty(); }));
    EXPECT_EQ(f.documents.documents().last().target.absolutePath(), f.root() + "/docs/guide.md");
}
