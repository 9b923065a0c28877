/*
 * Exercises the root view as a whole: what it stores for a window and restores, how it selects
 * workspaces and derives pane layouts, how model changes reach it, and when its regions announce
 * themselves. A typical test loads a library, opens a window and settles it, then acts on the
 * view, a region or a model and settles again so that an update pass can follow the change. The
 * fixture outlives its window, so opening again with the same folder and window id acts as a
 * relaunch, and values seeded before opening act as those of an earlier run.
 */
#include "TestSupport/Patience.h"
#include "Tolva/Window/SceneLayouts.h"
#include "Tolva/tests/Window/RootViewTesting.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace root_test;

namespace {

// A file that can't be opened gives an empty array, just like an empty file, so a caller that
// compares contents has to rule out emptiness first.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Upper case without braces, the spelling used for scene file names and stored ids. QUuid's own
// toString would give lower case with braces.
QString text(const QUuid& id) { return JsonCoding::uuidText(id); }

}  // namespace

// Closing the window brings its values to the disk, and opening builds a new storage on the same
// folder and window id.
TEST(RootView, SceneStorageSurvivesARelaunch) {
    const TwoProjects data;
    RootFixture fixture(data.library());
    fixture.load();
    {
        RootView& root = fixture.open();
        settle(root);
        EXPECT_EQ(root.selectedWorkspace(), data.app.id) << "the first sidebar project with sessions";
        // Each of these changes departs from what a fresh window shows, so a value that was not
        // restored would be noticed below.
        root.setSelectedWorkspace(data.docs.id);
        root.splitRight(data.second.id, data.app.id);
        root.setInspectorPresented(false);
        settle(root);
    }
    // This destroys the root view, which is why the reference to it ends with the scope above.
    fixture.close();

    RootView& again = fixture.open();
    settle(again);
    EXPECT_EQ(again.selectedWorkspace(), data.docs.id);
    ASSERT_TRUE(again.layouts().contains(data.app.id));
    EXPECT_EQ(again.layouts().value(data.app.id).panes().size(), 2);
    // The split took second out of the pane it shared with first, so the new last pane has it as
    // its only tab.
    EXPECT_EQ(again.layout(data.app.id).panes().last().tabs, QList<QUuid>{data.second.id});
    EXPECT_FALSE(again.showsInspector());
    // The stored text equals a new encoding of the restored layouts, so the way through storage
    // changed nothing in them.
    EXPECT_EQ(again.sceneValue(RootView::paneLayoutsKey), SceneLayouts::encodeLayouts(again.layouts()));
}

// An older scene may name only a session. Once the library is loaded, that session is resolved to
// its workspace, and the old key is cleared whether or not this succeeds.
TEST(RootView, TheOlderSelectedSessionIsMigratedOnceAndCleared) {
    const TwoProjects data;
    struct Case {
        const char* name;
        // The values seeded under the old session key and the workspace key; none stands for a key
        // without a value.
        std::optional<QString> session;
        std::optional<QString> workspace;
        std::optional<QUuid> selected;
    };
    // In the third case the braces alone spoil the id, although QUuid would accept them. The text
    // is then treated like the session that is gone: app, the default, is selected.
    const Case cases[] = {
        {"a task's session, lower case", text(data.inTask.id).toLower(), std::nullopt, data.task.id},
        {"both set: the workspace stays", text(data.inTask.id), text(data.docs.id), data.docs.id},
        {"not an id", QStringLiteral("{") + text(data.inTask.id) + u'}', std::nullopt, data.app.id},
        {"a session that is gone", text(QUuid::createUuid()), std::nullopt, data.app.id},
    };
    for (const Case& c : cases) {
        RootFixture fixture(data.library());
        {
            // The seed lives in its own scope because its values must be on disk before the
            // window's storage reads the same file.
            Platform::SceneStorage seed(fixture.sceneFolder(), fixture.window, fixture.executor);
            seed.setValue(RootView::legacySelectedSessionKey, c.session);
            seed.setValue(RootView::selectedWorkspaceKey, c.workspace);
        }
        RootView& root = fixture.open();
        settle(root);
        // The window opens before the load here, so the session can't be looked up yet. Clearing
        // the key at this point would lose the selection.
        EXPECT_EQ(root.sceneValue(RootView::legacySelectedSessionKey), c.session) << c.name << ": not before the load";
        fixture.load();
        settle(root);
        EXPECT_EQ(root.sceneValue(RootView::legacySelectedSessionKey), std::nullopt) << c.name;
        EXPECT_EQ(root.selectedWorkspace(), c.selected) << c.name;
        // Only the first case migrates a session. The workspace key then holds the task's id, and
        // a layout is stored in which that session is the selected one.
        if (c.selected == data.task.id) {
            EXPECT_EQ(root.sceneValue(RootView::selectedWorkspaceKey), text(data.task.id)) << "upper case";
            EXPECT_EQ(root.selectedSession(data.task.id)->id, data.inTask.id);
            EXPECT_TRUE(root.layouts().contains(data.task.id));
        }
    }
}

