#include "TolvaUI/Controls/FindBar.h"

#include "Files/Editor/CodeTextView.h"
#include "Files/Editor/EditorView.h"
#include "Files/Editor/MarkdownPreview.h"
#include "Files/tests/Editor/EditorTesting.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

const QString sample = QStringLiteral("One fish, two Fish, red fish, blue.");

// A text view of one kind in a shown window, with what the test reads of it.
struct ShownText {
    QWidget window;
    std::unique_ptr<EditedFile> file;
    std::unique_ptr<EditorSession> session;
    QAbstractScrollArea* view = nullptr;
    FindBar* bar = nullptr;
    std::function<QTextCursor()> cursor;
    std::function<void(const QTextCursor&)> setCursor;
    std::function<QTextDocument*()> document;
    std::function<int()> marks;

    template <typename View>
    void take(View& text, FindBar& findBar) {
        view = &text;
        bar = &findBar;
        cursor = [&text] { return text.textCursor(); };
        setCursor = [&text](const QTextCursor& to) { text.setTextCursor(to); };
        document = [&text] { return text.document(); };
        marks = [&text] { return int(text.extraSelections().size()); };
    }
    // The outer view in the window, the focus on the text.
    void show(QWidget& outer, const QString& themeName) {
        applyBuiltInPaneTheme(window, themeName);
        outer.setGeometry(0, 0, 560, 200);
        window.resize(560, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        view->setFocus();
    }
    QString plainText() const { return document()->toPlainText(); }
    // The match'th place of the word in the shown text, ignoring case.
    std::pair<int, int> place(const QString& word, int match) const {
        int at = -1;
        for (int found = 0; found <= match; ++found) at = int(plainText().indexOf(word, at + 1, Qt::CaseInsensitive));
        return {at, at + int(word.size())};
    }
    std::pair<int, int> selection() const { return {cursor().selectionStart(), cursor().selectionEnd()}; }
};

CodeTheme codeTheme(const QString& themeName) {
    return CodeTheme::make(TerminalTheme::builtIn(themeName).value_or(TerminalTheme()), AppearanceSettings());
}

std::unique_ptr<ShownText> editor(const QString& themeName) {
    auto shown = std::make_unique<ShownText>();
    shown->file = std::make_unique<EditedFile>("notes.txt", sample.toUtf8());
    shown->session = shown->file->open();
    shown->session->setTheme(codeTheme(themeName));
    auto* view = new EditorView(*shown->session, codeTheme(themeName), shown->file->host, {},
                                Platform::MainExecutor::main(), &shown->window);
    CodeNSTextView& text = shown->session->textView();
    shown->take(text, text.findBar());
    shown->show(*view, themeName);
    return shown;
}

std::unique_ptr<ShownText> codeView(const QString& themeName) {
    auto shown = std::make_unique<ShownText>();
    auto* view = new CodeTextView({.text = {sample, {}}, .theme = codeTheme(themeName)}, &shown->window);
    CodeNSTextView& text = view->textView();
    shown->take(text, text.findBar());
    shown->show(*view, themeName);
    return shown;
}

std::unique_ptr<ShownText> preview(const QString& themeName) {
    auto shown = std::make_unique<ShownText>();
    auto* view = new MarkdownPreview(Platform::MainExecutor::main(), &shown->window);
    view->update({sample, codeTheme(themeName), "/p", nullptr, {}});
    EXPECT_TRUE(Testing::eventually([&] { return view->renderings() > 0; }));
    shown->take(*view, view->findBar());
    shown->show(*view, themeName);
    return shown;
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

}  // namespace

TEST(FindBar, TheTextViewsFindAsTypedGoFromMatchToMatchAndGiveTheFocusBack) {
    const struct {
        const char* name;
        std::unique_ptr<ShownText> (*make)(const QString&);
    } cases[] = {{"editor", editor}, {"diff code view", codeView}, {"Markdown preview", preview}};
    for (const auto& c : cases)
        for (const QString themeName : {"Default Dark", "Default Light"}) {
            SCOPED_TRACE(std::string(c.name) + " on " + themeName.toStdString());
            const std::unique_ptr<ShownText> shown = c.make(themeName);
            ASSERT_EQ(QApplication::focusWidget(), shown->view);
            const QString before = shown->plainText();
            const QColor selection = shown->view->palette().color(QPalette::Highlight);
            const bool ownsPalette = shown->view->testAttribute(Qt::WA_SetPalette);

            press(Qt::Key_F, Qt::ControlModifier);
            ASSERT_TRUE(shown->bar->isVisible());
            ASSERT_EQ(QApplication::focusWidget(), &shown->bar->field());
            QTest::keyClicks(&shown->bar->field(), "fish");
            EXPECT_EQ(shown->selection(), shown->place("fish", 0)) << "the first match as typed";
            EXPECT_EQ(shown->bar->matches().size(), 3);
            EXPECT_EQ(shown->marks(), 3) << "every match marked";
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
            EXPECT_EQ(QApplication::focusWidget(), shown->view) << "the focus back on the text";
            EXPECT_EQ(shown->selection(), shown->place("fish", 1)) << "the match stays selected";
            EXPECT_EQ(shown->marks(), 0);
            EXPECT_EQ(shown->plainText(), before) << "nothing typed into the text";
            EXPECT_EQ(shown->view->palette().color(QPalette::Highlight), selection) << "the view's own selection colour";
            EXPECT_EQ(shown->view->testAttribute(Qt::WA_SetPalette), ownsPalette) << "its palette follows as before";

            QTextCursor red(shown->document());
            red.setPosition(shown->place("red", 0).first);
            red.setPosition(shown->place("red", 0).second, QTextCursor::KeepAnchor);
            shown->setCursor(red);
            press(Qt::Key_F, Qt::ControlModifier);
            EXPECT_EQ(shown->bar->field().text(), "red") << "the selection is the search text";
            EXPECT_EQ(shown->selection(), shown->place("red", 0));
            QTest::keyClicks(&shown->bar->field(), "x");
            EXPECT_EQ(shown->bar->matches().size(), 0);
            EXPECT_EQ(shown->marks(), 0);
            EXPECT_EQ(shown->plainText(), before);
        }
}
