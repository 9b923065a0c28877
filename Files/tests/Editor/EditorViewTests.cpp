/*
 * Drives EditorView in a shown window with key presses and mouse clicks, and checks what the user
 * would meet: the Markdown preview or the source, the banner and its buttons, the focus and opened
 * links. Every test but the one on loading builds a ShownEditor, which joins a file in a temporary
 * folder, a session with its text loaded and a view over that session. The session holds the text,
 * the dirty state and the flag for showing Markdown source, and the view follows it. Rendering,
 * colouring and loading finish later, so tests wait for them with Testing::eventually.
 */
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/CodeTextAttributes.h"
#include "Files/Editor/EditorHighlighter.h"
#include "Files/Editor/EditorView.h"
#include "Files/Editor/MarkdownPreview.h"
#include "Files/tests/Editor/EditorTesting.h"
#include "Platform/Desktop/FocusedValues.h"
#include "TolvaCore/CostlyLines.h"
#include "TolvaCore/MenuValues.h"
#include "TolvaUI/Controls/FindBar.h"
#include "TolvaUI/Controls/QuietTabButton.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace {

// The member order matters: members are destroyed in reverse, so the window deletes its child view
// while the session the view refers to still exists, and the session goes before the file's folder
// is removed.
struct ShownEditor {
    EditedFile file;
    std::unique_ptr<EditorSession> session;
    std::vector<TextLink> opened;
    QWidget window;
    EditorView* view;