TEST(RootView, AStoredWorkspaceWithoutSessionsGivesWayToTheDefault) {
    const TwoProjects data;
    // app is still a known project but has no session here, so its stored id is valid and gives
    // way all the same. That leaves docs, the only project with one.
    RootFixture fixture(ProjectLibrary{{data.app, data.docs}, {data.other}, {}});
    {
        Platform::SceneStorage seed(fixture.sceneFolder(), fixture.window, fixture.executor);
        seed.setValue(RootView::selectedWorkspaceKey, text(data.app.id));
    }
    fixture.load();
    RootView& root = fixture.open();
    settle(root);
    EXPECT_EQ(root.selectedWorkspace(), data.docs.id);
}

// The scene file is compared byte for byte, so even rewriting the same values in another form
// would be noticed.
TEST(RootView, SampleDataModeReadsAndWritesNothing) {
    const TwoProjects data;
    RootFixture fixture(data.library());
    const QString file = fixture.sceneFolder() + u'/' + text(fixture.window) + QStringLiteral(".json");
    {
        Platform::SceneStorage seed(fixture.sceneFolder(), fixture.window, fixture.executor);
        seed.setValue(RootView::selectedWorkspaceKey, text(data.docs.id));
        seed.setValue(RootView::legacySelectedSessionKey, text(data.first.id));
        seed.setValue(RootView::paneLayoutsKey,
                      SceneLayouts::encodeLayouts({{data.app.id, PaneLayout({data.first.id}, data.first.id)}}));
    }
    const QByteArray before = readFile(file);
    // Without this check a file that can't be read would pass the comparison at the end, as both
    // reads would give an empty array.
    ASSERT_FALSE(before.isEmpty());
    fixture.load();
    // The library is loaded and the seeded ids belong to it, so an empty selection below can only
    // come from the sample mode.
    RootView& root = fixture.open(true);
    settle(root);
    EXPECT_EQ(root.selectedWorkspace(), std::nullopt) << "nothing read, no default chosen";
    EXPECT_TRUE(root.layouts().isEmpty());
    root.setSelectedWorkspace(data.app.id);
    root.splitRight(data.second.id, data.app.id);
    root.setInspectorPresented(false);
    settle(root);
    EXPECT_EQ(root.selectedWorkspace(), data.app.id) << "kept in memory";
    // Closing is the moment when values would reach the disk, so the file is compared only after
    // it.
    fixture.close();
    EXPECT_EQ(readFile(file), before);
}

