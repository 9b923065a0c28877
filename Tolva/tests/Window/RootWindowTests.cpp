/*
 * Drives a real root window over a fixture's projects, agents, chats and documents, and checks
 * that what it shows follows the state held in RootView and the models. A typical test loads the
 * library, opens the view, shows the window, changes something, then runs the event loop and
 * root.update() before looking at the result. The update call is the pass that carries model state
 * into the widgets, and the event loop delivers what was queued on either side of it. Work that
 * finishes at its own pace is polled for instead. The small structs hold windows that several
 * tests start from, and their member order is their construction order.
 */
#include "Agents/tests/HookTesting.h"
#include "Files/Documents/DocumentsModel.h"
#include "Files/Documents/FilePreview.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorSession.h"
#include "Files/SidePanel/SidePanel.h"
#include "Files/SidePanel/PanelTabBar.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Controls/QuietTabButton.h"
#include "Tolva/AgentChatTab.h"
#include "Tolva/TerminalChatSwitch.h"
#include "Tolva/LinkedSessionsUpkeep.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/RootWindow.h"
#include "Tolva/tests/Window/RootViewTesting.h"
#include "Tolva/tests/ShownMainWindow.h"
#include "Projects/Creation/WelcomeView.h"
#include "Projects/Panes/WorkspacePanesView.h"
#include "Projects/Panes/WorkspaceTabBar.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/Surface/TerminalView.h"
#include "TolvaUI/Chat/ChatCodeBlock.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/tests/ScriptedAlerts.h"

#include <QLabel>
#include <QMessageBox>
#include "Platform/UserDefaults.h"
#include "Projects/Sidebar/ProjectsSidebar.h"
#include <QMenu>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace root_test;

namespace {

// A root window of its own, shown, after its first display.
struct ShownRootWindow {
    // Declared before content, which is constructed from it, so the settings also outlive the
    // window on the way out.
    Platform::UserDefaults defaults;
    RootWindow content;

    ShownRootWindow(RootFixture& fixture, RootView& root)
        : defaults(fixture.directory.filePath(QStringLiteral("defaults.ini"))),
          content(root, *fixture.regions, defaults) {
        // A fixed size keeps widths and pictures comparable between runs. The window must be
        // exposed before the pass below, because some things, such as alerts, wait for the window
        // to be shown.
        content.resize(900, 600);
        content.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&content));
        root.update();
    }
};

// Two terminals of one project side by side, shown: the first in the leading pane.
struct TwoTerminalPanes {
    // Construction runs down this list: the sessions need the project, the fixture needs all
    // three, and the shown window needs the opened root. Reordering the members would use one
    // before it exists.
    Project app = makeProject(QStringLiteral("app"), QDir::homePath());
    Session first = makeSession(app);
    Session second = makeSession(app);
    RootFixture fixture{ProjectLibrary{{app}, {first, second}, {}}};
    // The comma operator loads the library first and then yields the reference from open(), which
    // lets both steps happen inside a member initialiser.
    RootView& root = (fixture.load(), fixture.open());
    ShownRootWindow shown{fixture, root};
    WorkspacePanesView* panes = nullptr;

    // The second terminal moves into a pane of its own to the right. The detail view is read after
    // the pass, so that panes points at the view which shows the split; it stays null if the
    // detail is of another type.
    TwoTerminalPanes() {
        root.splitRight(second.id, app.id);
        root.update();
        panes = qobject_cast<WorkspacePanesView*>(shown.content.detail());
    }
    // Also covers a null panes. Tests assert this before calling pane(), which dereferences panes
    // without a check and accepts just the indexes that exist: 0 for the leading pane and 1 for
    // the trailing one.
    bool sideBySide() const { return panes && panes->paneViews().size() == 2; }
    PaneView* pane(int index) const { return panes->paneViews().at(index); }
};

}  // namespace

TEST(RootWindow, ShowsTheSelectedWorkspaceAndCannotShrinkBelowItsMinimum) {
    Project app = makeProject(QStringLiteral("app"), QDir::homePath());
    Project docs = makeProject(QStringLiteral("docs"), QDir::homePath());
    const Session first = makeSession(app);
    const Session other = makeSession(docs);
    RootFixture fixture(ProjectLibrary{{app, docs}, {first, other}, {}});
    fixture.load();
    RootView& root = fixture.open();
    Platform::UserDefaults defaults(fixture.directory.filePath(QStringLiteral("defaults.ini")));
    // The whole main window is used here, not the bare root window of most other tests, because
    // the minimum size at the end is measured on MainWindow.
    ShownMainWindow shown(root, *fixture.regions, defaults);
    RootWindow* content = shown.content;
    MainWindow& window = shown.window;

    // Nothing has been chosen yet, so this is the selection a loaded library starts with: its
    // first project.
    EXPECT_EQ(root.selectedWorkspace(), app.id);
    ASSERT_TRUE(qobject_cast<WorkspacePanesView*>(content->detail())) << "the workspace's panes";
    EXPECT_TRUE(content->detail()->findChild<TerminalView*>()) << "the front tab's terminal";
    EXPECT_EQ(content->title(), root.items().sessionItem(first).title);
    EXPECT_TRUE(content->inspector()) << "shown once the window was laid out";
    QStringList rows;
    for (const SidebarSection& section : content->sidebar().sections()) rows << section.project.name;
    EXPECT_EQ(rows, (QStringList{QStringLiteral("app"), QStringLiteral("docs")}));
    // What renaming the terminal offers first: the title its row shows.
    EXPECT_EQ(content->sidebar().source().automaticTitle(first.id), root.items().sessionItem(first).title);
    keepPicture(window, QStringLiteral("root-window"));

    // The choice is made in the sidebar, as a click would make it, and has to travel to the view.
    // Events and a pass run before the view's selection is read.
    content->sidebar().select(docs.id);
    QCoreApplication::processEvents();
    root.update();
    EXPECT_EQ(root.selectedWorkspace(), docs.id);

    // A split made in the panes is the workspace's layout.
    auto* panes = qobject_cast<WorkspacePanesView*>(content->detail());
    ASSERT_TRUE(panes);
    // Back to the first project, whose layout the split below is checked against. The detail view
    // is fetched again after the switch, since the pointer taken above came from the other
    // workspace.
    root.setSelectedWorkspace(app.id);
    root.update();
    QCoreApplication::processEvents();
    // The new terminal has to exist before the layout can name it, so the creation is waited for
    // and then a pass brings it into the panes.
    waitFor(fixture.projects->newTerminal(app.id));
    QCoreApplication::processEvents();
    root.update();
    auto* shownPanes = qobject_cast<WorkspacePanesView*>(content->detail());
    ASSERT_TRUE(shownPanes);
    // Relies on a new session being appended: the last one in the list is the terminal just made.
    const QUuid added = fixture.projects->sessions().last().id;
    // The edit goes in through the view and is read back through root.layout(), which proves that
    // the view writes to the workspace's layout and does not keep a copy. One pane becomes two,
    // with the new terminal on the trailing side.
    shownPanes->edit([&](PaneLayout& layout) { layout.split(added, layout.activePane, PaneLayout::Edge::trailing); });
    QCoreApplication::processEvents();
    EXPECT_EQ(root.layout(app.id).panes().size(), 2);
    keepPicture(window, QStringLiteral("root-window-split"));

    // Asking for 100 by 100 must leave at least 760 by 480. The comparison is "at least", because
    // the platform may settle on a somewhat larger window.
    window.resize(100, 100);
    QCoreApplication::processEvents();
    EXPECT_GE(window.width(), 760);
    EXPECT_GE(window.height(), 480);
}