    // file.open() returns once the text is loaded, so a test starts with an editable document. The
    // link callback captures this, so the object must stay where it was built. An unknown theme
    // name falls back to a default TerminalTheme.
    ShownEditor(const QString& name, const QByteArray& bytes, const QString& theme = "Default Dark")
        : file(name, bytes), session(file.open()),
          view(new EditorView(
              *session, CodeTheme::make(TerminalTheme::builtIn(theme).value_or(TerminalTheme()), AppearanceSettings()),
              file.host, [this](const TextLink& link) { opened.push_back(link); }, Platform::MainExecutor::main(),
              &window)) {
        applyBuiltInPaneTheme(window, theme);
        // The window is given no layout, so the view gets its size by hand, and a test that
        // resizes the window must resize the view too.
        view->setGeometry(0, 0, 640, 260);
        window.resize(640, 260);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    bool showsBanner() const { return view->banner()->isVisible(); }
    // Sends one press per character straight to the session's text view, so it does not depend on
    // the focus. The key code is unknown; the event's text carries the character.
    void type(const QString& text) const {
        for (const QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QCoreApplication::sendEvent(&session->textView(), &press);
        }
    }
};

TEST(EditorView, MarkdownOpensInThePreviewWithTheModeBarOtherFilesInTheEditor) {
    // The last suffix decides, whatever its case: README.MD is Markdown, page.md.txt is not.
    const struct {
        const char* name;
        bool markdown;
    } cases[] = {{"README.MD", true}, {"notes.Markdown", true}, {"notes.txt", false}, {"page.md.txt", false}};
    for (const auto& c : cases) {
        ShownEditor shown(c.name, "# Title\n\nSome *text*.\n");
        EXPECT_EQ(shown.view->modeBar() != nullptr, c.markdown) << c.name;
        EXPECT_EQ(shown.view->preview() != nullptr, c.markdown) << c.name;
        EXPECT_EQ(shown.view->container() != nullptr, !c.markdown) << c.name;
        EXPECT_FALSE(shown.showsBanner());
    }
}

TEST(EditorView, ANewOrEmptyMarkdownFileOpensInTheSourceAndTakesTheTyping) {
    // White space alone counts as empty: the second file holds two breaks and two spaces and still
    // opens in the source.
    const struct {
        QByteArray bytes;
        const char* theme;
    } cases[] = {{"", "Default Dark"}, {"\n  \n", "Default Light"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        ShownEditor shown("todo.md", c.bytes, c.theme);
        ASSERT_TRUE(shown.view->modeBar());
        EXPECT_TRUE(shown.view->modeBar()->sourceButton().isSelected());
        EXPECT_EQ(shown.view->preview(), nullptr);
        shown.window.activateWindow();
        ASSERT_TRUE(Testing::eventually([&] { return QApplication::focusWidget() == &shown.session->textView(); }))
            << "the editor takes the focus";
        QTest::keyClicks(QApplication::focusWidget(), "# Todo");
        EXPECT_TRUE(shown.session->text().startsWith("# Todo"));
        EXPECT_TRUE(shown.session->isDirty());
        EXPECT_NE(shown.view->container(), nullptr) << "still the source after the first keys";
        snapWidget(shown.window, QStringLiteral("editor new markdown %1").arg(c.theme));
    }
}

TEST(EditorView, ThePreviewShowsTheEditedTextAndBothSwitchesChangeOneFlag) {
    ShownEditor shown("README.md", "# Saved\n");
    ASSERT_TRUE(shown.view->modeBar());
    QTest::mouseClick(&shown.view->modeBar()->sourceButton(), Qt::LeftButton);
    EXPECT_TRUE(shown.session->showsMarkdownSource());
    ASSERT_TRUE(shown.view->container());
    EXPECT_TRUE(shown.view->container()->isAncestorOf(&shown.session->textView()));
    EXPECT_TRUE(shown.view->modeBar()->sourceButton().isSelected());

    QTextCursor end(shown.session->textView().document());
    end.movePosition(QTextCursor::End);
    shown.session->textView().setTextCursor(end);
    shown.type("Typed here");
    QTest::mouseClick(&shown.view->modeBar()->previewButton(), Qt::LeftButton);
    ASSERT_TRUE(shown.view->preview());
    ASSERT_TRUE(Testing::eventually([&] { return shown.view->preview()->toPlainText().contains("Typed here"); }))
        << "the preview renders the buffer, not the saved file";
    // The switch takes the text view out of the container instead of deleting it. It must survive,
    // since the session still refers to it and its document holds the undo steps.
    EXPECT_EQ(shown.session->textView().parentWidget(), nullptr) << "the editor waits outside, undo history and all";
    EXPECT_TRUE(shown.session->textView().document()->isUndoAvailable());

    // The menu's action, published while the editor has the focus, flips the same flag.
    shown.window.activateWindow();
    shown.view->preview()->setFocus();
    // The wait gives the focus change time to be published. The assert guards the reads through
    // action below, which need a value to be there.
    ASSERT_TRUE(Testing::eventually(
        [&] { return Platform::FocusedValues::shared().value(MenuValues::markdownMode).has_value(); }));
    const auto action = Platform::FocusedValues::shared().value(MenuValues::markdownMode);
    EXPECT_FALSE(action->showsSource);
    action->toggle();
    EXPECT_TRUE(shown.session->showsMarkdownSource());
    EXPECT_TRUE(shown.view->modeBar()->sourceButton().isSelected());
}

// Find works on the view a switch has just shown, without a click into its text first.
TEST(EditorView, TheViewASwitchShowsTakesTheKeysAndItsFind) {
    ShownEditor shown("README.md", "# Saved\n\nfind me\n");
    ASSERT_TRUE(shown.view->modeBar());
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    // The steps share one editor and run in order, each starting from the state the one before
    // left. The last finds the preview already showing, so it checks that clicking Preview brings
    // the focus back even when nothing switches.
    const struct {
        const char* name;
        std::function<void()> act;
        bool source;
    } steps[] = {
        {"Source clicked", [&] { QTest::mouseClick(&shown.view->modeBar()->sourceButton(), Qt::LeftButton); }, true},
        {"Preview clicked", [&] { QTest::mouseClick(&shown.view->modeBar()->previewButton(), Qt::LeftButton); }, false},
        {"the menu's switch from the preview", [&] { shown.session->setShowsMarkdownSource(true); }, true},
        {"the menu's switch from the source", [&] { shown.session->setShowsMarkdownSource(false); }, false},
        {"Preview clicked while the focus is elsewhere",
         [&] {
             shown.window.setFocus();
             QTest::mouseClick(&shown.view->modeBar()->previewButton(), Qt::LeftButton);
         },
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        QWidget* const expected =
            step.source ? static_cast<QWidget*>(&shown.session->textView()) : shown.view->preview();
        // With no widget expected, an application without focus would pass the comparison below,
        // null against null.
        ASSERT_TRUE(expected);
        EXPECT_TRUE(Testing::eventually([&] { return QApplication::focusWidget() == expected; }));
        // What the Find command reaches: the bar of the view that has the focus.
        FindBar* bar = FindBar::of(QApplication::focusWidget());
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->parentWidget(), expected);
    }
}

TEST(EditorView, TheBannerOffersBothVersions) {
    for (const bool keep : {true, false}) {
        ShownEditor shown("README.md", "one\n");
        shown.session->setShowsMarkdownSource(true);
        shown.type("mine ");
        // The typing has made the session dirty, so the disk text is held back and offered in the
        // banner instead of replacing the buffer.
        shown.session->applyDiskText("theirs\n");
        ASSERT_TRUE(shown.showsBanner());
        EXPECT_LT(shown.view->banner()->y(), shown.view->modeBar()->y()) << "the banner stands above the mode bar";
        QCoreApplication::processEvents();
        EXPECT_GT(shown.view->container()->height(), shown.view->banner()->height()) << "the editor keeps the room";
        snapWidget(shown.window, "editor conflict banner");
        QTest::mouseClick(keep ? &shown.view->keepMyChangesButton() : &shown.view->useDiskVersionButton(),
                          Qt::LeftButton);
        EXPECT_FALSE(shown.showsBanner());
        // The cursor starts at 0, so the typed word stands before the file's own: "mine one".
        // Keeping it leaves the session dirty; taking the disk version leaves it clean.
        EXPECT_EQ(shown.session->text(), keep ? "mine one\n" : "theirs\n");
        EXPECT_EQ(shown.session->isDirty(), keep);
    }
}

TEST(EditorView, TheBannersMessageIsShownWholeFromAHalfPaneToAWideOne) {
    const struct {
        int width;
        const char* theme;
    } cases[] = {{300, "Default Dark"}, {300, "Default Light"}, {420, "Default Light"}, {1000, "Default Dark"}};
    for (const auto& [width, theme] : cases) {
        SCOPED_TRACE(width);
        ShownEditor shown("notes.txt", "one\n", theme);
        shown.window.resize(width, 260);
        shown.view->setGeometry(0, 0, width, 260);
        shown.type("mine ");
        shown.session->applyDiskText("theirs\n");
        ASSERT_TRUE(shown.showsBanner());
        QCoreApplication::processEvents();
        QLabel* message = nullptr;
        for (QLabel* label : shown.view->banner()->findChildren<QLabel*>())
            if (label->text().startsWith("This file changed")) message = label;
        ASSERT_TRUE(message);
        EXPECT_TRUE(Testing::eventually([&] { return message->height() >= message->heightForWidth(message->width()); }))
            << "no line cut: " << message->height() << " for " << message->heightForWidth(message->width());
        const QRect banner = shown.view->banner()->rect();
        EXPECT_EQ(banner.height(), shown.view->banner()->heightForWidth(width)) << "and no more";
        for (const QPushButton* button : {&shown.view->useDiskVersionButton(), &shown.view->keepMyChangesButton()}) {
            // geometry() is in the parent's coordinates, so comparing it with the banner's rect
            // holds for direct children of the banner.
            EXPECT_TRUE(banner.contains(button->geometry())) << button->text().toStdString();
            EXPECT_FALSE(button->geometry().intersects(message->geometry())) << button->text().toStdString();
        }
        if (width == 1000) {
            EXPECT_LT(shown.view->useDiskVersionButton().y(), message->geometry().bottom()) << "one row when it fits";
        }
        snapWidget(shown.window, QStringLiteral("editor conflict banner %1 %2").arg(width).arg(theme));
    }
}

TEST(EditorView, AFileWithLinesShownCutSaysSo) {
    ShownEditor shown("data.json", "[" + QByteArray(CostlyLines::longestShownLine + 1, '1') + "]\n");
    ASSERT_TRUE(shown.showsBanner());
    EXPECT_FALSE(shown.view->useDiskVersionButton().isVisible()) << "nothing to choose";
    EXPECT_FALSE(shown.view->keepMyChangesButton().isVisible());
    snapWidget(shown.window, "editor long lines notice");
}

// A line too long to colour: the banner says the long lines show without colours, in both
// themes, with nothing to choose; a cut file says both.
TEST(EditorView, AFileWithLinesTooLongToColourSaysSo) {
    // The code around the digits adds 9 characters, so this line is over the limit whatever the
    // limit's value.
    const QByteArray tooLong = "int x = " + QByteArray(CodeTextAttributes::longestColouredLine, '1') + ";\n";
    for (const char* theme : {"Default Dark", "Default Light"}) {
        ShownEditor shown("main.cpp", "int f() { return 1; }\n" + tooLong + "int g() { return 2; }\n", theme);
        ASSERT_TRUE(shown.showsBanner()) << theme;
        QStringList texts;
        for (const QLabel* label : shown.view->banner()->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains(CodeTextAttributes::longLinesNote())) << texts.join("|").toStdString();
        EXPECT_FALSE(shown.view->useDiskVersionButton().isVisible());
        // Formats on the first line show that a short line is coloured even though the long one is
        // not, and the picture is taken with the colours in place.
        ASSERT_TRUE(Testing::eventually([&] {
            return !shown.session->highlighter().isComputing() &&
                   !shown.session->textView().document()->firstBlock().layout()->formats().isEmpty();
        }));
        snapWidget(shown.window, QStringLiteral("editor uncoloured long line %1").arg(theme));
    }
    ShownEditor cut("main.cpp", "int x = " + QByteArray(CostlyLines::longestShownLine, '1') + ";\n");
    QStringList texts;
    for (const QLabel* label : cut.view->banner()->findChildren<QLabel*>()) texts << label->text();
    // This line is over the colouring limit as well as the shown one, and a single label must say
    // both, so the list is searched for one text holding the two notes.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.contains("shown cut") && text.contains(CodeTextAttributes::longLinesNote());
    })) << texts.join("|").toStdString();
}