// Whatever text the scene file holds, the window has to open as if nothing had been stored.
TEST(RootView, BadSceneTextGivesNoLayoutsAndTheDefaultSelection) {
    const TwoProjects data;
    // Builds the text of a layout whose tree is the given number of nodes deep: one pane wrapped
    // in splits with a single child each. For 3 the loop runs twice and gives a split, a split and
    // the pane. The pane's id is used again as the active pane, so the reference holds at every
    // depth.
    const auto nested = [](int levels) {
        const QUuid pane = QUuid::createUuid();
        std::string node = "{\"pane\":{\"_0\":{\"id\":\"" + text(pane).toStdString() + "\",\"tabs\":[]}}}";
        for (int level = 1; level < levels; ++level)
            node = "{\"split\":{\"_0\":{\"id\":\"" + text(QUuid::createUuid()).toStdString() +
                   "\",\"axis\":\"vertical\",\"children\":[" + node + "],\"fractions\":[1]}}}";
        return QString::fromStdString("{\"" + text(QUuid::createUuid()).toStdString() + "\":{\"root\":" + node +
                                      ",\"activePane\":\"" + text(pane).toStdString() + "\"}}");
    };
    // In turn: text that is no JSON, a number where text belongs, text of the wrong shape beside a
    // bad id, a tree of 65 nodes, which is one more than the 64 accepted below, and a long run of
    // brackets that never close.
    const QByteArray files[] = {
        "not json at all",
        R"({"paneLayouts": 42})",
        R"({"paneLayouts": "[1,2,3]", "selectedWorkspaceID": "nonsense"})",
        QJsonDocument(QJsonObject{{RootView::paneLayoutsKey, nested(65)}}).toJson(),
        QByteArray(100000, '['),
    };
    for (const QByteArray& bytes : files) {
        RootFixture fixture(data.library());
        // No storage has been opened yet in this fixture, so the folder is made here; writing the
        // file would fail without it.
        QDir().mkpath(fixture.sceneFolder());
        ASSERT_TRUE(writeFile(fixture.sceneFolder() + u'/' + text(fixture.window) + QStringLiteral(".json"), bytes));
        fixture.load();
        RootView& root = fixture.open();
        settle(root);
        EXPECT_TRUE(root.layouts().isEmpty()) << bytes.left(60).toStdString();
        EXPECT_EQ(root.selectedWorkspace(), data.app.id);
    }
    // At the bound a nested layout still reads.
    RootFixture fixture(data.library());
    {
        Platform::SceneStorage seed(fixture.sceneFolder(), fixture.window, fixture.executor);
        seed.setValue(RootView::paneLayoutsKey, nested(64));
    }
    fixture.load();
    RootView& root = fixture.open();
    settle(root);
    EXPECT_EQ(root.layouts().size(), 1);
}

TEST(RootView, ANewTerminalFromAWorktreeStaysInItsProject) {
    Project app = makeProject(QStringLiteral("app"), QStringLiteral("/work/app"));
    // The session belongs to app but works below /work/app-wt, outside app's own folder, so its
    // project and its place disagree.
    Session session = makeSession(app, std::nullopt, QStringLiteral("/work/app-wt/src"));
    RootFixture fixture(ProjectLibrary{{app}, {session}, {}});
    GitChanges changes;
    changes.root = app.path;
    changes.worktrees = {GitWorktree{app.path, QStringLiteral("main"), {}, {}},
                         GitWorktree{QStringLiteral("/work/app-wt"), QStringLiteral("wt"), {}, {}}};
    // The worktrees come from the fake changes; no repository exists on disk. The session's folder
    // lies inside the second one, which is how the inspector arrives at /work/app-wt.
    fixture.changes->held.insert(app.id, changes);
    fixture.load();
    RootView& root = fixture.open();
    settle(root);
    root.setInspectorReady();
    const SidePanelContent inspector = fixture.regions->sidePanel().content();
    ASSERT_EQ(inspector.kind, SidePanelContent::Kind::panel);
    ASSERT_TRUE(inspector.project);
    EXPECT_EQ(inspector.project->path, QStringLiteral("/work/app-wt")) << "the worktree's own project";
    EXPECT_EQ(inspector.rootFolder, QStringLiteral("/work/app-wt"));
    // Compared by address: asking the files model for the same folder must give the very tree the
    // panel holds, not an equal one.
    EXPECT_EQ(inspector.tree, &fixture.files.tree(std::nullopt, QStringLiteral("/work/app-wt"), nullptr))
        << "the shared tree of the shown folder";
    // The lookup above passed no host, and the tree still has the one the window gave it.
    EXPECT_EQ(inspector.tree->host(), fixture.changes->reachable);
    // The wait keeps processing events, which the listing needs in order to arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspector.tree->hasLoadedRoot(); }, 60000));
    ASSERT_TRUE(fixture.regions->sidePanel().actions(inspector).newTerminal);
    fixture.regions->sidePanel().actions(inspector).newTerminal(QStringLiteral("/work/app-wt/src"));
    QCoreApplication::processEvents();
    ASSERT_EQ(fixture.projects->sessions().size(), 2);
    const Session made = fixture.projects->sessions().last();
    // The panel shows a project made for the worktree, which the library doesn't hold. The new
    // session must therefore be filed under app, while its folder stays the one asked for.
    EXPECT_EQ(made.projectID, app.id) << "not among the plain terminals";
    EXPECT_EQ(made.directory, QStringLiteral("/work/app-wt/src"));
}