TEST(RootWindow, AnEmptyLibraryShowsThePlaceholderThenTheWelcome) {
    // The library is deliberately not loaded yet. Until then the window cannot tell an empty
    // library from one still to come, so it shows the neutral placeholder.
    RootFixture fixture;
    RootView& root = fixture.open();
    ShownRootWindow shown(fixture, root);
    RootWindow& content = shown.content;
    // Used for the label check alone; loading the library puts another view in its place, so the
    // detail is asked for again afterwards.
    const auto* empty = content.detail();
    ASSERT_TRUE(empty);
    QStringList texts;
    for (const auto* label : empty->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No Terminal Selected"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Choose a project in the sidebar, or start a new terminal with Ctrl+N.")))
        << texts.join(u'|').toStdString();
    // Now the library is known to be empty, and the same window goes from the placeholder to the
    // welcome view.
    fixture.load();
    QCoreApplication::processEvents();
    root.update();
    EXPECT_TRUE(qobject_cast<WelcomeView*>(content.detail()));
}

namespace {

// Polls until a message box below the window is visible. Gives null when none turns up in time, so
// callers assert the result before using it. With several visible boxes the last one found wins.
QMessageBox* shownAlert(QWidget& window) {
    QMessageBox* shown = nullptr;
    const bool found = Testing::eventually([&] {
        for (QMessageBox* box : window.findChildren<QMessageBox*>())
            if (box->isVisible()) shown = box;
        return shown != nullptr;
    });
    return found ? shown : nullptr;
}

// The key goes to the widget that has the focus inside the box, as real typing would, or to the
// box itself when nothing there has it. Events are run afterwards so that the answer has taken
// effect when this returns.
void press(QMessageBox* box, Qt::Key key) {
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key);
    QCoreApplication::processEvents();
}

// A shown window over two projects without sessions, for the alerts of their documents.
struct AlertsWindow {
    // Both projects come before the fixture that is built from them, and the window comes after
    // the root it shows. The tests add documents to these projects, and removing docs turns its
    // unsaved documents into orphans.
    Project app = makeProject(QStringLiteral("app"), QDir::homePath());
    Project docs = makeProject(QStringLiteral("docs"), QDir::homePath());
    RootFixture fixture{ProjectLibrary{{app, docs}, {}, {}}};
    RootView& root = loaded(fixture);
    ShownRootWindow shown{fixture, root};
    RootWindow& content = shown.content;

    // Loads before opening, and gives root its reference in a single initialiser.
    static RootView& loaded(RootFixture& fixture) {
        fixture.load();
        return fixture.open();
    }
};

}  // namespace