// Keys typed into a long file while its text goes in: the editor says it is still loading, and
// once the whole text is in every key is there, where it was typed: at the start, and after a
// click in the first lines, there.
TEST(EditorView, KeysTypedWhileALongFileGoesInAreKeptWhereTheyWereTyped) {
    QByteArray bytes;
    // Each line has its own number, so it can be found again by its text. The total ends just over
    // 3,000,000 bytes, enough for the loading to be still under way when the keys arrive.
    for (int line = 0; bytes.size() <= 3'000'000; ++line) bytes += "line " + QByteArray::number(line) + '\n';
    EditedFile file("notes.txt", bytes);
    std::unique_ptr<EditorSession> session = file.opening();
    QWidget window;
    auto* view = new EditorView(*session, darkCodeTheme(), file.host, {}, Platform::MainExecutor::main(), &window);
    applyBuiltInPaneTheme(window, "Default Dark");
    view->setGeometry(0, 0, 640, 260);
    window.resize(640, 260);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CodeNSTextView& text = session->textView();
    const QString first = QStringLiteral("Forty keys typed at once into the start");
    const QString second = QStringLiteral("and twenty more keys");
    QTest::keyClicks(&text, first);
    QTest::keyClick(&text, Qt::Key_Return);
    const QTextBlock third = text.document()->findBlockByNumber(2);
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, text.cursorRect(QTextCursor(third)).center());
    ASSERT_EQ(text.textCursor().blockNumber(), 2);
    QTest::keyClicks(&text, second);
    // Without this the keys might have gone in after loading, and the test would pass without
    // trying what it is for.
    ASSERT_TRUE(session->isLoading()) << "typed while the text goes in";
    EXPECT_TRUE(view->banner()->isVisible());
    QStringList notes;
    for (const QLabel* label : view->banner()->findChildren<QLabel*>()) notes << label->text();
    EXPECT_TRUE(notes.join(u' ').contains("still loading")) << notes.join("|").toStdString();
    // While loading, text() gives the whole file, not just the part already in the document, and
    // leaves out the waiting keys.
    EXPECT_EQ(session->text(), QString::fromUtf8(bytes)) << "nothing went in yet";
    snapWidget(window, "editor still loading");

    ASSERT_TRUE(Testing::eventually([&] { return !session->isLoading(); }));
    const qsizetype thirdLine = bytes.indexOf("line 2\n");
    EXPECT_EQ(session->text(), first + u'\n' + QString::fromUtf8(bytes.left(thirdLine)) + second +
                                   QString::fromUtf8(bytes.sliced(thirdLine)));
    EXPECT_TRUE(session->isDirty());
    EXPECT_FALSE(view->banner()->isVisible());
}