// The new terminal joins the pane before it is split out of it: the pane keeps the tab it showed,
// not the neighbour the terminal leaves behind.
TEST(RootView, ASplitWithANewTerminalKeepsTheShownTab) {
    const TwoProjects data;
    RootFixture fixture(data.library());
    RootView& root = loadedWindow(fixture);
    root.select(data.first.id, data.app.id);
    const QUuid split = root.layout(data.app.id).activePane;
    // The test depends on this. The new terminal joins after the last tab, so if that tab were the
    // shown one, keeping it and falling back to the neighbour would look the same. With first
    // shown, a wrong fallback would select second.
    ASSERT_EQ(root.layout(data.app.id).pane(split)->tabs.last(), data.second.id) << "the shown tab is not the last";
    menuActions(fixture).workspaceNavigation.splitWithNewTerminal(PaneEdge::trailing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.layout(data.app.id).panes().size() == 2; }, 60000));
    const PaneLayout after = root.layout(data.app.id);
    EXPECT_EQ(after.pane(split)->selected, data.first.id);
    EXPECT_NE(after.activePane, split) << "the new terminal's pane is the active one";
    EXPECT_EQ(after.pane(after.activePane)->tabs, QList<QUuid>{fixture.projects->sessions().last().id});
}

// Reading a layout builds it from the workspace's sessions and documents without storing it; the
// stored layouts stay empty until something is changed.
TEST(RootView, WorkspaceLayoutsAreDerivedAndNeverWrittenByReading) {
    const TwoProjects data;
    RootFixture fixture(data.library());
    RootView& root = loadedWindow(fixture);
    const OpenDocument notes = fixture.documents->addFile(QStringLiteral("notes.md"), data.app.id);
    const PaneLayout fresh = root.layout(data.app.id);
    ASSERT_EQ(fresh.panes().size(), 1);
    EXPECT_EQ(fresh.panes().first().tabs, (QList<QUuid>{data.first.id, data.second.id, notes.id}));
    EXPECT_EQ(fresh.panes().first().selected, data.second.id) << "the last session";
    EXPECT_TRUE(root.layouts().isEmpty());

    const QList<QUuid> tabs = fresh.panes().first().tabs;
    // The tabs are first, second and notes, with second shown. One step forward gives notes,
    // another wraps round to first, and one step back from there wraps to notes again.
    root.selectAdjacentTab(1, tabs, data.app.id);
    EXPECT_EQ(root.selectedSession(data.app.id), std::nullopt) << "next after the second is the document";
    EXPECT_EQ(root.selectedDocument(data.app.id)->id, notes.id);
    root.selectAdjacentTab(1, tabs, data.app.id);
    EXPECT_EQ(root.selectedSession(data.app.id)->id, data.first.id) << "wraps around";
    root.selectAdjacentTab(-1, tabs, data.app.id);
    EXPECT_EQ(root.selectedDocument(data.app.id)->id, notes.id);

    // A guest from the task, then its session ends.
    PaneLayout withGuest = root.layout(data.app.id);
    withGuest.open(data.inTask.id);
    // A guest needs both parts: its tab in a pane, and its id among the guests to tell it from the
    // workspace's own tabs.
    withGuest.guests.insert(data.inTask.id);
    root.setLayout(data.app.id, withGuest);
    ASSERT_EQ(root.selectedWorkspace(), data.app.id);
    const auto guest = menuActions(fixture).workspaceNavigation.guest;
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->origin, QStringLiteral("fix")) << "the task's name";
    // The context follows the tab in front, so with the guest shown it is the task and not app.
    EXPECT_EQ(root.contextWorkspace(data.app.id), data.task.id);
    EXPECT_EQ(fixture.regions->detail().workspaceItems(data.app.id).last().origin, QStringLiteral("fix"));
    guest->dismiss();
    EXPECT_FALSE(root.layout(data.app.id).paneContaining(data.inTask.id));
    EXPECT_TRUE(root.layout(data.task.id).paneContaining(data.inTask.id)) << "still open in its own workspace";
}