TEST(RootWindow, EscapeAndTheCloseBoxAnswerTheWindowsAlertsOnlyThroughACancelButton) {
    AlertsWindow window;
    const Project& app = window.app;
    const Project& docs = window.docs;
    RootFixture& fixture = window.fixture;
    RootView& root = window.root;
    RootWindow& content = window.content;

    // Three buttons with a cancel one: Escape is "Cancel", and the document stays open.
    const OpenDocument notes = fixture.documents->addFile(QStringLiteral("notes.md"), app.id, true);
    // The document has unsaved changes, so closing it does not remove it. The close stays pending
    // in root until the alert is answered, and a cancel has to clear that pending close while
    // keeping the document and its unsaved mark.
    root.closeDocument(notes.id);
    QMessageBox* unsaved = shownAlert(content);
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(unsaved->text(), QStringLiteral("Do you want to save the changes you made to “notes.md”?"));
    press(unsaved, Qt::Key_Escape);
    EXPECT_EQ(root.pendingDocumentClose(), std::nullopt);
    EXPECT_TRUE(fixture.documents->document(notes.id)) << "kept with its changes";
    EXPECT_TRUE(fixture.documents->unsavedIDs.contains(notes.id));
    // The first box has to be gone from the window's children before the second part starts;
    // otherwise shownAlert could pick it up in place of the new one.
    EXPECT_TRUE(Testing::eventually([&] { return content.findChildren<QMessageBox*>().isEmpty(); }));

    // Two buttons without one: neither Escape nor the close box answers "Don't Save".
    const OpenDocument orphan = fixture.documents->addFile(QStringLiteral("draft.md"), docs.id, true);
    // Removing the project leaves its unsaved document without an owner. That raises the second
    // kind of question, which has no cancel button.
    waitFor(fixture.projects->removeProject(docs.id));
    QCoreApplication::processEvents();
    root.update();
    QMessageBox* orphaned = shownAlert(content);
    ASSERT_TRUE(orphaned);
    EXPECT_EQ(orphaned->text(), QStringLiteral("Do you want to save the changes you made to “draft.md”?"));
    // Both ways out are tried one after the other before anything is checked. The box must survive
    // the two of them, with the orphan still listed and the document still held.
    press(orphaned, Qt::Key_Escape);
    orphaned->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(orphaned->isVisible()) << "still asking";
    EXPECT_EQ(root.orphanedDocuments(), QList<QUuid>{orphan.id});
    EXPECT_TRUE(fixture.documents->document(orphan.id)) << "nothing discarded";
    content.grab().save(QDir::temp().filePath(QStringLiteral("tolva-root-window-alert-after-escape.png")));
    orphaned->grab().save(QDir::temp().filePath(QStringLiteral("tolva-root-window-orphans-alert.png")));
    // After two refused dismissals the same box must still take a real answer: Return presses its
    // default button, the document is saved and the list of orphans empties.
    press(orphaned, Qt::Key_Return);
    EXPECT_TRUE(Testing::eventually([&] { return root.orphanedDocuments().isEmpty(); }));
    EXPECT_EQ(fixture.documents->saved, QList<QUuid>{orphan.id}) << "Return is the default Save";
}

TEST(RootWindow, TheSidebarColumnStartsIdealAndIsDraggedWithinItsBounds) {
    RootFixture fixture;
    RootView& root = fixture.open();
    ShownRootWindow shown(fixture, root);
    // Wider than the 900 the helper starts with, so the sidebar has room for its ideal width and
    // the other columns do not limit the drags below.
    shown.content.resize(1400, 700);
    QCoreApplication::processEvents();
    ProjectsSidebar& sidebar = shown.content.sidebar();
    EXPECT_EQ(sidebar.width(), 280) << "a new window with room";

    // A splitter's handle 0 is always hidden; handle 1 is the one between the sidebar and the
    // column after it.
    QSplitterHandle* handle = shown.content.columns().handle(1);
    // Presses in the middle of the handle, moves by the given distance and releases there.
    // Positions are in the handle's own coordinates, so the distance counts from the place where
    // it was gripped.
    const auto drag = [&](int by) {
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(by, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(by, 0));
        QCoreApplication::processEvents();
    };
    // Starting at 280, a drag of -200 asks for 80 and stops at 240. From there +60 gives exactly
    // 300, which shows that the earlier overshoot is not remembered. Then +400 asks for 700 and
    // stops at 400.
    drag(-200);
    EXPECT_EQ(sidebar.width(), 240) << "the narrowest";
    drag(60);
    EXPECT_EQ(sidebar.width(), 300);
    drag(400);
    EXPECT_EQ(sidebar.width(), 400) << "the widest";
}

TEST(RootWindow, OpenToTheSideFromASidebarRowsMenuSplitsTheWorkspace) {
    Project app = makeProject(QStringLiteral("app"), QDir::homePath());
    Session first = makeSession(app);
    Session second = makeSession(app);
    first.agent = second.agent = AgentConversation{AgentKind::claude, QStringLiteral("c"), {}, {}};
    RootFixture fixture(ProjectLibrary{{app}, {first, second}, {}});
    fixture.load();
    RootView& root = fixture.open();
    ShownRootWindow shown(fixture, root);
    ASSERT_EQ(root.selectedWorkspace(), app.id);
    // Both terminals start as tabs of a single pane, so a second pane later on can come from the
    // menu action alone.
    ASSERT_EQ(root.layout(app.id).panes().size(), 1);

    ProjectsSidebar& sidebar = shown.content.sidebar();
    // Rows are found by a text key made of "item-" and the session's id. The result is empty when
    // the sidebar has no such row.
    const std::optional<int> row = sidebar.rows().rowOf(QStringLiteral("item-") + sidebarUuidText(second.id));
    ASSERT_TRUE(row);
    // The test owns this menu, and the action found in it belongs to the menu, so the menu has to
    // stay alive until the action has been triggered.
    const std::unique_ptr<QMenu> menu = sidebar.contextMenuWidget(*row);
    ASSERT_TRUE(menu);
    QAction* open = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Open to the Side")) open = action;
    ASSERT_TRUE(open) << "offered while the workspace shows another tab";
    open->trigger();
    QCoreApplication::processEvents();
    root.update();
    const PaneLayout layout = root.layout(app.id);
    ASSERT_EQ(layout.panes().size(), 2);
    // The new pane holds the second terminal and nothing else; comparing the whole list would also
    // catch a first terminal that was taken along.
    EXPECT_EQ(layout.panes().last().tabs, QList<QUuid>{second.id});
}

