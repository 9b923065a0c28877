#include "TolvaUI/Controls/FindBar.h"

#include "Files/Editor/CodeTextView.h"
#include "Files/Editor/EditorView.h"
#include "Files/Editor/MarkdownPreview.h"
#include "Files/tests/Editor/EditorTesting.h"
#include "TolvaUI/Controls/SteppedUndo.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

namespace {

const QString sample = QStringLiteral("One fish, two Fish, red fish, blue.");

// A text view of one kind in a shown window, with what the test reads of it.
struct ShownText {
    QWidget window;
    std::unique_ptr<EditedFile> file;
    std::unique_ptr<EditorSession> session;
    QAbstractScrollArea* view = nullptr;
    QWidget* outer = nullptr;
    FindBar* bar = nullptr;
    std::function<QTextCursor()> cursor;
    std::function<void(const QTextCursor&)> setCursor;
    std::function<QTextDocument*()> document;
    std::function<QList<QTextEdit::ExtraSelection>()> extraSelections;
    std::function<QRect(const QTextCursor&)> rectOf;
    std::function<bool()> isFilling = [] { return false; };
    int marks() const { return int(extraSelections().size()); }

    template <typename View>
    void take(View& text, FindBar& findBar) {
        view = &text;
        bar = &findBar;
        cursor = [&text] { return text.textCursor(); };
        setCursor = [&text](const QTextCursor& to) { text.setTextCursor(to); };
        document = [&text] { return text.document(); };
        extraSelections = [&text] { return text.extraSelections(); };
        rectOf = [&text](const QTextCursor& at) { return text.cursorRect(at); };
    }
    // The outer view in the window, the focus on the text.
    void show(QWidget& shownOuter, const QString& themeName) {
        applyBuiltInPaneTheme(window, themeName);
        outer = &shownOuter;
        resize({560, 200});
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        view->setFocus();
    }
    void resize(QSize size) {
        outer->setGeometry(QRect(QPoint(), size));
        window.resize(size);
    }
    QString plainText() const { return document()->toPlainText(); }
    // The match'th place of the word in the shown text, ignoring case.
    std::pair<int, int> place(const QString& word, int match) const {
        const QString text = plainText();
        int at = -1;
        for (int found = 0; found <= match; ++found) at = int(text.indexOf(word, at + 1, Qt::CaseInsensitive));
        return {at, at + int(word.size())};
    }
    std::pair<int, int> selection() const { return {cursor().selectionStart(), cursor().selectionEnd()}; }
};

CodeTheme codeTheme(const QString& themeName) {
    return CodeTheme::make(TerminalTheme::builtIn(themeName).value_or(TerminalTheme()), AppearanceSettings());
}

std::unique_ptr<ShownText> editor(const QString& themeName, const QString& fileText = sample) {
    auto shown = std::make_unique<ShownText>();
    shown->file = std::make_unique<EditedFile>("notes.txt", fileText.toUtf8());
    shown->session = shown->file->open();
    shown->session->setTheme(codeTheme(themeName));
    auto* view = new EditorView(*shown->session, codeTheme(themeName), shown->file->host, {},
                                Platform::MainExecutor::main(), &shown->window);
    CodeNSTextView& text = shown->session->textView();
    shown->take(text, *text.findChild<FindBar*>());
    shown->show(*view, themeName);
    return shown;
}

std::unique_ptr<ShownText> codeView(const QString& themeName, const QString& code = sample) {
    auto shown = std::make_unique<ShownText>();
    auto* view = new CodeTextView({.text = {code, {}}, .theme = codeTheme(themeName)}, &shown->window);
    CodeNSTextView& text = view->textView();
    shown->take(text, *text.findChild<FindBar*>());
    shown->isFilling = [view] { return view->isFilling(); };
    shown->show(*view, themeName);
    return shown;
}

std::unique_ptr<ShownText> preview(const QString& themeName, const QString& markdown = sample) {
    auto shown = std::make_unique<ShownText>();
    auto* view = new MarkdownPreview(Platform::MainExecutor::main(), &shown->window);
    view->update({markdown, codeTheme(themeName), "/p", nullptr, {}});
    EXPECT_TRUE(Testing::eventually([&] { return view->renderings() > 0; }));
    shown->take(*view, *view->findChild<FindBar*>());
    // A long text shows its head first, then the whole, which goes in over a few turns.
    const int renderings = markdown.size() > MarkdownPreview::headLength ? 2 : 1;
    // A resize may have it rendered again at the new width.
    shown->isFilling = [view, renderings] {
        return view->renderings() < renderings || view->isRendering() || view->isFilling();
    };
    shown->show(*view, themeName);
    return shown;
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// The search has looked everywhere and the step it was asked for is taken.
bool searched(const ShownText& shown) {
    return Testing::eventually([&] { return !shown.isFilling() && !shown.bar->search().isSearching(); });
}

// A Replace All has put its text in.
bool replacedAll(const ShownText& shown) {
    return Testing::eventually([&] { return shown.bar->status().startsWith("All Replaced"); });
}

// The editor's Undo, and whatever run of steps it takes back gone.
bool undone(const ShownText& shown) {
    shown.session->textView().undo();
    return Testing::eventually([&] { return !SteppedUndo::of(*shown.document()).isStepping(); });
}

using Maker = std::unique_ptr<ShownText> (*)(const QString&, const QString&);
const struct {
    const char* name;
    Maker make;
} views[] = {{"editor", editor}, {"diff code view", codeView}, {"Markdown preview", preview}};

}  // namespace

TEST(FindBar, TheTextViewsFindAsTypedGoFromMatchToMatchAndGiveTheFocusBack) {
    for (const auto& c : views)
        for (const QString themeName : {"Default Dark", "Default Light"}) {
            SCOPED_TRACE(std::string(c.name) + " on " + themeName.toStdString());
            const std::unique_ptr<ShownText> shown = c.make(themeName, sample);
            ASSERT_EQ(QApplication::focusWidget(), shown->view);
            const QString before = shown->plainText();
            const QColor selection = shown->view->palette().color(QPalette::Highlight);
            const bool ownsPalette = shown->view->testAttribute(Qt::WA_SetPalette);

            press(Qt::Key_F, Qt::ControlModifier);
            ASSERT_TRUE(shown->bar->isVisible());
            ASSERT_EQ(QApplication::focusWidget(), &shown->bar->field());
            QTest::keyClicks(&shown->bar->field(), "fish");
            ASSERT_TRUE(searched(*shown));
            EXPECT_EQ(shown->selection(), shown->place("fish", 0)) << "the first match as typed";
            EXPECT_EQ(shown->bar->search().count(), 3);
            EXPECT_EQ(shown->bar->status(), "3 matches");
            EXPECT_EQ(shown->marks(), 3) << "every match marked";
            // Above the text, which starts below it: nothing of the first line is under the bar.
            const QRect viewport = shown->view->viewport()->geometry();
            EXPECT_LE(shown->bar->geometry().bottom(), viewport.top() - 1);
            EXPECT_EQ(shown->bar->geometry().left(), shown->view->contentsRect().left());
            EXPECT_GE(shown->bar->geometry().right(), viewport.right());
            EXPECT_GE(shown->rectOf(QTextCursor(shown->document())).top(), 0) << "the first line in sight";
            EXPECT_EQ(shown->bar->offersReplace(), std::string(c.name) == "editor")
                << "only the editable view replaces";
            EXPECT_EQ(shown->bar->replaceField().isVisible(), shown->bar->offersReplace());
            snapWidget(shown->window, QStringLiteral("find-bar-%1-%2").arg(c.name, themeName).replace(u' ', u'-'));

            press(Qt::Key_Return);
            EXPECT_EQ(shown->selection(), shown->place("fish", 1));
            press(Qt::Key_Enter);
            EXPECT_EQ(shown->selection(), shown->place("fish", 2));
            press(Qt::Key_Return);
            EXPECT_EQ(shown->selection(), shown->place("fish", 0)) << "round to the first";
            press(Qt::Key_Return, Qt::ShiftModifier);
            EXPECT_EQ(shown->selection(), shown->place("fish", 2)) << "back round to the last";
            press(Qt::Key_Return, Qt::ShiftModifier);
            EXPECT_EQ(shown->selection(), shown->place("fish", 1));

            press(Qt::Key_Escape);
            EXPECT_FALSE(shown->bar->isVisible());
            EXPECT_EQ(shown->view->viewport()->geometry().top(), shown->view->contentsRect().top())
                << "the text takes the room back";
            EXPECT_EQ(QApplication::focusWidget(), shown->view) << "the focus back on the text";
            EXPECT_EQ(shown->selection(), shown->place("fish", 1)) << "the match stays selected";
            EXPECT_EQ(shown->marks(), 0);
            EXPECT_EQ(shown->plainText(), before) << "nothing typed into the text";
            EXPECT_EQ(shown->view->palette().color(QPalette::Highlight), selection)
                << "the view's own selection colour";
            EXPECT_EQ(shown->view->testAttribute(Qt::WA_SetPalette), ownsPalette) << "its palette follows as before";

            QTextCursor red(shown->document());
            red.setPosition(shown->place("red", 0).first);
            red.setPosition(shown->place("red", 0).second, QTextCursor::KeepAnchor);
            shown->setCursor(red);
            press(Qt::Key_F, Qt::ControlModifier);
            EXPECT_EQ(shown->bar->field().text(), "red") << "the selection is the search text";
            ASSERT_TRUE(searched(*shown));
            EXPECT_EQ(shown->selection(), shown->place("red", 0));
            QTest::keyClicks(&shown->bar->field(), "x");
            ASSERT_TRUE(searched(*shown));
            EXPECT_EQ(shown->bar->search().count(), 0);
            EXPECT_EQ(shown->bar->status(), "Not found");
            EXPECT_EQ(shown->marks(), 0);
            EXPECT_EQ(shown->plainText(), before);
        }
}

namespace {

// Lines of 60 characters; "lazy" once on each, "e" several times.
QString longText(int lines) {
    QString text;
    for (int line = 0; line < lines; ++line)
        text += QStringLiteral("%1 the quick brown fox jumps over the lazy dog here\n").arg(line, 8, 10, QChar(u'0'));
    return text;
}

int occurrences(const QString& text, const QString& query) {
    int found = 0;
    for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(query, at + 1, Qt::CaseInsensitive))
        ++found;
    return found;
}

// Whether the search let the events posted after each of its slices run before the next.
struct SliceWatch {
    QObject context;
    int slices = 0;
    int overtaken = 0;
    bool probing = false;
    qint64 lastLooked = 0;