// The upkeep belongs to the update pass, so each change to a model is settled before its effects
// are checked.
TEST(RootView, UpkeepTrimsTheModelsAndFollowsMovedSessions) {
    const TwoProjects data;
    RootFixture fixture(data.library());
    RootView& root = loadedWindow(fixture);
    fixture.chats->setChat(true, data.other.id);
    root.setSelectedWorkspace(data.app.id);
    root.select(data.second.id, data.app.id);
    settle(root);
    // This closes the only session of docs, so the one moved there below is the first thing the
    // project can show again.
    waitFor(fixture.projects->closeSessions({data.other.id}));
    settle(root);
    EXPECT_FALSE(fixture.chats->isChat(data.other.id)) << "a closed session leaves the chats";

    // The session in front moves to another project: the window follows it.
    waitFor(fixture.projects->moveSession(data.second.id, data.docs.id));
    settle(root);
    EXPECT_EQ(root.selectedWorkspace(), data.docs.id);
    EXPECT_EQ(root.selectedSession(data.docs.id)->id, data.second.id);
    // The fake adds each watched list to the end, so the last one is what the window asked for
    // after the move.
    ASSERT_FALSE(fixture.changes->watched.isEmpty());
    QStringList watched;
    for (const Project& project : fixture.changes->watched.last()) watched << project.name;
    // The task's folder is missing, so it has a state and is not watched.
    EXPECT_EQ(watched, (QStringList{QStringLiteral("app"), QStringLiteral("docs")}));
    EXPECT_TRUE(fixture.projects->taskStates().contains(data.task.id));
}

// Time moves only when the fake executor is advanced, so the steps are exact: after 3 seconds in
// all the step is 0, after 4 it is 1, and after 12 it is 3.
TEST(RootView, TheSampleDemonstrationAdvancesEveryFourSeconds) {
    RootFixture fixture(ProjectLibrary{Project::samples(), {}, {}});
    fixture.load();
    RootView& root = fixture.open(true);
    settle(root);
    EXPECT_EQ(root.sampleStep(), 0);
    fixture.executor.advance(std::chrono::seconds(3));
    EXPECT_EQ(root.sampleStep(), 0);
    fixture.executor.advance(std::chrono::seconds(1));
    EXPECT_EQ(root.sampleStep(), 1);
    fixture.executor.advance(std::chrono::seconds(8));
    EXPECT_EQ(root.sampleStep(), 3);

    const QList<SidebarSection> sections = root.items().sections();
    ASSERT_FALSE(sections.isEmpty());
    fixture.regions->sidebar().select(sections.first().project.id);
    // A project without sample rows is selected itself.
    const QUuid expected =
        sections.first().items.isEmpty() ? sections.first().project.id : sections.first().items.first().id;
    EXPECT_EQ(root.selectedWorkspace(), expected) << "a project row selects its first sample row";
    // With sample data there is no split with a new terminal, no Git menu and no side panel.
    EXPECT_FALSE(fixture.regions->menus()
                     .actions(fixture.regions->menus().menus(sections))
                     .workspaceNavigation.splitWithNewTerminal);
    EXPECT_FALSE(menuActions(fixture).gitMenu);
    EXPECT_FALSE(fixture.regions->sidePanel().isAvailable());
}

TEST(RootView, FolderRequestsOpenTheInspectorOnlyForTheShownWorkspace) {
    const TwoProjects data;
    RootFixture fixture(data.library());
    RootView& root = loadedWindow(fixture);
    root.setInspectorPresented(false);
    struct Case {
        const char* name;
        QUuid workspace;
        QString path;
        // The request has an absolute path, while the inspector is given one relative to the
        // project's folder: /work/app/src/ui becomes src/ui.
        std::optional<QString> reveal;  // none: no inspector request
    };
    const Case cases[] = {
        {"the root", data.app.id, QStringLiteral("/work/app"), QString()},
        {"a folder inside", data.app.id, QStringLiteral("/work/app/src/ui"), QStringLiteral("src/ui")},
        {"another workspace", data.docs.id, QStringLiteral("/work/docs"), std::nullopt},
    };
    for (const Case& c : cases) {
        // Both cases for the shown workspace ask for the files tab, so only a comparison with the
        // previous request tells a new one from the one left behind.
        const auto before = root.inspectorRequest();
        root.showFolder(FolderRequest{QUuid::createUuid(), c.workspace, std::nullopt, c.path});
        if (!c.reveal) {
            // The inspector is open by now from the cases before, so its visibility would prove
            // nothing; the unchanged request does.
            EXPECT_EQ(root.inspectorRequest(), before) << c.name;
            continue;
        }
        ASSERT_TRUE(root.inspectorRequest()) << c.name;
        EXPECT_NE(root.inspectorRequest(), before) << c.name << ": a fresh request";
        EXPECT_EQ(root.inspectorRequest()->tab, InspectorTab::files) << c.name;
        EXPECT_EQ(root.inspectorRequest()->reveal, c.reveal) << c.name;
        EXPECT_TRUE(root.showsInspector()) << c.name;
    }
}