TEST(RootWindow, ATabTurnedIntoAChatRebuildsOnlyItsPane) {
    TwoTerminalPanes two;
    ASSERT_TRUE(two.sideBySide());
    PaneView* chatPane = two.pane(0);
    PaneView* otherPane = two.pane(1);
    // A QPointer turns null when its widget is destroyed. That is how the checks below tell a view
    // that was kept from one that was rebuilt, even if a new widget landed at the same address.
    const QPointer<QWidget> kept = otherPane->content();
    const QPointer<QWidget> replaced = chatPane->content();
    ASSERT_TRUE(qobject_cast<TerminalView*>(kept));
    ASSERT_TRUE(qobject_cast<TerminalView*>(replaced));
    // Widgets get the keyboard focus only in an active window, so it is activated before the focus
    // is set.
    QApplication::setActiveWindow(&two.shown.content);
    kept->setFocus();
    // The focus may sit on the terminal view or on a widget inside it, and both count. The leading
    // test for null makes this false, not a crash, if the view was destroyed.
    const auto keptHasFocus = [&] {
        return kept && (kept->hasFocus() || kept->isAncestorOf(QApplication::focusWidget()));
    };
    // The focus has to be in the other pane before the change, or the last check of this test
    // would prove nothing.
    ASSERT_TRUE(Testing::eventually(keptHasFocus));

    two.fixture.agents->receiveDaemonHook(
        hook_test::message(two.first.id, QStringLiteral("claude"),
                           R"({"hook_event_name": "UserPromptSubmit", "session_id": "c1", "prompt": "go",
                               "transcript_path": "/tmp/none.jsonl"})"),
        false);
    // The hook's effect is polled for, and the chat is switched on once the agent is known for
    // this terminal.
    ASSERT_TRUE(Testing::eventually([&] { return two.fixture.agents->activity(two.first.id).has_value(); }));
    two.fixture.chats->setChat(true, two.first.id);
    QCoreApplication::processEvents();
    two.root.update();

    EXPECT_TRUE(qobject_cast<AgentChatTab*>(chatPane->content())) << "the chat took its pane";
    EXPECT_FALSE(replaced) << "its terminal view went";
    EXPECT_TRUE(kept) << "the other pane's terminal view is kept";
    // The same pointer as before, which is stricter than finding some terminal view there: a pane
    // rebuilt with a new terminal would fail.
    EXPECT_EQ(otherPane->content(), kept.data());
    EXPECT_TRUE(keptHasFocus()) << "the focus stays where it was";
}

// A restored terminal's agent is seen only after its tab was made: the strip then offers the
// terminal and chat switch for that tab alone, without the user switching tabs first.
TEST(RootWindow, AnAgentSeenAfterItsTabWasMadeBringsTheChatSwitch) {
    TwoTerminalPanes two;
    ASSERT_TRUE(two.sideBySide());
    // Checked first so that the switch found later must come from the hook below and was not there
    // from the start.
    ASSERT_EQ(two.pane(0)->tabBar()->accessory(), nullptr) << "no agent yet";
    const QPointer<QWidget> kept = two.pane(1)->content();

    // A session start without any prompt is enough to make the agent known. Nothing here turns the
    // chat on, so the tab has to go on showing its terminal while the switch appears.
    two.fixture.agents->receiveDaemonHook(
        hook_test::message(two.first.id, QStringLiteral("claude"),
                           R"({"hook_event_name": "SessionStart", "session_id": "c1", "source": "resume"})"),
        false);
    ASSERT_TRUE(Testing::eventually([&] { return two.fixture.agents->activity(two.first.id).has_value(); }));
    two.root.update();
    QCoreApplication::processEvents();

    EXPECT_TRUE(qobject_cast<TerminalChatSwitch*>(two.pane(0)->tabBar()->accessory()));
    EXPECT_TRUE(qobject_cast<TerminalView*>(two.pane(0)->content())) << "the tab still shows its terminal";
    // The hook named the first terminal, so the neighbouring strip gets no switch and its view is
    // not remade.
    EXPECT_EQ(two.pane(1)->tabBar()->accessory(), nullptr);
    EXPECT_EQ(two.pane(1)->content(), kept.data()) << "the other pane keeps its view";
}

// An agent started with "cd elsewhere && agent" from a terminal that sat in another folder:
// its row, the window's subtitle and the chat's composer name the folder its hooks report, and
// the composer's branch follows the project's changes as they are read again.
TEST(RootWindow, AnAgentsRowAndChatNameItsOwnFolderAndTheBranchAsItChanges) {
    // Three different folders are in play: the project's /work/app, the terminal's /tmp and the
    // agent's /work/app/notes. Whichever one a label shows can then be told apart from the others.
    Project app = makeProject(QStringLiteral("app"), QStringLiteral("/work/app"));
    const Session session = makeSession(app, std::nullopt, QStringLiteral("/tmp"));
    RootFixture fixture(ProjectLibrary{{app}, {session}, {}});
    GitChanges changes;
    changes.branch = QStringLiteral("main");
    // Put in place before loading, so that the branch is already there when the window first asks
    // for the project's changes.
    fixture.changes->held.insert(app.id, changes);
    fixture.load();
    RootView& root = fixture.open();
    ShownRootWindow shown(fixture, root);
    fixture.agents->receiveDaemonHook(
        hook_test::message(session.id, QStringLiteral("claude"),
                           R"({"hook_event_name": "UserPromptSubmit", "session_id": "c1", "prompt": "go",
                               "cwd": "/work/app/notes", "transcript_path": "/tmp/none.jsonl"})"),
        false);
    ASSERT_TRUE(Testing::eventually([&] { return fixture.agents->activity(session.id).has_value(); }));
    fixture.chats->setChat(true, session.id);
    // Until the window stands still: panes made again during the first passes go with their tabs.
    const auto settle = [&] {
        for (int pass = 0; pass < 3; ++pass) {
            root.update();
            QCoreApplication::processEvents();
            // Running the event loop with processEvents does not carry out deferred deletions, so
            // they are sent by hand. Without this, discarded panes would remain among the window's
            // children and the searches below could find an old chat.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    settle();

    const SidebarItem item = root.items().sessionItem(session);
    EXPECT_EQ(item.directory, QStringLiteral("/work/app/notes"));
    // The label is looked for across the whole window by its full path. The composer's chip
    // further down shows just the last part, "notes", so the two cannot be mistaken for each
    // other.
    const QList<QLabel*> labels = shown.content.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() == "/work/app/notes";
    })) << "the window's subtitle";
    // Finds the text inside a named part of the chat's composer. The lookup starts from the detail
    // view on each call, because a pass may have remade the chat. When a step finds nothing the
    // answer is an empty string, so the comparison fails and nothing null is dereferenced.
    const auto chip = [&](const char* name) {
        auto* chat = shown.content.detail()->findChild<AgentChatTab*>();
        auto* label = chat ? chat->findChild<QWidget*>(QLatin1String(name)) : nullptr;
        auto* text = label ? label->findChild<ChatLineText*>() : nullptr;
        return text ? text->text() : QString();
    };
    EXPECT_EQ(chip("contextFolder"), QStringLiteral("notes"));
    EXPECT_EQ(chip("contextBranch"), QStringLiteral("main"));

    // Changing the held value alone tells nobody. The signal is what announces it, and the chip
    // then has to read the branch anew.
    fixture.changes->held[app.id].branch = QStringLiteral("feature/search");
    emit fixture.changes->changesChanged();
    settle();
    EXPECT_EQ(chip("contextBranch"), QStringLiteral("feature/search")) << "as soon as the changes are read";
}

