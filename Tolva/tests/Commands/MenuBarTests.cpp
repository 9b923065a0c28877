/*
 * Drives the application's menu bar through real Qt windows, key presses and focus changes, and
 * checks which items are enabled, which shortcuts they carry and what they call. Each test adds
 * menus from group functions, moves focus or sends keys, then looks items up by title with a
 * shared helper. Focus arrives asynchronously, so the tests wait for a window or widget to take it
 * before they look at the menus. Two fixtures put several text views in one window, so that the
 * same find commands can be run against each of them.
 */
#include "Tolva/Commands/AppCommands.h"
#include "Tolva/Commands/GitMenuCommands.h"
#include "Tolva/Commands/MenuBar.h"
#include "Tolva/Commands/ProjectCommands.h"

#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/CodeTextView.h"
#include "Files/Editor/EditorSession.h"
#include "Files/Editor/EditorView.h"
#include "Files/Editor/MarkdownPreview.h"
#include "Files/LocalWorkspaceHost.h"
#include "Platform/Process/Termination.h"
#include "Terminal/tests/Surface/TerminalViewTesting.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Controls/FindBar.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace terminal_test;

// Takes the first exact title match, going through the menus in bar order, so a title used in two
// menus finds only the earlier one. Each action on the bar must have a menu, because its menu
// pointer is followed without a check. An unknown title gives null.
QAction* action(QMenuBar& bar, const QString& title) {
    for (QAction* menu : bar.actions())
        for (QAction* item : menu->menu()->actions())
            if (item->text() == title) return item;
    return nullptr;
}

// Quit requests reach the test instead of ending it.
struct QuitRecorder {
    int requests = 0;
    // The handler captures this recorder's address, so the recorder has to stay in place while it
    // is installed. Answering cancel lets the test count the request and carry on running.
    QuitRecorder() {
        Platform::Termination::shared().setHandler([this] {
            ++requests;
            return Platform::Termination::Reply::cancel;
        });
    }
    // Puts an empty handler back, so nothing calls into the recorder once its scope has ended.
    ~QuitRecorder() { Platform::Termination::shared().setHandler({}); }
};

}  // namespace

TEST(MenuBar, FollowsTheFocusedWindowsValues) {
    // Only the first window gets the menu bar and the published value. The second exists to take
    // the focus away from it.
    QMainWindow publishing, other;
    MenuBar menus(*publishing.menuBar());
    // The group is a function that looks up the focused value when it runs, so the items can
    // change with the focus without the menu being added again.
    menus.addMenu(
        "Git", {[] { return GitMenuCommands::items(Platform::FocusedValues::shared().value(MenuValues::gitMenu)); }});
    int pushes = 0;
    // Both windows are shown before anything is published, because windowHandle() is null until a
    // widget has a native window, and the value is stored under that handle.
    for (QMainWindow* window : {&publishing, &other}) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    Platform::FocusedValues::shared().set(
        publishing.windowHandle(), MenuValues::gitMenu,
        std::optional(GitMenuActions{{}, [&pushes] { ++pushes; }, {}, {}, {}, {}, {}, {}, {}}));
    // This one pointer is used through all the focus changes below, so the test also requires that
    // the menu updates its action in place and does not replace it.
    QAction* push = action(*publishing.menuBar(), "Push…");
    ASSERT_TRUE(push);
    // Going back to the first window in the third round shows that the value returns with the
    // focus. It also leaves Push… enabled for the trigger that follows, since triggering a
    // disabled QAction does nothing.
    for (const bool publishingFocused : {true, false, true}) {
        QMainWindow& focused = publishingFocused ? publishing : other;
        focused.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&focused));
        EXPECT_EQ(push->isEnabled(), publishingFocused);
        // Disabled in each round: the published actions leave the update function empty, and with
        // the other window focused there are no actions at all.
        EXPECT_FALSE(action(*publishing.menuBar(), "Update Project…")->isEnabled()) << "no upstream";
    }
    push->trigger();
    EXPECT_EQ(pushes, 1);
    // Withdrawn, the value is gone at once.
    Platform::FocusedValues::shared().set(publishing.windowHandle(), MenuValues::gitMenu,
                                          std::optional<GitMenuActions>());
    EXPECT_FALSE(push->isEnabled());
}