TEST(RootView, TheFocusedSessionReachesTheMonitorOnlyWhileTheWindowIsActive) {
    const TwoProjects data;
    RootFixture fixture(data.library());
    RootView& root = loadedWindow(fixture);
    settle(root);
    // The session in front is second, the last of app's own sessions, which a fresh layout
    // selects.
    EXPECT_EQ(fixture.agents->focusedSessionID(), data.second.id);
    root.setAppearsActive(false);
    settle(root);
    EXPECT_EQ(fixture.agents->focusedSessionID(), std::nullopt);
    root.setAppearsActive(true);
    settle(root);
    EXPECT_EQ(fixture.agents->focusedSessionID(), data.second.id);
}

TEST(RootView, ASearchShowsAHiddenSidebar) {
    const TwoProjects data;
    RootFixture fixture(data.library());
    RootView& root = loadedWindow(fixture);
    // The request goes to the projects model, and the root view answers it while settling. It
    // changes the visibility only if the sidebar is hidden, so automatic survives the first
    // search, while detailOnly becomes all after the second.
    fixture.projects->requestSearch();
    settle(root);
    EXPECT_EQ(root.sidebarVisibility(), RootView::ColumnVisibility::automatic) << "a shown sidebar stays as it is";
    root.toggleSidebar();
    EXPECT_EQ(root.sidebarVisibility(), RootView::ColumnVisibility::detailOnly) << "from automatic it hides";
    settle(root);
    fixture.projects->requestSearch();
    settle(root);
    EXPECT_EQ(root.sidebarVisibility(), RootView::ColumnVisibility::all);
    root.toggleSidebar();
    EXPECT_EQ(root.sidebarVisibility(), RootView::ColumnVisibility::detailOnly);
}

// Without the window's full update: each model change reaches, by its signal, the handlers
// whose value it moves.
TEST(RootView, AModelsSignalRunsTheHandlersItsChangeConcerns) {
    const TwoProjects data;
    Project closed = makeProject(QStringLiteral("old"), QStringLiteral("/work/old"));
    // The project is closed but still has a session, so its document stays open until that session
    // goes too. The first case below relies on this.
    closed.closedAt = QDateTime::currentDateTimeUtc();
    const Session lastOfClosed = makeSession(closed);
    ProjectLibrary library = data.library();
    library.projects << closed;
    library.sessions << lastOfClosed;
    RootFixture fixture(library);
    RootView& root = loadedWindow(fixture);
    const OpenDocument kept = fixture.documents->addFile(QStringLiteral("kept.md"), data.app.id);
    const OpenDocument ofClosed = fixture.documents->addFile(QStringLiteral("old.md"), closed.id);
    settle(root);
    // The tab selected in the workspace's active pane, or none if the layout has no such pane.
    const auto front = [&](const QUuid& workspace) {
        const PaneLayout layout = root.layout(workspace);
        const auto active = layout.pane(layout.activePane);
        return active ? active->selected : std::nullopt;
    };
    ASSERT_EQ(front(data.app.id), data.second.id);
    // The cases share one window and build on each other, so their order counts: the front session
    // is moved away before a document is asked for, and the window goes inactive last.
    const struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> done;
    } cases[] = {
        {"the last session of a closed project closed",
         [&] { waitFor(fixture.projects->closeSessions({lastOfClosed.id})); },
         [&] { return !fixture.documents->document(ofClosed.id); }},
        {"the front session moved to another project",
         [&] { waitFor(fixture.projects->moveSession(data.second.id, data.docs.id)); },
         [&] { return front(data.docs.id) == data.second.id && root.selectedWorkspace() == data.docs.id; }},
        {"a document asked for", [&] { fixture.documents->select(kept); },
         [&] { return front(data.app.id) == kept.id; }},
        {"the window no longer active", [&] { root.setAppearsActive(false); },
         [&] { return !fixture.agents->focusedSessionID(); }},
    };
    for (const Case& c : cases) {
        // A condition that already held would say nothing about the signal.
        EXPECT_FALSE(c.done()) << c.name;
        c.act();
        // Nothing here calls the root view's update, so the condition can only come true through
        // what the change itself sets off.
        EXPECT_TRUE(Testing::eventually(c.done)) << c.name;
    }
    EXPECT_FALSE(fixture.documents->document(ofClosed.id)) << "closed with the project that left the sidebar";
}