// Code in any chat of the window is coloured by the editor's grammars.
TEST(RootWindow, ChatCodeInTheWindowIsColoured) {
    RootFixture fixture;
    RootView& root = fixture.open();
    ShownRootWindow shown(fixture, root);
    // The block is created below the window's detail view, which owns it from then on and ties it
    // to this window. The library was never loaded, so that view is the placeholder, which is
    // enough as a parent.
    auto* code =
        new ChatCodeBlock(QStringLiteral("int main(void) { return 0; }"), QStringLiteral("c"), shown.content.detail());
    code->QWidget::show();
    // The coloured runs may come some time after the block is shown, so this waits for up to 60000
    // milliseconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !code->shownCode().runs.isEmpty(); }, 60000));
    // The same code under an unknown language name, so the name alone accounts for the difference
    // between the two blocks.
    auto* plain = new ChatCodeBlock(QStringLiteral("int main(void) { return 0; }"), QStringLiteral("klingon"),
                                    shown.content.detail());
    plain->QWidget::show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(plain->shownCode().runs.isEmpty()) << "a language no grammar knows stays plain";
}

TEST(RootWindow, AFileDocumentsTabShowsItsFile) {
    QTemporaryDir folder;
    {
        // One byte over the limit, the smallest file that must be refused. The inner block closes
        // the file before the project opens, so its full size is on disk when the loader looks at
        // it.
        QFile big(folder.filePath(QStringLiteral("big.log")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(FileLoader::largestText + 1, 'x'));
    }
    Project app = makeProject(QStringLiteral("app"), folder.path());
    const Session first = makeSession(app);
    RootFixture fixture(ProjectLibrary{{app}, {first}, {}});
    fixture.load();
    RootView& root = fixture.open();
    ShownRootWindow shown(fixture, root);
    RootWindow& content = shown.content;
    const OpenDocument log =
        fixture.documents->add(DocumentTarget::file(folder.path(), QStringLiteral("big.log")), app.id, false);
    root.reveal(log.id);
    QCoreApplication::processEvents();
    root.update();
    FilePreview* preview = nullptr;
    // The preview is searched for on each poll, since it may appear late or be remade, and its
    // loader reaches the verdict at its own pace. The last one found stays in the variable for the
    // label check.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            preview = content.findChild<FilePreview*>();
            return preview && preview->loader().content().kind == FileContent::Kind::tooLarge;
        },
        60000));
    QStringList texts;
    QCoreApplication::processEvents();
    // A preview may hold labels that it keeps hidden. Just those that would show along with the
    // preview are collected, so a hidden message cannot satisfy the check.
    for (const QLabel* label : preview->findChildren<QLabel*>())
        if (label->isVisibleTo(preview)) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("File Too Large"))) << texts.join(u'|').toStdString();
    keepPicture(content, QStringLiteral("file-too-large"));
}

// The first key typed keeps a preview file's tab open; the editor keeps the keyboard for the rest.
TEST(RootWindow, TypingInAPreviewFileGoesOnInItsEditor) {
    FileProject files(QStringLiteral("a.txt"), "hello\n");
    RootFixture& fixture = files.fixture;
    const std::shared_ptr<DocumentsModel>& documents = files.documents;
    fixture.load();
    RootView& root = fixture.open();
    ShownRootWindow shown(fixture, root);
    // Opened as a preview, which is a tab that has not been kept yet. The check after the typing
    // looks at this very flag.
    const OpenDocument preview = documents->preview(files.file(QStringLiteral("a.txt")), files.project.id);
    root.reveal(preview.id);
    EditorSession* session = nullptr;
    // The editor is made some time after the document is revealed, so it is fetched anew until it
    // exists and its text is visible.
    ASSERT_TRUE(settleUntil(fixture, [&] {
        session = documents->editor(preview.id);
        return session && session->textView().isVisible();
    }));
    QApplication::setActiveWindow(&shown.content);
    session->textView().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->textView().hasFocus(); }));

    for (const QChar key : QStringLiteral("abc")) {
        // Each key goes to whichever widget has the focus at that moment, not straight to the
        // editor. If keeping the tab after "a" cost the editor its focus, "b" and "c" would land
        // elsewhere and the text would not read "abchello".
        QWidget* focused = shown.content.window()->focusWidget();
        ASSERT_TRUE(focused);
        QTest::keyClick(focused, key.toLatin1());
        QCoreApplication::processEvents();
        // Runs the work queued on the fixture's executor between two keys, so that the change from
        // preview to kept tab happens in the middle of the typing and not after it.
        fixture.executor.runPosted();
        root.update();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(documents->documents().first().isPreview) << "typing keeps the tab";
    // The cursor starts at the beginning of the file, so the three letters stand in front of
    // "hello", in the order they were typed.
    EXPECT_EQ(session->textView().toPlainText(), QStringLiteral("abchello\n"));
    EXPECT_TRUE(session->textView().hasFocus());
}