TEST(MenuBar, AFocusedTerminalKeepsPlainControlKeysAndTheMenusMoveToTheTerminalSet) {
    // Declared first, so that the quit request sent further down by Ctrl+Shift+Q is counted and
    // refused and does not end the test program.
    QuitRecorder quits;
    // Ctrl+N, D, W, T, L, Q, F, G and E and F10 reach the program; then Ctrl+Shift+N and Ctrl+Shift+Q are the
    // menus'.
    const QByteArray expected("\x0e\x04\x17\x14\x0c\x11\x06\x07\x05"
                              "\x1b[21~"
                              "x");
    // Raw mode comes before READY, so once READY is on screen Ctrl+D and Ctrl+Q arrive as bytes
    // and not as end of input or flow control. head then waits for exactly 15 bytes: nine control
    // characters, five for F10 and the final x. od and tr turn them into one unbroken hex string,
    // DONE marks the end, and the sleep keeps the program running while the screen is read.
    ShownSurface shown(QStringLiteral("stty raw -echo; printf READY; head -c %1 | od -An -v -tx1 | tr -d ' \\n'; "
                                      "printf '\\r\\nDONE'; sleep 30")
                           .arg(expected.size()));
    // A plain field in the same window gives the focus somewhere to go that is not a terminal, for
    // the last part of the test.
    auto* field = new QLineEdit(&shown.window);
    shown.window.layout()->addWidget(field);
    // The callbacks write here in the order they run, so one list shows both which command ran and
    // that no other did.
    QStringList calls;
    ProjectCommands commands;
    commands.projects.presentLauncher = [&calls] { calls << "new"; };
    commands.projects.newTerminal = [&calls](std::optional<QUuid>) { calls << "newTerminal"; };
    commands.closeWindow = [&calls] { calls << "closeWindow"; };
    QMenuBar bar(&shown.window);
    bar.show();
    MenuBar menus(bar);
    menus.addMenu("Tolva", {[] { return AppCommands::quitGroup("Tolva"); }});
    menus.addMenu("File",
                  {[&commands] { return commands.newGroup({}); }, [&commands] { return commands.saveGroup({}); }});
    menus.addMenu("Edit", {AppCommands::textEditingGroup, AppCommands::findGroup});

    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    ASSERT_TRUE(shown.programStarted());
    shown.view->setFocus();
    // The shortcut set depends on where the focus is, so the checks below would be premature until
    // the menu bar itself sees the terminal as focused.
    ASSERT_TRUE(waitUntil([&] { return MenuBar::terminalHasFocus(); }));
    EXPECT_EQ(action(bar, "New…")->shortcut(), QKeySequence("Ctrl+Shift+N"));
    EXPECT_EQ(action(bar, "Quit Tolva")->shortcut(), QKeySequence("Ctrl+Shift+Q"));
    EXPECT_EQ(action(bar, "Copy")->shortcut(), QKeySequence("Ctrl+Shift+C")) << "as the desktop's terminals copy";
    EXPECT_EQ(action(bar, "Paste")->shortcut(), QKeySequence("Ctrl+Shift+V"));
    ASSERT_TRUE(shown.screenHas(QStringLiteral("READY")));
    // Sent in the same order as the expected bytes: N gives 0x0e, D gives 0x04, and so on to E,
    // which gives 0x05. Several of these are menu keys outside a terminal, such as Ctrl+N and
    // Ctrl+T.
    for (const Qt::Key key :
         {Qt::Key_N, Qt::Key_D, Qt::Key_W, Qt::Key_T, Qt::Key_L, Qt::Key_Q, Qt::Key_F, Qt::Key_G, Qt::Key_E})
        QTest::keyClick(shown.view.get(), key, Qt::ControlModifier);
    QTest::keyClick(shown.view.get(), Qt::Key_F10);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu opened";
    // Checked before the shifted keys are sent, so a plain Ctrl+N or Ctrl+Q taken by the menus
    // could not be mistaken for one of those.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(quits.requests, 0);
    QTest::keyClick(shown.view.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(shown.view.get(), Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls, QStringList{"new"});
    EXPECT_EQ(quits.requests, 1);
    // The fifteenth byte. If a menu had swallowed one of the earlier keys, head would still be
    // waiting and DONE would not appear; if Ctrl+Shift+N or Ctrl+Shift+Q had leaked into the
    // program, the hex string would differ.
    QTest::keyClick(shown.view.get(), Qt::Key_X);
    ASSERT_TRUE(shown.screenHas(QStringLiteral("DONE"))) << shown.screen().toStdString();
    EXPECT_TRUE(shown.screen().contains(hex(expected))) << shown.screen().toStdString();

    // Elsewhere the standard set is back.
    field->setFocus();
    // Focus has to have left the terminal first, or the old shortcuts could still be in place.
    ASSERT_TRUE(waitUntil([&] { return !MenuBar::terminalHasFocus(); }));
    EXPECT_EQ(action(bar, "New…")->shortcut(), QKeySequence("Ctrl+N"));
    // The same Ctrl+T that reached the program as 0x14 now runs New Terminal, which adds a second
    // entry after "new".
    QTest::keyClick(field, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(calls, (QStringList{"new", "newTerminal"}));
}

TEST(MenuBar, EachMenuOpensWithAltAndALetterOfItsTitleAndTitlesShowTheirAmpersands) {
    QMainWindow window;
    MenuBar menus(*window.menuBar());
    // The returned function runs later, when the menu builds its items, so it keeps its own copy
    // of the title and not a reference to the parameter.
    const auto group = [](const QString& title) {
        return [title] { return MenuGroup{actionItem(QStringLiteral("one"), title, {}, [] {})}; };
    };
    QMenu* file = menus.addMenu("File", {group("Save A&B")});
    QMenu* find = menus.addMenu("Find", {group("Next")});
    QMenu* research = menus.addMenu("R&D", {group("Plans")});
    // File takes F, so Find falls back to its second letter, I. R&D gets R, which shows that its
    // own ampersand is not read as marking the D.
    EXPECT_EQ(QKeySequence::mnemonic(file->menuAction()->text()), QKeySequence(Qt::ALT | Qt::Key_F));
    EXPECT_EQ(QKeySequence::mnemonic(find->menuAction()->text()), QKeySequence(Qt::ALT | Qt::Key_I))
        << "the next letter where the first is taken";
    EXPECT_EQ(QKeySequence::mnemonic(research->menuAction()->text()), QKeySequence(Qt::ALT | Qt::Key_R));
    // Left unescaped, the "&B" in "Save A&B" would make B a mnemonic and hide the ampersand.
    EXPECT_TRUE(QKeySequence::mnemonic(file->actions().first()->text()).isEmpty()) << "an item's \"&\" is shown";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return find->isVisible(); }));
    find->close();
    // Find has to be gone before F10 is sent, since an open popup would receive the key in place
    // of the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !find->isVisible(); }));
    // F10 opens the first menu, as in the desktop's other programs.
    QTest::keyClick(&window, Qt::Key_F10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
    file->close();
}