namespace {

// A loaded window showing its inspector, with an unsaved document of the first project.
struct RegionsWindow {
    // The order of these members matters: the fixture is filled from data, the window is opened on
    // the fixture, and the document is added once the window is there. Destruction runs the other
    // way, so the reference never outlives the fixture while in use.
    const TwoProjects data;
    RootFixture fixture{data.library()};
    RootView& root = loadedWindow(fixture);
    const OpenDocument notes = fixture.documents->addFile(QStringLiteral("notes.md"), data.app.id, true);
    RegionsWindow() {
        // The side panel is not presented before this. Settling afterwards keeps the changes made
        // by the setup out of what a test counts later.
        root.setInspectorReady();
        settle(root);
    }
};

}  // namespace

// Counts the signals of each region step by step; a region whose value a step leaves alone has to
// stay silent.
TEST(RootView, ARegionAnnouncesOnlyAChangeOfItsOwnValue) {
    RegionsWindow window;
    const TwoProjects& data = window.data;
    RootView& root = window.root;
    RootFixture& fixture = window.fixture;
    const OpenDocument& notes = window.notes;
    int sidebar = 0;
    int menus = 0;
    int inspector = 0;
    int alerts = 0;
    // Counts the detail region's signal apart from the others: it is expected at least once in
    // every step, even when nothing is new, and so proves that a pass took place.
    int passes = 0;
    QObject::connect(&fixture.regions->sidebar(), &WindowRegion::changed, [&] { ++sidebar; });
    QObject::connect(&fixture.regions->menus(), &WindowRegion::changed, [&] { ++menus; });
    QObject::connect(&fixture.regions->sidePanel(), &WindowRegion::changed, [&] { ++inspector; });
    QObject::connect(&fixture.regions->alerts(), &WindowRegion::changed, [&] { ++alerts; });
    QObject::connect(&fixture.regions->detail(), &WindowRegion::changed, [&] { ++passes; });
    // The steps run on one window and each starts from the state the last one left, so moving one
    // can change the counts of others. The alert, for instance, can be cancelled only after
    // closing the unsaved document has raised it.
    const struct Step {
        const char* name;
        std::function<void()> act;
        // How many signals each region should send during the action and the settling after it.
        int sidebar;
        int menus;
        int inspector;
        int alerts;
    } steps[] = {
        {"the inspector's width", [&] { root.setInspectorWidth(300); }, 0, 0, 1, 0},
        {"a project collapsed", [&] { root.setCollapsedProjects({data.docs.id}); }, 1, 0, 0, 0},
        {"the sidebar hidden", [&] { root.toggleSidebar(); }, 1, 0, 0, 0},
        {"a session in another pane", [&] { root.splitRight(data.second.id, data.app.id); }, 0, 1, 0, 0},
        // The sidebar highlights what was clicked; the kept selection goes back to it.
        {"a click beside every row", [&] { fixture.regions->sidebar().select(std::nullopt); }, 1, 0, 0, 0},
        {"an unsaved document closed", [&] { root.closeDocument(notes.id); }, 0, 0, 0, 1},
        {"its alert cancelled", [&] { fixture.regions->alerts().answer(WindowAlert::Kind::unsavedChanges, 2); }, 0, 0,
         0, 1},
        {"the other project shown", [&] { root.setSelectedWorkspace(data.docs.id); }, 1, 1, 1, 0},
        {"the inspector hidden", [&] { root.setInspectorPresented(false); }, 0, 1, 1, 0},
        {"a pass with nothing new", [] {}, 0, 0, 0, 0},
    };
    for (const Step& step : steps) {
        // The lambdas above write to these counters for the whole test, so they are reset before
        // each step.
        sidebar = menus = inspector = alerts = passes = 0;
        step.act();
        settle(root);
        EXPECT_GE(passes, 1) << step.name;
        EXPECT_EQ(sidebar, step.sidebar) << step.name;
        EXPECT_EQ(menus, step.menus) << step.name;
        EXPECT_EQ(inspector, step.inspector) << step.name;
        EXPECT_EQ(alerts, step.alerts) << step.name;
    }
    // A count doesn't show that the announced value is right, so the values left by the steps are
    // checked too: docs is shown and collapsed, the inspector and the sidebar are hidden, and no
    // alert remains.
    EXPECT_FALSE(fixture.regions->sidePanel().value().isPresented);
    EXPECT_FALSE(fixture.regions->menus().value().showsInspector);
    EXPECT_EQ(fixture.regions->menus().value().navigation.workspace, data.docs.id);
    EXPECT_FALSE(fixture.regions->sidebar().value().isShown);
    EXPECT_EQ(fixture.regions->sidebar().value().collapsed, QSet<QUuid>{data.docs.id});
    EXPECT_TRUE(fixture.regions->alerts().value().isEmpty());
}