// A link in the tree that leads out of the project would have its save write out there.
TEST(RootWindow, ALinkInTheTreeOutOfTheProjectOpensOnlyOnceItsRealPlaceIsAgreedTo) {
    FileProject files(QStringLiteral("inside.txt"), "in\n");
    QTemporaryDir elsewhere;
    // Made absolute, because the alert's informative text is compared with it letter by letter.
    const QString secret = QFileInfo(elsewhere.filePath("secret.txt")).absoluteFilePath();
    ASSERT_TRUE(writeFile(secret, "out\n"));
    // Two links with opposite outcomes: link.txt leads to a file in another folder, while near.txt
    // is relative and leads to inside.txt in the project itself. Being a link is therefore not
    // what raises the question.
    ASSERT_TRUE(QFile::link(secret, files.folder.filePath("link.txt")));
    ASSERT_TRUE(QFile::link("inside.txt", files.folder.filePath("near.txt")));
    RootFixture& fixture = files.fixture;
    fixture.load();
    RootView& root = fixture.open();
    ShownRootWindow shown(fixture, root);
    QApplication::setActiveWindow(&shown.content);
    root.setInspectorReady();
    const FileActions actions = fixture.regions->sidePanel().actions(fixture.regions->sidePanel().content());
    // Gives the visible box or null without waiting. Null is a real answer here, since the test
    // also checks that some files open without a question.
    const auto question = [&]() -> QMessageBox* {
        for (QMessageBox* box : shown.content.window()->findChildren<QMessageBox*>())
            if (box->isVisible()) return box;
        return nullptr;
    };
    // Checks the question and its path, clicks the button with the given title and waits for the
    // box to go. A title that matches no button leaves the box up, so the wait at the end fails.
    // An ASSERT in a lambda leaves only the lambda, not the test.
    const auto answer = [&](const QString& title) {
        QMessageBox* box = question();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "Open a File Outside the Project?");
        EXPECT_EQ(box->informativeText(), secret) << "its real place";
        for (QAbstractButton* button : box->buttons())
            if (button->text() == title) button->click();
        EXPECT_TRUE(Testing::eventually([&] { return !question(); }));
    };
    // Lists the paths in the order the documents were opened, so a comparison checks the order as
    // well as the number.
    const auto opened = [&] {
        QStringList paths;
        for (const OpenDocument& document : files.documents->documents()) paths << document.target.path;
        return paths;
    };

    // A preview asks just as a full open does. Cancelling must leave the list of documents empty.
    actions.preview(FileNode{"link.txt", "link.txt", false});
    answer("Cancel");
    EXPECT_TRUE(opened().isEmpty());
    actions.open(FileNode{"near.txt", "near.txt", false});
    actions.open(FileNode{"inside.txt", "inside.txt", false});
    EXPECT_FALSE(question()) << "the project's own files, links among them, open at once";
    EXPECT_EQ(opened(), (QStringList{"near.txt", "inside.txt"}));
    // The earlier cancel is not remembered as an answer: the same link asks again, and agreeing
    // adds it after the two files already open.
    actions.open(FileNode{"link.txt", "link.txt", false});
    answer("Open");
    EXPECT_EQ(opened(), (QStringList{"near.txt", "inside.txt", "link.txt"}));
}

TEST(RootWindow, OneInspectorPanelServesEveryProjectWithItsTabBarInTheTitleBand) {
    QTemporaryDir folders;
    QDir().mkpath(folders.filePath("app"));
    QDir().mkpath(folders.filePath("docs"));
    Project app = makeProject(QStringLiteral("app"), folders.filePath("app"));
    Project docs = makeProject(QStringLiteral("docs"), folders.filePath("docs"));
    const Session first = makeSession(app);
    const Session other = makeSession(docs);
    RootFixture fixture(ProjectLibrary{{app, docs}, {first, other}, {}});
    fixture.load();
    RootView& root = fixture.open();
    ShownRootWindow shown(fixture, root);
    RootWindow& content = shown.content;
    QCoreApplication::processEvents();
    root.update();
    auto* panel = qobject_cast<InspectorPanel*>(content.inspector());
    ASSERT_TRUE(panel);
    // The tab bar is driven by the panel, but its parent widget is the title band. Hiding or
    // sizing the band therefore takes the tab bar along.
    EXPECT_EQ(panel->tabBar()->parentWidget(), &content.titleStop());
    // The band's width is derived from the inspector's, and the cast drops any fraction because
    // widget widths are whole numbers.
    EXPECT_EQ(content.titleStop().width(), int(SidePanelRegion::titleStopWidth(root.inspectorWidth())));
    EXPECT_EQ(panel->inputs().project, app);

    // One click has to reach two places: the value stored for the scene and the tab that root
    // reports.
    QTest::mouseClick(panel->tabBar()->button(InspectorTab::search), Qt::LeftButton);
    EXPECT_EQ(root.sceneValue(RootView::inspectorTabKey), "search");
    EXPECT_EQ(root.inspectorTab(), InspectorTab::search);
    root.setSelectedWorkspace(docs.id);
    root.update();
    // The same pointer after the change of project. The panel is given new inputs and keeps its
    // chosen tab, where a rebuilt panel would have to be told the tab again.
    EXPECT_EQ(content.inspector(), panel) << "the panel takes the other project's values";
    EXPECT_EQ(panel->inputs().project, docs);
    EXPECT_EQ(panel->tab(), InspectorTab::search);
    keepPicture(content, QStringLiteral("root-window-inspector"));

    root.setInspectorPresented(false);
    root.update();
    // Asks whether the band itself was hidden, which is the point here, and not whether it happens
    // to be off screen.
    EXPECT_TRUE(content.titleStop().isHidden());
}