    explicit SliceWatch(const TextSearch& search) {
        QObject::connect(&search, &TextSearch::changed, &context, [this, &search] {
            if (search.looked() == lastLooked) return;  // a new query or an edit, not a slice
            lastLooked = search.looked();
            ++slices;
            if (probing) {
                ++overtaken;
                ADD_FAILURE() << "overtaken at " << search.looked() << " of " << search.query().toStdString();
            }
            probing = true;
            QMetaObject::invokeMethod(&context, [this] { probing = false; }, Qt::QueuedConnection);
        });
    }
};

}  // namespace

// A long text is searched a slice at a time, the events between slices go first, only the
// matches in sight are marked and a step keeps them; an edit is searched again only where
// it lies.
TEST(FindBar, LongTextsAreSearchedWithoutHoldingTheWindow) {
    const QString text = longText(24'000);
    ASSERT_GT(text.size(), 8 * TextSearch::sliceWork);
    for (const auto& c : views) {
        SCOPED_TRACE(c.name);
        const bool isPreview = std::string(c.name) == "Markdown preview";
        // Paragraphs in the preview.
        const std::unique_ptr<ShownText> shown =
            c.make("Default Dark", isPreview ? QString(text).replace("\n", "\n\n") : text);
        shown->resize({700, 400});
        ASSERT_TRUE(Testing::eventually([&] { return !shown->isFilling(); }));
        SliceWatch watch(shown->bar->search());

        press(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(&shown->bar->field(), "lazx");
        press(Qt::Key_Backspace);
        QTest::keyClicks(&shown->bar->field(), "y");
        EXPECT_EQ(shown->bar->status(), "") << "no count before it is known";
        ASSERT_TRUE(searched(*shown));
        const QString shownText = shown->plainText();
        const int lazy = occurrences(shownText, "lazy");
        ASSERT_GT(lazy, 20'000);
        EXPECT_EQ(shown->bar->search().count(), lazy) << "the newest query's count";
        EXPECT_EQ(shown->bar->status(), QStringLiteral("%1 matches").arg(QLocale().toString(lazy)));
        EXPECT_EQ(shown->selection(), shown->place("lazy", 0));
        EXPECT_GT(watch.slices, 8);
        EXPECT_EQ(watch.overtaken, 0) << "a slice ran before the events posted after the one before it";

        // Only the matches in sight are marked.
        const auto inSight = [&] {
            const QRect area = shown->view->viewport()->rect();
            const QList<QTextEdit::ExtraSelection> marks = shown->extraSelections();
            return std::all_of(marks.cbegin(), marks.cend(), [&](const QTextEdit::ExtraSelection& mark) {
                return shown->rectOf(mark.cursor).intersects(area);
            });
        };
        const int rows = shown->view->viewport()->height() / shown->view->fontMetrics().lineSpacing() + 2;
        EXPECT_GT(shown->marks(), 0);
        EXPECT_LE(shown->marks(), rows) << "one match a line";
        EXPECT_TRUE(inSight());

        // Enter goes to the next match and keeps the search and the marks in sight.
        const auto marked = [&] {
            QList<std::pair<int, int>> places;
            for (const auto& mark : shown->extraSelections())
                places.push_back({mark.cursor.selectionStart(), mark.cursor.selectionEnd()});
            return places;
        };
        const auto before = marked();
        const qint64 looked = shown->bar->search().looked();
        press(Qt::Key_Return);
        EXPECT_EQ(shown->selection(), shown->place("lazy", 1));
        EXPECT_EQ(marked(), before) << "the marks stay as they were";
        EXPECT_EQ(shown->bar->search().looked(), looked) << "nothing searched again";
        press(Qt::Key_Return, Qt::ShiftModifier);
        press(Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(shown->selection(), shown->place("lazy", lazy - 1)) << "round to the last";
        EXPECT_TRUE(Testing::eventually(inSight)) << "the marks follow the view to the end";
        EXPECT_GT(shown->marks(), 0);

        // A common letter: still one slice at a time, and the marks stay few.
        shown->bar->field().selectAll();
        QTest::keyClicks(&shown->bar->field(), "e");
        ASSERT_TRUE(searched(*shown));
        EXPECT_EQ(shown->bar->search().count(), occurrences(shownText, "e"));
        EXPECT_EQ(watch.overtaken, 0);
        shown->view->verticalScrollBar()->setValue(shown->view->verticalScrollBar()->maximum() / 2);
        EXPECT_TRUE(Testing::eventually(inSight));
        EXPECT_LE(shown->marks(), rows * occurrences(longText(1), "e"));

        if (std::string(c.name) == "editor") {
            // A log that grows: only its new end is searched.
            const qint64 grown = shown->bar->search().looked();
            const QString line = QStringLiteral("another line, here\n");
            shown->session->applyDiskText(text + line);
            ASSERT_TRUE(searched(*shown));
            EXPECT_LE(shown->bar->search().looked() - grown, line.size() + 1);
            EXPECT_EQ(shown->bar->search().count(), occurrences(shown->plainText(), "e"));
        }
    }
}

// The editor's bar replaces the selected match, then every match as one step of the history.
TEST(FindBar, TheEditorReplacesOneMatchOrAllOfThemAsOneUndo) {
    const std::unique_ptr<ShownText> shown = editor("Default Dark", sample);
    press(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(&shown->bar->field(), "fish");
    ASSERT_TRUE(searched(*shown));
    ASSERT_TRUE(shown->bar->replaceField().isVisible());
    shown->bar->replaceField().setFocus();
    QTest::keyClicks(&shown->bar->replaceField(), "cat");
    press(Qt::Key_Return);
    ASSERT_TRUE(searched(*shown));
    EXPECT_EQ(shown->plainText(), "One cat, two Fish, red fish, blue.");
    EXPECT_EQ(shown->selection(), shown->place("fish", 0)) << "on to the next match";
    shown->bar->replaceAll();
    ASSERT_TRUE(replacedAll(*shown));
    EXPECT_EQ(shown->plainText(), "One cat, two cat, red cat, blue.");
    EXPECT_EQ(shown->bar->status(), "All Replaced (2)");
    ASSERT_TRUE(undone(*shown));
    EXPECT_EQ(shown->plainText(), "One cat, two Fish, red fish, blue.") << "all of them in one undo";
    ASSERT_TRUE(undone(*shown));
    EXPECT_EQ(shown->plainText(), sample);
}

TEST(FindBar, ItsButtonsAndFieldsAreInTheInterfaceFontOverTheCode) {
    const std::unique_ptr<ShownText> shown = editor("Default Dark", sample);
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(shown->bar->replaceField().isVisible());
    const QString interface = QApplication::font().family();
    ASSERT_NE(shown->view->font().family(), interface) << "the text is in the code font";
    QStringList controls;
    for (const QWidget* control : shown->bar->findChildren<QWidget*>())
        if (control->isVisible() && control->font().family() != interface)
            controls << QString::fromUtf8(control->metaObject()->className()) + " " +
                            control->property("text").toString();
    EXPECT_EQ(controls, QStringList{});
}

// Overlapping matches in sight are marked as one stretch each, not a mark a match: a long text
// found in a run of its letter would lay thousands of marks over every line.
TEST(FindBar, OverlappingMatchesAreMarkedAsOneStretch) {
    for (const auto& c : views) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ShownText> shown = c.make("Default Dark", "aaaa b aa aab");
        press(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(&shown->bar->field(), "aa");
        ASSERT_TRUE(searched(*shown));
        EXPECT_EQ(shown->bar->search().count(), 5);
        QStringList marked;
        for (const auto& mark : shown->extraSelections()) marked << mark.cursor.selectedText();
        EXPECT_EQ(marked, (QStringList{"aaaa", "aa", "aa"}));
    }
}

// A line of thousands of matches, or a shorter one of hundreds, has only those in sight marked,
// across it as down the text: marking the rest would have each walk the whole line.
TEST(FindBar, ALongLineMarksOnlyTheMatchesInSightAcrossIt) {
    for (const int words : {5000, 1300}) {
        const QString line = QStringLiteral("ab ").repeated(words);
        for (const auto& c : views) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(words) + " matches");
            const std::unique_ptr<ShownText> shown =
                c.make("Default Dark", line + QStringLiteral("\n\nshort ab line\n"));
            ASSERT_TRUE(Testing::eventually([&] { return !shown->isFilling(); }));
            // Some of the long line's matches are marked, and only where the view shows them.
            const auto inSight = [&] {
                const QRect area = shown->view->viewport()->rect();
                QList<QTextEdit::ExtraSelection> marks = shown->extraSelections();
                marks.removeIf([&](const auto& mark) { return mark.cursor.selectionStart() >= line.size(); });
                return !marks.isEmpty() && std::all_of(marks.cbegin(), marks.cend(), [&](const auto& mark) {
                    QTextCursor start = mark.cursor;
                    start.setPosition(mark.cursor.selectionStart());
                    return shown->rectOf(start).united(shown->rectOf(mark.cursor)).intersects(area);
                });
            };
            press(Qt::Key_F, Qt::ControlModifier);
            QTest::keyClicks(&shown->bar->field(), "ab");
            ASSERT_TRUE(searched(*shown));
            EXPECT_EQ(shown->bar->search().count(), words + 1);
            shown->view->horizontalScrollBar()->setValue(0);
            EXPECT_TRUE(Testing::eventually(inSight));
            EXPECT_LT(shown->marks(), words / 4);
            QScrollBar& across = *shown->view->horizontalScrollBar();
            across.setValue(across.maximum() / 2);
            EXPECT_TRUE(Testing::eventually(inSight)) << "the marks follow the view across the line";
        }
    }
}

// Replace All of many matches, some overlapping, is one edit: the text is what replacing each
// match from the left gives, the view's selection stays on its text, one undo brings the whole
// text back, and an edit made while the replaced text is being made is replaced too.
TEST(FindBar, ReplaceAllOfManyMatchesIsOneEdit) {
    QString lines;
    for (int line = 0; line < 3'000; ++line) lines += QStringLiteral("%1 aaa fish and FiSh, aa\n").arg(line);
    const std::pair<QString, QString> cases[] = {{"fish", "cat"}, {"fish", "salmon steaks"}, {"aa", "b"}, {"a", ""}};
    for (const auto& [query, with] : cases) {
        SCOPED_TRACE((query + " to " + with).toStdString());
        const std::unique_ptr<ShownText> shown = editor("Default Dark", lines);
        press(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(&shown->bar->field(), query);
        shown->bar->replaceField().setText(with);
        ASSERT_TRUE(searched(*shown));
        // The selection on the second line's "and".
        const int kept = int(lines.indexOf("and", lines.indexOf('\n')));
        QTextCursor selection(shown->document());
        selection.setPosition(kept);
        selection.setPosition(kept + 3, QTextCursor::KeepAnchor);
        shown->setCursor(selection);

        shown->bar->replaceAll();
        // Typed while the replaced text is made.
        const QString edited = query + " " + lines;
        QTextCursor(shown->document()).insertText(query + " ");
        ASSERT_TRUE(replacedAll(*shown));
        EXPECT_EQ(shown->plainText(), QString(edited).replace(query, with, Qt::CaseInsensitive));
        int replaced = 0;
        for (qsizetype at = edited.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
             at = edited.indexOf(query, at + query.size(), Qt::CaseInsensitive))
            ++replaced;
        EXPECT_EQ(shown->bar->status(), QStringLiteral("All Replaced (%1)").arg(QLocale().toString(replaced)));
        EXPECT_EQ(shown->cursor().selectedText(), QString("and").replace(query, with, Qt::CaseInsensitive));
        ASSERT_TRUE(undone(*shown));
        EXPECT_EQ(shown->plainText(), edited) << "every match in one undo";
    }
}

// The current match is the editor's selection: a key the bar's field leaves to the editor would
// type over it (Tab an indent) or move it. Tab and Shift+Tab go between Find and Replace.
// A file that changes while its preview is searched is rendered into a new document, which the bar
// searches again from where it was.
TEST(FindBar, APreviewRenderedAnewWhileSearchedIsSearchedAgain) {
    const std::unique_ptr<ShownText> shown = preview("Default Dark", "one fish\n\ntwo fish\n");
    auto& view = static_cast<MarkdownPreview&>(*shown->view);
    press(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(&shown->bar->field(), "fish");
    ASSERT_TRUE(searched(*shown));
    ASSERT_EQ(shown->bar->search().count(), 2);

    const int rendered = view.renderings();
    view.update({"red fish\n\nblue fish\n\nold fish\n", codeTheme("Default Dark"), "/p", nullptr, {}});
    ASSERT_TRUE(Testing::eventually([&] { return view.renderings() > rendered; }));
    ASSERT_TRUE(searched(*shown));
    EXPECT_EQ(shown->bar->search().count(), 3);
}

TEST(FindBar, KeysTypedInTheBarNeverReachTheText) {
    const std::unique_ptr<ShownText> shown = editor("Default Dark", sample);
    press(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(&shown->bar->field(), "e");
    ASSERT_TRUE(searched(*shown));
    const auto match = shown->selection();
    ASSERT_NE(match.first, match.second);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &shown->bar->replaceField());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), &shown->bar->field());
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
        shown->bar->field().setFocus();
        press(key);
        EXPECT_EQ(shown->plainText(), sample) << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(shown->selection(), match) << QKeySequence(key).toString().toStdString();
    }
    EXPECT_EQ(shown->bar->field().text(), "e");
}