TEST(RootView, OnePassAnnouncesItsRegionsInTheWindowsOrder) {
    RegionsWindow window;
    RootView& root = window.root;
    RootFixture& fixture = window.fixture;
    // One list for all signals, since separate counters would lose the order between regions.
    QStringList heard;
    QObject::connect(&fixture.regions->sidebar(), &WindowRegion::changed, [&] { heard << QStringLiteral("sidebar"); });
    QObject::connect(&fixture.regions->detail(), &WindowRegion::changed, [&] { heard << QStringLiteral("detail"); });
    QObject::connect(&fixture.regions->menus(), &WindowRegion::changed, [&] { heard << QStringLiteral("menus"); });
    QObject::connect(&fixture.regions->sidePanel(), &WindowRegion::changed,
                     [&] { heard << QStringLiteral("inspector"); });
    QObject::connect(&fixture.regions->alerts(), &WindowRegion::changed, [&] { heard << QStringLiteral("alerts"); });
    QObject::connect(&root, &RootView::passEnded, [&] { heard << QStringLiteral("end"); });
    // Two changes before a single update give all five regions something to say in one pass: the
    // other workspace concerns the first four, and closing the unsaved document raises an alert.
    root.setSelectedWorkspace(window.data.docs.id);
    root.closeDocument(window.notes.id);
    root.update();
    // The whole list is compared, so a region heard twice or after the end of the pass would fail
    // as well.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("sidebar"), QStringLiteral("detail"), QStringLiteral("menus"),
                                  QStringLiteral("inspector"), QStringLiteral("alerts"), QStringLiteral("end")}));
}

TEST(RootView, ATerminalsTitleChangeRedrawsTheWindowWithIt) {
    const TwoProjects data;
    RootFixture fixture(data.library());
    RootView& root = loadedWindow(fixture);
    root.setSelectedWorkspace(data.app.id);
    settle(root);
    // A function and not a stored value, because the item has to be read again after the title has
    // changed.
    const auto shown = [&] { return fixture.regions->detail().detail().item; };
    ASSERT_TRUE(shown());
    const QUuid session = shown()->id;
    const auto terminal = fixture.terminals->openSession(session, QUrl::fromLocalFile(data.app.path));
    ASSERT_TRUE(terminal);
    // Redraws caused by opening the terminal are done with before the counting starts.
    settle(root);
    int passes = 0;
    QObject::connect(&fixture.regions->detail(), &WindowRegion::changed, [&] { ++passes; });

    // Only the title moves: no other model says anything, and nothing asks for a pass.
    terminal->surfaceTitleChanged(QStringLiteral("vim notes.md"));
    // Settling would call update itself and hide a missing signal, so the test waits for a pass
    // that the window starts on its own.
    EXPECT_TRUE(Testing::eventually([&] { return passes > 0; })) << "the window never heard of it";
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->title, QStringLiteral("vim notes.md")) << "the window's title";
    EXPECT_EQ(root.items().automaticTitle(session), QStringLiteral("vim notes.md")) << "the tab's";
}