TEST(RootWindow, AnAlertAskedBeforeTheWindowShowsIsPresentedWhenItShows) {
    Project app = makeProject(QStringLiteral("app"), QDir::homePath());
    RootFixture fixture(ProjectLibrary{{app}, {}, {}});
    fixture.load();
    RootView& root = fixture.open();
    const OpenDocument notes = fixture.documents->addFile(QStringLiteral("notes.md"), app.id, true);
    // Asked while no window exists. The pending close is held by root, so the question is not
    // lost, and the window's first display has to pick it up.
    root.closeDocument(notes.id);
    QCoreApplication::processEvents();
    root.update();
    ShownRootWindow shown(fixture, root);
    QMessageBox* unsaved = shownAlert(shown.content);
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(unsaved->text(), QStringLiteral("Do you want to save the changes you made to “notes.md”?"));
    press(unsaved, Qt::Key_Escape);
    EXPECT_EQ(root.pendingDocumentClose(), std::nullopt);
}

TEST(RootWindow, ARowTheViewRefusesLosesItsHighlightAtTheNextPass) {
    Project app = makeProject(QStringLiteral("app"), QDir::homePath());
    const Session first = makeSession(app);
    RootFixture fixture(ProjectLibrary{{app}, {first}, {}});
    fixture.load();
    RootView& root = fixture.open();
    ShownRootWindow shown(fixture, root);
    ProjectsSidebar& sidebar = shown.content.sidebar();
    // Two values are compared from here on: the selection held by the sidebar's region and the
    // highlight of the sidebar widget. They agree at the start, and the region's is the one that
    // wins.
    const std::optional<QUuid> kept = fixture.regions->sidebar().selection();
    ASSERT_TRUE(kept);
    ASSERT_EQ(sidebar.selectedID(), kept);

    // A click beside every row clears the highlight; the view keeps its selection.
    sidebar.select(std::nullopt);
    ASSERT_EQ(sidebar.selectedID(), std::nullopt);
    // One pass writes the held selection back into the widget. Without it the sidebar would show
    // no row selected while the workspace stayed open.
    root.update();
    EXPECT_EQ(fixture.regions->sidebar().selection(), kept);
    EXPECT_EQ(sidebar.selectedID(), kept);
}

TEST(RootWindow, AnAlertAnsweredWithoutAChangeIsPresentedAgainAtTheNextPass) {
    Project app = makeProject(QStringLiteral("app"), QDir::homePath());
    Project docs = makeProject(QStringLiteral("docs"), QDir::homePath());
    RootFixture fixture(ProjectLibrary{{app, docs}, {}, {}});
    fixture.load();
    RootView& root = fixture.open();
    // Takes the place of real message boxes: the alerts asked for are collected in shown, and the
    // test gives the answers by number. It exists before the window, so that the first alert is
    // caught as well.
    ScriptedAlerts alerts;
    ShownRootWindow shown(fixture, root);
    const OpenDocument orphan = fixture.documents->addFile(QStringLiteral("draft.md"), docs.id, true);
    waitFor(fixture.projects->removeProject(docs.id));
    QCoreApplication::processEvents();
    root.update();
    ASSERT_EQ(alerts.shown.size(), 1u);
    // Gone without a button: the documents still wait to be saved.
    alerts.answer(-1);
    // The orphan is still listed, so this pass has to ask once more. The count goes from 1 to 2,
    // and the second alert must equal the first.
    root.update();
    EXPECT_EQ(root.orphanedDocuments(), QList<QUuid>{orphan.id});
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown.back(), alerts.shown.front());
    alerts.answer(1);
}

TEST(RootWindow, AWindowShownWithAnAlertAndALinkedFailureAsksInTheirOrder) {
    Project app = makeProject(QStringLiteral("app"), QDir::homePath());
    RootFixture fixture(ProjectLibrary{{app}, {}, {}});
    fixture.load();
    RootView& root = fixture.open();
    ScriptedAlerts alerts;
    const OpenDocument notes = fixture.documents->addFile(QStringLiteral("notes.md"), app.id, true);
    root.closeDocument(notes.id);
    WindowLinkedSessions& linked = *root.models().neighbours.linked;
    // The id is freshly made and belongs to no session here, so the start ends in a failure, which
    // is polled for because it is reported later.
    linked.start(QUuid::createUuid(), std::nullopt, std::nullopt);
    ASSERT_TRUE(Testing::eventually([&] { return linked.failure().has_value(); }));
    QCoreApplication::processEvents();
    root.update();
    // Both questions are waiting by now, and a pass has already run. It must not have presented
    // either of them without a window.
    ASSERT_TRUE(alerts.shown.empty()) << "nothing asks before the window shows";

    ShownRootWindow shown(fixture, root);
    ASSERT_TRUE(Testing::eventually([&] { return alerts.shown.size() == 2; }));
    // The close was asked for first and the failure came second; they must be presented in that
    // order and not merged or swapped.
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Do you want to save the changes you made to “notes.md”?"));
    EXPECT_EQ(alerts.shown[1].title, LinkedSessionsUpkeep::failureTitle());
    alerts.answer(2);
    alerts.answer(0);
}