TEST(EditorView, ACtrlClickedLinkInTheEditorOpensThroughTheDocument) {
    ShownEditor shown("notes.txt", "see src/main.cpp:12 here\n");
    CodeNSTextView& text = shown.session->textView();
    ASSERT_TRUE(Testing::eventually([&] { return text.isVisible(); }));
    const QTextBlock first = text.document()->firstBlock();
    const QTextLine line = first.layout()->lineAt(0);
    // Column 6 is the c of src: "see" and the space take 0 to 3 and the path starts at 4.
    // cursorToX and y are relative to the block's layout, so the block's corner is added, and half
    // the line height keeps the point inside the row.
    const QPoint onLink =
        (text.lineRect(first).topLeft() + QPointF(line.cursorToX(6), line.y() + line.height() / 2)).toPoint();
    QTest::mouseClick(text.viewport(), Qt::LeftButton, Qt::ControlModifier, onLink);
    ASSERT_EQ(shown.opened.size(), 1u);
    EXPECT_EQ(shown.opened.front().kind, TextLink::Kind::file);
    // The ":12" is split off the path and becomes the line of the location.
    EXPECT_EQ(shown.opened.front().path, "src/main.cpp");
    EXPECT_EQ(shown.opened.front().location->line, 12);
}

}  // namespace