TEST(MenuBar, AnAlternateTakesItsItemsPlaceOnlyWhileAltIsHeldAndKeepsItsKey) {
    QMainWindow window;
    MenuBar menus(*window.menuBar());
    QStringList chosen;
    QMenu* app = menus.addMenu(
        "Tolva",
        {[] { return AppCommands::settingsGroup([] {}); },
         [&chosen] {
             return MenuGroup{actionItem("plain", "Quit Tolva", "⌘Q", [&] { chosen << "plain"; }),
                              alternateItem("stop", "Quit and Stop All Terminals", "⌥⌘Q", [&] { chosen << "stop"; })};
         }});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Lists only visible items, because an item and its alternate are both in the menu's actions
    // and are told apart by visibility.
    const auto shownTitles = [&] {
        QStringList titles;
        for (const QAction* item : app->actions())
            if (item->isVisible()) titles << item->text();
        return titles;
    };
    // The %1 is filled in with the state when each picture is saved, giving one image with Alt up
    // and one with it held.
    const QString picture = QDir::temp().filePath(QStringLiteral("tolva-menu-quit-%1.png"));
    // The keyboard as a person leaves it, with no modifier held.
    QTest::keyRelease(&window, Qt::Key_Alt, Qt::NoModifier);
    app->popup(window.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app));
    EXPECT_EQ(shownTitles(), (QStringList{"Settings…", "Quit Tolva"}));
    app->grab().save(picture.arg("plain"));
    // A press with no release, so Alt counts as held while the titles are read and the picture is
    // taken.
    QTest::keyPress(app, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(shownTitles(), (QStringList{"Settings…", "Quit and Stop All Terminals"}));
    EXPECT_TRUE(app->isVisible()) << "Alt leaves the menu open";
    app->grab().save(picture.arg("alt"));
    QTest::keyRelease(app, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(shownTitles(), (QStringList{"Settings…", "Quit Tolva"}));
    // Alt goes down again and the menu is closed with no release sent to it. The titles must still
    // fall back to the plain ones, or the next opening would start on the alternate.
    QTest::keyPress(app, Qt::Key_Alt, Qt::AltModifier);
    app->close();
    EXPECT_EQ(shownTitles(), (QStringList{"Settings…", "Quit Tolva"})) << "a closed menu lets Alt go";

    // Both keys work with the menu closed, each for its own item.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    // Sent second, after Ctrl+Alt+Q, so the recorded order "stop", "plain" proves that each
    // combination reached its own item, although only one of the two is visible at a time.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(chosen, (QStringList{"stop", "plain"}));

    // The application's own group is built the same way.
    const MenuGroup quit = AppCommands::quitGroup("Tolva");
    // The size is asserted first because the lines below index both entries.
    ASSERT_EQ(quit.size(), 2);
    EXPECT_FALSE(quit[0].isAlternate);
    EXPECT_TRUE(quit[1].isAlternate);
    EXPECT_EQ(quit[1].title, "Quit and Stop All Terminals");
    EXPECT_EQ(quit[1].key, "⌥⌘Q");
}

namespace {

// If there is no built-in theme of that name, a default-constructed one is used, so a theme is
// returned either way.
CodeTheme darkTheme() {
    return CodeTheme::make(TerminalTheme::builtIn("Default Dark").value_or(TerminalTheme()), AppearanceSettings());
}

// A window with the editor and the diff's code view on one text, one above the other.
struct TextViews {
    QMainWindow window;
    // The layout is created on a fresh widget that becomes the window's central widget, so the
    // window owns both, along with the views added to the column.
    QVBoxLayout* column = new QVBoxLayout(new QWidget);
    EditorSession session;
    CodeTextView* code;

    explicit TextViews(const QString& text)
        : session(QUuid::createUuid(), DocumentTarget::file(QDir::tempPath(), "notes.txt"),
                  std::make_shared<LocalWorkspaceHost>(), text, TextEncoding::utf8, darkTheme()),
          code(new CodeTextView({.text = {text, {}}, .theme = darkTheme()})) {
        window.setCentralWidget(column->parentWidget());
        column->addWidget(new EditorView(session, darkTheme(), session.host(), {}));
        column->addWidget(code);
    }
};

// A text view with a find bar, as a test drives it.
struct SearchableView {
    // The pointers do not own anything, and the two functions refer to the view, so the view and
    // its bar must outlive this value. Wrapping the cursor calls in functions lets one loop handle
    // views that share only a scroll area as base class.
    const char* name;
    QAbstractScrollArea* view;
    FindBar* bar;
    std::function<QTextCursor()> cursor;
    std::function<void(const QTextCursor&)> setCursor;

    template <typename View>
    static SearchableView of(const char* name, View& view, FindBar& bar) {
        return {name, &view, &bar, [&view] { return view.textCursor(); },
                [&view](const QTextCursor& to) { view.setTextCursor(to); }};
    }
    // Start and end come in document order whichever way the selection was made, so stepping
    // backwards compares the same way as stepping forwards.
    std::pair<int, int> selection() const { return {cursor().selectionStart(), cursor().selectionEnd()}; }
    // Where the n'th "fish" starts, ignoring case.
    int fish(int n) const {
        // Searches the view's own plain text, so offsets need not agree between views. In "One
        // fish, two Fish, red fish, blue." the matches start at 4, 14 and 24 for n of 0, 1 and 2.
        // Asking for one more gives -1, which the caller checks for.
        const QString shown = cursor().document()->toPlainText();
        int at = -1;
        for (int found = 0; found <= n; ++found) at = int(shown.indexOf("fish", at + 1, Qt::CaseInsensitive));
        return at;
    }
    void select(int from, int to) const {
        QTextCursor range = cursor();
        range.setPosition(from);
        range.setPosition(to, QTextCursor::KeepAnchor);
        setCursor(range);
    }
};

}  // namespace

// Find…, Find Next, Find Previous and Use Selection for Find, from the menu and by their keys,
// in each kind of text view, with its bar open and closed; elsewhere they are disabled, and
// Shift+Ctrl+G is Show Changes again.
TEST(MenuBar, TheFindCommandsWorkInEachTextViewWithItsBarOpenOrClosed) {
    const QString text = QStringLiteral("One fish, two Fish, red fish, blue.");
    TextViews shown(text);
    QMainWindow& window = shown.window;
    EditorSession& session = shown.session;
    auto* preview = new MarkdownPreview;
    preview->update({text, darkTheme(), QDir::tempPath(), nullptr, {}});
    auto* elsewhere = new QLineEdit;
    for (QWidget* widget : std::initializer_list<QWidget*>{preview, elsewhere}) shown.column->addWidget(widget);
    MenuBar menus(*window.menuBar());
    menus.addMenu("Edit", {AppCommands::textEditingGroup, AppCommands::findGroup});
    int changesShown = 0;
    // Show Changes is given the same key as Find Previous on purpose: which of the two runs must
    // depend on whether a text view has the focus.
    menus.addMenu("View", {[&changesShown] {
                      return MenuGroup{
                          actionItem("showChanges", "Show Changes", "⇧⌘G", [&changesShown] { ++changesShown; })};
                  }});
    window.resize(700, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The preview's text is searched and selected below, so at least one rendering must have
    // finished first.
    ASSERT_TRUE(Testing::eventually([&] { return preview->renderings() > 0; }));
    const SearchableView views[] = {
        SearchableView::of("editor", session.textView(), *session.textView().findChild<FindBar*>()),
        SearchableView::of("diff code view", shown.code->textView(), *shown.code->textView().findChild<FindBar*>()),
        SearchableView::of("Markdown preview", *preview, *preview->findChild<FindBar*>())};
    // Keys go to whichever widget has the focus, so the same call reaches the view while the bar
    // is closed and the bar's field while it is open.
    const auto key = [](Qt::Key pressed, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(QApplication::focusWidget(), pressed, modifiers);
    };
    // The start is worked out once by the caller, then the selection is polled until it covers the
    // four letters of "fish" from there.
    const auto selects = [](const SearchableView& view, int start) {
        EXPECT_GE(start, 0);
        return Testing::eventually([&] { return view.selection() == std::pair(start, start + 4); });
    };
    for (const SearchableView& view : views) {
        SCOPED_TRACE(view.name);
        view.view->setFocus();
        ASSERT_TRUE(Testing::eventually([&] { return QApplication::focusWidget() == view.view; }));
        for (const char* title : {"Find…", "Find Next", "Find Previous", "Use Selection for Find"})
            EXPECT_TRUE(action(*window.menuBar(), title)->isEnabled()) << title;

        // The bar closed: the selection becomes the search, and the keys step through it.
        view.select(view.fish(0), view.fish(0) + 4);
        key(Qt::Key_E, Qt::ControlModifier);
        // The search word was taken from the first match, so the first step forward lands on the
        // second, the capitalised "Fish"; matching therefore ignores case.
        key(Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(selects(view, view.fish(1)));
        key(Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(selects(view, view.fish(2)));
        key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(selects(view, view.fish(1)));
        EXPECT_EQ(changesShown, 0) << "Shift+Ctrl+G is Find Previous in a text view";
        action(*window.menuBar(), "Find Next")->trigger();
        EXPECT_TRUE(selects(view, view.fish(2)));
        EXPECT_FALSE(view.bar->isVisible());

        // Open: the menu's Find… opens it with the last search; the keys step from its field.
        action(*window.menuBar(), "Find…")->trigger();
        ASSERT_TRUE(view.bar->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), &view.bar->field());
        // Compared in lower case because the text holds both "fish" and "Fish".
        EXPECT_EQ(view.bar->field().text().toLower(), "fish");
        // The third and last match is selected at this point, so Find Next wraps to the first.
        // Find Previous then wraps back to the third, and the menu's Find Previous moves to the
        // second.
        key(Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(selects(view, view.fish(0))) << "round to the first";
        key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(selects(view, view.fish(2)));
        action(*window.menuBar(), "Find Previous")->trigger();
        EXPECT_TRUE(selects(view, view.fish(1)));
        key(Qt::Key_Escape, Qt::NoModifier);
        EXPECT_FALSE(view.bar->isVisible());
        key(Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(view.bar->isVisible()) << "Ctrl+F in the view";
        key(Qt::Key_Escape, Qt::NoModifier);
        // The next view starts from its own first fish.
        view.select(0, 0);
    }
    elsewhere->setFocus();
    ASSERT_TRUE(Testing::eventually([&] { return QApplication::focusWidget() == elsewhere; }));
    for (const char* title :
         {"Find…", "Find and Replace…", "Find Next", "Find Previous", "Use Selection for Find", "Jump to Selection"})
        EXPECT_FALSE(action(*window.menuBar(), title)->isEnabled()) << title;
    // No text view has the focus now, so the key goes to Show Changes. A total of exactly one also
    // proves that the earlier presses, including those made in a find bar's field, did not count.
    key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(changesShown, 1);
}

// Opened from the keyboard (Alt and its letter) while a text view has the focus, the Edit menu's
// find items are there as they are from the mouse: Find and Replace… only where the view is
// editable, and it opens the bar with its Replace field; Jump to Selection brings the selection
// into sight.
TEST(MenuBar, TheEditMenuOpenedFromTheKeyboardOffersTheFindItems) {
    // Four hundred lines are far more than a 600-pixel window can show, which the scrolling check
    // depends on.
    QString text;
    for (int line = 0; line < 400; ++line) text += QStringLiteral("line %1 of the fish\n").arg(line);
    TextViews shown(text);
    QMainWindow& window = shown.window;
    MenuBar menus(*window.menuBar());
    QMenu* edit = menus.addMenu("Edit", {AppCommands::textEditingGroup, AppCommands::findGroup});
    window.resize(700, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus is confirmed before Alt+E is sent, because the find items depend on the view that had
    // it when the menu opened.
    const auto openEdit = [&](QWidget& view) {
        view.setFocus();
        EXPECT_TRUE(Testing::eventually([&] { return QApplication::focusWidget() == &view; }));
        QTest::keyClick(&view, Qt::Key_E, Qt::AltModifier);
        return Testing::eventually([&] { return edit->isVisible(); });
    };
    // Makes the item current and presses Return, as a keyboard user would, then waits for the menu
    // to close. A failed ASSERT leaves only this lambda, not the whole test.
    const auto choose = [&](const QString& title) {
        QAction* item = action(*window.menuBar(), title);
        ASSERT_TRUE(item && item->isEnabled()) << title.toStdString();
        edit->setActiveAction(item);
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(Testing::eventually([&] { return !edit->isVisible(); }));
    };
    const struct {
        const char* name;
        CodeNSTextView* view;
    } views[] = {{"editor", &shown.session.textView()}, {"diff code view", &shown.code->textView()}};
    for (const auto& [name, view] : views) {
        SCOPED_TRACE(name);
        const bool editable = !view->isReadOnly();
        ASSERT_TRUE(openEdit(*view));
        // Only Find and Replace… depends on the view being editable. The title is compared as a
        // std::string, so the characters are compared and not two pointers.
        for (const char* title : {"Find…", "Find and Replace…", "Find Next", "Find Previous", "Use Selection for Find",
                                  "Jump to Selection"}) {
            ASSERT_TRUE(action(*window.menuBar(), title)) << title;
            EXPECT_EQ(action(*window.menuBar(), title)->isEnabled(),
                      editable || title != std::string("Find and Replace…"))
                << title;
        }
        if (editable) snapWidget(*edit, "edit-menu-from-the-keyboard");

        // A selection far below, out of sight, brought back into it.
        const int far = int(text.indexOf("line 390"));
        QTextCursor below(view->document());
        below.setPosition(far);
        below.setPosition(far + 8, QTextCursor::KeepAnchor);
        view->setTextCursor(below);
        // Setting the cursor can itself scroll the view to it, so the scroll bar is put back to
        // the top afterwards. The check that the selection is out of sight guards the test against
        // passing without a jump.
        view->verticalScrollBar()->setValue(0);
        const auto inSight = [&] { return view->viewport()->rect().intersects(view->cursorRect(view->textCursor())); };
        ASSERT_FALSE(inSight());
        choose("Jump to Selection");
        EXPECT_TRUE(Testing::eventually(inSight));
        EXPECT_EQ(view->textCursor().selectedText(), "line 390");

        auto* bar = view->findChild<FindBar*>();
        // Choosing an item closed the menu, so it is opened again for the second choice.
        ASSERT_TRUE(openEdit(*view));
        choose(editable ? "Find and Replace…" : "Find…");
        ASSERT_TRUE(bar->isVisible());
        // The read-only view went through plain Find…, so its bar must open without the Replace
        // field.
        EXPECT_EQ(bar->replaceField().isVisible(), editable);
        EXPECT_EQ(QApplication::focusWidget(), &bar->field());
        EXPECT_EQ(bar->field().text(), "line 390") << "the selection is the search text";
        bar->close();
    }
}