TEST(RootWindow, TheMenusArePublishedOnceForEachChangeOfTheirValue) {
    Project app = makeProject(QStringLiteral("app"), QDir::homePath());
    Project docs = makeProject(QStringLiteral("docs"), QDir::homePath());
    RootFixture fixture(ProjectLibrary{{app, docs}, {makeSession(app), makeSession(docs)}, {}});
    fixture.load();
    RootView& root = fixture.open();
    ShownRootWindow shown(fixture, root);
    shown.content.activateWindow();
    // The window has to be active before counting starts, so that what its activation publishes
    // does not fall into the first step's count.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.content));
    Platform::FocusedValues& values = Platform::FocusedValues::shared();
    // The receiver of both connections. It is destroyed before the window and the fixture, which
    // ends the connections while the counters' lambdas could otherwise still be called during
    // teardown.
    QObject counting;
    int published = 0;
    int passes = 0;
    QObject::connect(&values, &Platform::FocusedValues::changed, &counting, [&] { ++published; });
    QObject::connect(&root, &RootView::passEnded, &counting, [&] { ++passes; });
    // Each step holds a change and whether the menus should hear of it. The steps build on one
    // another: the inspector is hidden by the first and shown again by the fifth, so their order
    // matters.
    const struct Step {
        const char* name;
        std::function<void()> act;
        bool publishes;
    } steps[] = {
        {"the inspector hidden", [&] { root.setInspectorPresented(false); }, true},
        {"a pass with nothing new", [] {}, false},
        {"the inspector's width", [&] { root.setInspectorWidth(root.inspectorWidth() + 20); }, false},
        {"the sidebar hidden", [&] { root.toggleSidebar(); }, false},
        {"the inspector shown", [&] { root.setInspectorPresented(true); }, true},
        {"another workspace", [&] { root.setSelectedWorkspace(docs.id); }, true},
        // "Save All" reads the application's documents beside the window's values.
        {"a document of another window unsaved",
         [&] {
             // The id belongs to no document of this window, and the signal is emitted by hand
             // because inserting into the set announces nothing.
             fixture.documents->unsavedIDs.insert(QUuid::createUuid());
             emit fixture.documents->unsavedChanged();
         },
         true},
    };
    // What one publication of the window's values announces; a pass alone adds nothing.
    std::optional<int> once;
    for (const Step& step : steps) {
        // Both counters restart before the change, so they cover this step alone.
        published = passes = 0;
        step.act();
        QCoreApplication::processEvents();
        root.update();
        // Without a pass, a count of zero publications would prove nothing about the silent steps.
        EXPECT_GE(passes, 1) << step.name;
        if (!step.publishes) {
            EXPECT_EQ(published, 0) << step.name;
            continue;
        }
        // The first publishing step sets the measure, because one publication may emit more than
        // one signal. If that step gives 2, a later step with 4 has published twice and fails.
        if (!once) once = published;
        EXPECT_GT(published, 0) << step.name;
        EXPECT_EQ(published, *once) << step.name << ": published once";
        EXPECT_EQ(values.value(MenuValues::selectedSessionID), root.focusedSessionID()) << step.name;
        // Asserted and not merely expected, because the next line dereferences it.
        ASSERT_TRUE(values.value(MenuValues::inspectorNavigation)) << step.name;
        EXPECT_EQ(values.value(MenuValues::inspectorNavigation)->isShown, root.showsInspector()) << step.name;
    }
}

// A shown alert goes when its state is cleared elsewhere, and reads again when it changes.
TEST(RootWindow, AnAlertWhoseStateWentElsewhereLeavesTheScreen) {
    AlertsWindow window;
    RootFixture& fixture = window.fixture;
    RootWindow& content = window.content;
    // Collects the texts of the boxes on screen. Comparing the whole list also proves that no
    // second alert is up beside the expected one.
    const auto visibleAlerts = [&] {
        QStringList texts;
        for (QMessageBox* box : content.findChildren<QMessageBox*>())
            if (box->isVisible()) texts << box->text();
        return texts;
    };
    const OpenDocument draft = fixture.documents->addFile(QStringLiteral("draft.md"), window.docs.id, true);
    const OpenDocument plan = fixture.documents->addFile(QStringLiteral("plan.md"), window.docs.id, true);
    // One removal orphans two documents, and they share a single question that gives their number.
    // With one left, the question names the file instead.
    waitFor(fixture.projects->removeProject(window.docs.id));
    ASSERT_TRUE(Testing::eventually([&] {
        return visibleAlerts() == QStringList{"Do you want to save the changes you made to 2 files?"};
    })) << visibleAlerts().join('|').toStdString();

    // One of the two closed elsewhere: the question names the one left.
    fixture.documents->close(plan.id);
    EXPECT_TRUE(Testing::eventually([&] {
        return visibleAlerts() == QStringList{"Do you want to save the changes you made to “draft.md”?"};
    })) << visibleAlerts().join('|').toStdString();

    // A save error keeps the question down while its own alert is up.
    fixture.documents->setSaveError(QStringLiteral("Couldn't save “notes.md”."));
    // The list must hold the error alone: the question has left the screen, although the draft is
    // still waiting behind it.
    EXPECT_TRUE(Testing::eventually([&] { return visibleAlerts() == QStringList{"Couldn't save “notes.md”."}; }))
        << visibleAlerts().join('|').toStdString();
    content.grab().save(QDir::temp().filePath(QStringLiteral("tolva-root-window-alert-withdrawn.png")));
    // With the error cleared the question returns by itself, since the state it asks about never
    // changed.
    fixture.documents->setSaveError(std::nullopt);
    EXPECT_TRUE(Testing::eventually([&] {
        return visibleAlerts() == QStringList{"Do you want to save the changes you made to “draft.md”?"};
    })) << visibleAlerts().join('|').toStdString();

    // The last one closed elsewhere: nothing is left to ask about.
    fixture.documents->close(draft.id);
    EXPECT_TRUE(Testing::eventually([&] { return visibleAlerts().isEmpty(); }))
        << visibleAlerts().join('|').toStdString();
    EXPECT_TRUE(fixture.documents->saved.isEmpty()) << "nothing answered the question";
}
