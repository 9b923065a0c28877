/*
 * Drives a ProjectsSidebar over a real ProjectsModel and checks its rows, menus, alerts, sheets,
 * search and drops. Projects and sessions live in the model, but the rows come from the sections a
 * test passes to setSections, so a test keeps the two in step itself. Most tests call load(), then
 * setSections(), then show() before they click or type. Requests reach the sidebar from the model,
 * the menus or the mouse; alerts are answered through ScriptedAlerts, and changes that finish
 * later are waited for. The last part paints a sample of rows in two themes and compares status
 * colours with the picture.
 */
#include "TestSupport/FakeDesktopSettings.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/UserDefaults.h"
#include "Projects/Creation/LauncherView.h"
#include "Projects/Creation/NewTaskView.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Sidebar/ProjectsSidebar.h"
#include "Projects/Sidebar/SidebarChrome.h"
#include "Projects/tests/ProjectsTesting.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/tests/ScriptedAlerts.h"
#include "TolvaUI/tests/LaidOut.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

Project project(const QString& name, const QString& path) {
    return Project{QUuid::createUuid(), name, path, Project::Kind::git, {}, {}, {}, {}};
}

// Passing no agent makes a plain terminal. The id is new on each call, so keep the returned item
// when a row has to be found again.
SidebarItem agentItem(const QString& title, AgentStatus status, std::optional<AgentKind> agent = AgentKind::claude) {
    SidebarItem made;
    made.id = QUuid::createUuid();
    made.title = title;
    made.agent = agent;
    made.status = status;
    return made;
}

// No state means the task is ready; otherwise it is preparing or failed. Path and branch are
// derived from the name, "fix" giving "/wt/fix" and "tolva/fix", and tests rebuild row ids from
// these same values.
SidebarTask sidebarTask(const QString& name, std::optional<TaskState> state, std::optional<DiffStat> lines = {}) {
    return {ProjectTask{QUuid::createUuid(), {}, name, "tolva/" + name, "/wt/" + name, "main", {}, {}},
            std::move(state), lines};
}

// What the window would tell of the sessions; each test sets what it needs.
struct SessionFacts : ProjectsSidebar::Source {
    QSet<QUuid> busy;
    QString automatic;
    // The one session that opens to the side, and how often it did.
    std::optional<QUuid> opensBeside;
    // Mutable because the counter goes up through a const method's callback.
    mutable int openedBeside = 0;

    bool isBusy(const QUuid& session) const override { return busy.contains(session); }
    QString automaticTitle(const QUuid&) const override { return automatic; }
    std::function<void()> openToTheSide(const QUuid& session) const override {
        // An empty function means the session cannot open to the side, and its menu then has no
        // such entry. While opensBeside is unset it differs from each id, so nothing is offered.
        if (session != opensBeside) return {};
        // The callback points back at these facts, so they must outlive a menu that holds it.
        return [this] { ++openedBeside; };
    }
};

// A real projects model over a store holding the projects, loaded, and a sidebar on it.
class ProjectsSidebarTest : public ::testing::Test {
protected:
    ScriptedAlerts alerts;

    // Builds the sidebar without loading the model or showing the window, so a test can also look
    // at the state before the load. The store is shared with the model, which lets tests watch the
    // saves.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The settings live in a file of the temporary folder, so a test starts from defaults and
        // leaves the user's settings alone.
        defaults = std::make_unique<Platform::UserDefaults>(folder.filePath("defaults.ini"));
        store = std::make_shared<CountingStore>(ProjectLibrary{{alpha, beta, gamma}, {}, {}});
        model = std::make_unique<ProjectsModel>(store, std::make_shared<PlainFolderResolver>(),
                                                QUrl::fromLocalFile(folder.path()));
        sidebar = std::make_unique<ProjectsSidebar>(*model, facts, *defaults, clock, desktop);
        sidebar->setTaskExecutor(executor);
        sidebar->resize(300, 700);
    }

    void load() { waitFor(model->load()); }
    // The window is made active because the search field needs it to take the focus. Events are
    // processed so that the rows have their places before rectOf() is used.
    void show() {
        sidebar->show();
        QApplication::setActiveWindow(sidebar.get());
        QApplication::processEvents();
    }

    // An unknown id fails the test but falls back to row 0 so that the callers still have a valid
    // row. Later failures in the same test may then just follow from this one.
    int rowOf(const QString& id) const {
        const std::optional<int> row = sidebar->rows().rowOf(id);
        EXPECT_TRUE(row) << id.toStdString();
        return row.value_or(0);
    }
    QRect rectOf(const QString& id) const { return sidebar->visualRect(sidebar->rows().index(rowOf(id), 0)); }
    void click(const QString& id, std::optional<QPoint> at = std::nullopt) {
        const QRect rect = rectOf(id);
        // Row rectangles are in viewport coordinates, so the click goes to the viewport and not to
        // the list itself.
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, at.value_or(rect.center()));
    }
    // The row's context menu: "-" for a divider, "(title)" for a disabled item.
    QStringList menuOf(const QString& id) {
        // The menu is built anew on each call, so a change to the facts shows up in the next one.
        // A row without a menu gives an empty list.
        const std::unique_ptr<QMenu> menu = sidebar->contextMenuWidget(rowOf(id));
        QStringList titles;
        if (!menu) return titles;
        for (const QAction* action : menu->actions())
            titles << (action->isSeparator() ? "-" : action->isEnabled() ? action->text() : "(" + action->text() + ")");
        return titles;
    }
    // Compares the plain title, without the parentheses menuOf() puts around disabled entries. A
    // title that is not in the menu fails the test.
    void choose(const QString& id, const QString& title) {
        const std::unique_ptr<QMenu> menu = sidebar->contextMenuWidget(rowOf(id));
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions())
            if (action->text() == title) return action->trigger();
        ADD_FAILURE() << "no " << title.toStdString();
    }
    // A terminal of the project, stored in the model and listed in its section.
    Session addTerminal(SidebarSection& section) {
        // The item takes over the id of the stored session, so the row and the model speak of the
        // same terminal. The caller still has to pass the section to setSections() for the row to
        // appear.
        const Session added = waitFor(model->addSession(QUrl::fromLocalFile(section.project.path + "/"),
                                                        section.project.id, std::nullopt, QUuid::createUuid()));
        SidebarItem item = agentItem("terminal", AgentStatus::idle, std::nullopt);
        item.id = added.id;
        section.items.append(item);
        return added;
    }
    static QString item(const Session& session) { return "item-" + sidebarUuidText(session.id); }
    static QString row(const Project& project) { return "project-" + sidebarUuidText(project.id); }
    // Ids from top to bottom, headings and group rows included, so one comparison checks both
    // which rows there are and their order.
    QStringList ids() const {
        QStringList found;
        for (const SidebarListRow& row : sidebar->rows().rows()) found.append(row.id);
        return found;
    }

    // The order of these members matters, as they are destroyed from the last to the first. The
    // sidebar goes before the model, the facts, the clock and the settings it was given by
    // reference, and the clock goes before the executor it runs on.
    QTemporaryDir folder;
    std::unique_ptr<Platform::UserDefaults> defaults;
    Platform::FakeMainExecutor executor;
    IndicatorClock clock{executor};
    Platform::FakeDesktopSettings desktop;
    SessionFacts facts;
    // These copies keep the values from before the load. Their ids stay valid for lookups, but
    // changed names or closing times have to be read from the model.
    Project alpha = project("alpha", "/work/alpha"), beta = project("beta", "/work/beta"),
            gamma = project("gamma", "/work/gamma");
    std::shared_ptr<CountingStore> store;
    std::unique_ptr<ProjectsModel> model;
    std::unique_ptr<ProjectsSidebar> sidebar;
};

TEST_F(ProjectsSidebarTest, TheRowModelStaysConsistentThroughAScriptedRun) {
    load();
    // Attached before the first sections are set, so filling the list is checked as well. In fatal
    // mode a wrong signal or index ends the run at the step that caused it.
    QAbstractItemModelTester tester(&sidebar->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<SidebarSection> sections{SidebarSection(alpha, {agentItem("one", AgentStatus::working)}),
                                   SidebarSection(beta, {}),
                                   SidebarSection(gamma, {agentItem("two", AgentStatus::idle)})};
    sidebar->setSections(sections);
    const QUuid selected = sections[2].items[0].id;
    sidebar->select(selected);
    // A persistent index follows its row as long as the model reports insertions, removals and
    // moves. Resetting the model would make it invalid, and the check at the end would notice.
    QPersistentModelIndex selectedRow = sidebar->rows().index(rowOf("item-" + sidebarUuidText(selected)), 0);

    // Sessions added and closed, statuses changing, a worktree task appearing.
    sections[0].items.append(agentItem("three", AgentStatus::needsInput));
    sidebar->setSections(sections);
    sections[0].items[0].status = AgentStatus::done;
    sections[0].items[0].isUnread = true;
    // Takes out "three", the item added a step earlier, while another item changes its status in
    // the same update.
    sections[0].items.removeAt(1);
    sections[1].tasks = {sidebarTask("fix", std::nullopt, DiffStat{12, 3})};
    sidebar->setSections(sections);
    sidebar->setCollapsed({alpha.id});
    sidebar->setCollapsed({});
    sidebar->sidebarHeader().toggleSearch();
    // "two" is the title of the selected row, so the filter hides other rows around the selection
    // and not the selection itself.
    sidebar->sidebarHeader().setQuery("two");
    sidebar->sidebarHeader().setQuery("");
    for (const char* grouping : {"status", "none", "project"}) {
        // The setting is written before the signal, because the sidebar reads it while handling
        // the signal. The list ends with "project", so the run finishes in the grouping it began
        // with.
        defaults->setValue("sidebarGrouping", grouping);
        emit sidebar->sidebarHeader().arrangementChanged();
    }
    // The selected row kept its identity through every change, so it is still the selection.
    ASSERT_TRUE(selectedRow.isValid());
    EXPECT_EQ(sidebar->rows().data(selectedRow, ProjectsSidebarModel::idRole).toString(),
              "item-" + sidebarUuidText(selected));
    EXPECT_TRUE(sidebar->selectionModel()->isSelected(selectedRow));
}

TEST_F(ProjectsSidebarTest, RowsFollowGroupingCollapseAndSearch) {
    load();
    // The first section alone carries a machine heading, so the expected rows have one heading
    // line, above alpha.
    SidebarSection first(alpha, {agentItem("one", AgentStatus::working)},
                         MachineHeading{{}, "This Computer", {}, false});
    SidebarItem inWorktree = agentItem("wt", AgentStatus::idle);
    inWorktree.worktree = GitWorktree{"/wt/side", "side", {}, {}};
    first.items.append(inWorktree);
    const QList<SidebarSection> sections{first, SidebarSection(beta, {}), SidebarSection(gamma, {})};
    sidebar->setSections(sections);
    const QString one = "item-" + sidebarUuidText(first.items[0].id),
                  worktreeItem = "item-" + sidebarUuidText(inWorktree.id);
    // This group is made just to ask for its id, which is why its item list is left empty.
    const QString worktree = SidebarWorktreeGroup{alpha.id, inWorktree.worktree, {}, {}}.id();
    const QString heading = "heading-project-" + sidebarUuidText(alpha.id);
    // Items outside a worktree come before the worktree groups of their project. Projects without
    // items still get a row.
    EXPECT_EQ(ids(), (QStringList{heading, sections[0].id(), one, worktree, worktreeItem, sections[1].id(),
                                  sections[2].id()}));
    // A new list section opens for the projects after the expanded one.
    EXPECT_EQ(sidebar->rows().row(rowOf(sections[1].id())).gapAbove, 8);
    EXPECT_EQ(sidebar->rows().row(rowOf(sections[2].id())).gapAbove, 0);

    sidebar->setCollapsed({alpha.id});
    EXPECT_EQ(ids(), (QStringList{heading, sections[0].id(), sections[1].id(), sections[2].id()}));
    // A search shows a collapsed project's rows and leaves it collapsed.
    sidebar->sidebarHeader().toggleSearch();
    sidebar->sidebarHeader().setQuery("one");
    // Projects without a match disappear during the search, and so does the worktree item; the
    // heading above the match stays.
    EXPECT_EQ(ids(), (QStringList{heading, sections[0].id(), one}));
    sidebar->sidebarHeader().toggleSearch();
    EXPECT_EQ(sidebar->collapsed(), QSet<QUuid>{alpha.id});
    // Closing the search drops its text too, which leaves the heading and three project rows, with
    // alpha still collapsed.
    EXPECT_EQ(ids().size(), 4);

    defaults->setValue("sidebarGrouping", "status");
    emit sidebar->sidebarHeader().arrangementChanged();
    // Grouping by status lists agents apart from their projects, so they show although alpha is
    // collapsed. The worktree row and the machine heading have no place here, and the projects
    // follow in a group of their own.
    EXPECT_EQ(ids(), (QStringList{"group-agents-working", one, "group-agents-idle", worktreeItem, "group-projects",
                                  sections[0].id(), sections[1].id(), sections[2].id()}));
    // A stored text that names no grouping reads as the project grouping.
    defaults->setValue("sidebarGrouping", "Status");
    emit sidebar->sidebarHeader().arrangementChanged();
    EXPECT_EQ(ids().front(), heading);
}

TEST_F(ProjectsSidebarTest, ClicksOnTaskAndWorktreeRowsSelectByTheirRules) {
    load();
    SidebarSection section(alpha, {});
    section.tasks = {sidebarTask("preparing", TaskState::preparing()),
                     sidebarTask("broken", TaskState::failed("no disk")), sidebarTask("ready", std::nullopt)};
    SidebarItem first = agentItem("first", AgentStatus::idle), second = agentItem("second", AgentStatus::idle);
    // Both terminals share one worktree that belongs to no task, so they form a group of their own
    // beside the three task rows.
    first.worktree = second.worktree = GitWorktree{"/wt/plain", "plain", {}, {}};
    section.items = {first, second};
    sidebar->setSections({section});
    show();
    // Rebuilds the id of a task's row from the task's own path, branch and name, so that the row
    // can be clicked.
    const auto groupOf = [&](const SidebarTask& task) {
        return SidebarWorktreeGroup{
            alpha.id, GitWorktree{task.task.path, task.task.branch, {}, task.task.name}, {}, task}
            .id();
    };

    // Selecting the project first makes it visible that clicks on the preparing and the failed
    // task leave the selection alone.
    sidebar->setSelectedID(alpha.id);
    click(groupOf(section.tasks[0]));
    EXPECT_EQ(sidebar->selectedID(), alpha.id);
    EXPECT_EQ(alerts.up(), nullptr);

    click(groupOf(section.tasks[1]));
    EXPECT_EQ(sidebar->selectedID(), alpha.id);
    ASSERT_NE(alerts.up(), nullptr);
    EXPECT_EQ(alerts.up()->title, "Couldn't Create \u201Cbroken\u201D");
    EXPECT_EQ(alerts.up()->message, "no disk");
    EXPECT_EQ(buttonTitles(*alerts.up()), QStringList({"Try Again", "Delete Task", "Cancel"}));
    alerts.answer(QStringLiteral("Cancel"));

    // A ready task selects itself, by the task's id and not by the id of a terminal in it.
    click(groupOf(section.tasks[2]));
    EXPECT_EQ(sidebar->selectedID(), section.tasks[2].task.id);

    // The header of a plain worktree selects its first terminal.
    std::optional<QUuid> edited;
    // Connected after the earlier clicks, so the value can only come from the click below.
    QObject::connect(sidebar.get(), &ProjectsSidebar::selectionEdited,
                     [&](const std::optional<QUuid>& id) { edited = id; });
    click(SidebarWorktreeGroup{alpha.id, first.worktree, {}, {}}.id());
    EXPECT_EQ(sidebar->selectedID(), first.id);
    EXPECT_EQ(edited, first.id);
}

TEST_F(ProjectsSidebarTest, ContextMenusFollowTheirRows) {
    load();
    SidebarSection section(alpha, {});
    section.tasks = {sidebarTask("fix", TaskState::preparing())};
    const Session one = addTerminal(section);
    sidebar->setSections({section});
    show();

    // "Change Icon…" is disabled as long as nobody has set pickIcon; once it is set below, the
    // same entry works and passes on the project's id.
    EXPECT_EQ(menuOf(row(alpha)), QStringList({"New Terminal", "Show in Files", "-", "Rename Project…",
                                               "(Change Icon…)", "-", "Close Project…", "Remove Project…"}));
    std::optional<QUuid> picked;
    sidebar->pickIcon = [&](const QUuid& project) { picked = project; };
    choose(row(alpha), "Change Icon…");
    EXPECT_EQ(picked, alpha.id);

    const QStringList terminal{"Rename Terminal…", "-", "New Terminal Here", "Show in Files",
                               "Move to Project",  "-", "Close Terminal"};
    EXPECT_EQ(menuOf(item(one)), terminal);
    facts.opensBeside = one.id;
    // The extra entry brings its own divider and goes on top; the rest of the menu is unchanged.
    EXPECT_EQ(menuOf(item(one)), QStringList({"Open to the Side", "-"}) + terminal);
    choose(item(one), "Open to the Side");
    EXPECT_EQ(facts.openedBeside, 1);

    const QString task =
        SidebarWorktreeGroup{alpha.id, GitWorktree{"/wt/fix", "tolva/fix", {}, "fix"}, {}, section.tasks[0]}.id();
    // While a task is being prepared, its menu offers nothing that can be chosen.
    EXPECT_EQ(menuOf(task), QStringList({"(Preparing…)"}));
}

TEST_F(ProjectsSidebarTest, CloseAndRenameRequestsAskOnlyWhenTheyMust) {
    load();
    SidebarSection first(alpha, {}), second(beta, {});
    const Session one = addTerminal(first), two = addTerminal(first), three = addTerminal(second),
                  four = addTerminal(second);
    sidebar->setSections({first, second});
    show();
    // Just the two terminals of beta count as busy, so closing those of alpha needs no question.
    facts.busy = {three.id, four.id};
    const auto closed = [&](const Session& session) { return !model->session(session.id); };

    // Idle terminals close at once, and the selection moves on to the next row that stays.
    sidebar->setSelectedID(one.id);
    model->requestClose({one.id, two.id}, false);
    EXPECT_EQ(alerts.up(), nullptr);
    // Closing finishes later, so the test waits for it. The expectation after the wait is what
    // reports a terminal that never closed.
    Testing::eventually([&] { return closed(one) && closed(two); });
    EXPECT_TRUE(closed(one) && closed(two));
    // Both terminals of alpha close together, so the selection must not stop at the second one; it
    // lands on beta's project row.
    EXPECT_EQ(sidebar->selectedID(), beta.id);

    model->requestClose({three.id}, false);
    ASSERT_NE(alerts.up(), nullptr);
    EXPECT_EQ(alerts.up()->title, "Close this terminal?");
    EXPECT_EQ(buttonTitles(*alerts.up()), QStringList({"Close", "Cancel"}));
    alerts.answer(QStringLiteral("Cancel"));
    EXPECT_FALSE(closed(three));
    // The menu entry leads to the same question as the request made through the model, and this
    // time the answer closes the terminal.
    choose(item(three), "Close Terminal");
    alerts.answer(QStringLiteral("Close"));
    Testing::eventually([&] { return closed(three); });
    EXPECT_TRUE(closed(three));

    // A confirmed request never asks.
    model->requestClose({four.id}, true);
    EXPECT_EQ(alerts.up(), nullptr);
    Testing::eventually([&] { return closed(four); });
    EXPECT_TRUE(closed(four));
}

TEST_F(ProjectsSidebarTest, RenamingTerminalsAndProjects) {
    load();
    SidebarSection section(alpha, {});
    const Session one = addTerminal(section);
    sidebar->setSections({section});
    facts.automatic = QStringLiteral("zsh");
    show();
    const auto rename = [&](const QString& text) {
        alerts.answer(QStringLiteral("Rename"), text);
        Testing::eventually([&] { return store->saves > 0; });
    };

    // The automatic title as it stands keeps the terminal following it.
    model->requestRename(one.id);
    // The alert starts with the automatic title, because the terminal has no name of its own yet.
    ASSERT_NE(alerts.up(), nullptr);
    EXPECT_EQ(alerts.up()->fieldText, "zsh");
    EXPECT_EQ(alerts.up()->fieldPlaceholder, "Name");
    // Blanks at the ends are dropped, so " zsh " equals the automatic title "zsh" and no name is
    // stored. Storing it would freeze the title when the program in the terminal changes.
    rename(" zsh ");
    EXPECT_EQ(model->session(one.id)->name, std::nullopt);
    choose(item(one), "Rename Terminal…");
    rename("  build \n");
    // Waits for the name itself, since the model takes it over some time after the alert is
    // answered.
    Testing::eventually([&] { return model->session(one.id)->name.has_value(); });
    EXPECT_EQ(model->session(one.id)->name, "build");

    choose(row(alpha), "Rename Project…");
    EXPECT_EQ(alerts.up()->title, "Rename Project");
    EXPECT_EQ(alerts.up()->fieldText, "alpha");
    rename("Alpha One");
    Testing::eventually([&] { return model->project(alpha.id)->name == "Alpha One"; });
    EXPECT_EQ(model->project(alpha.id)->name, "Alpha One");
}

TEST_F(ProjectsSidebarTest, ClosingAndRemovingProjectsAndModelErrors) {
    load();
    SidebarSection first(alpha, {}), second(beta, {}), third(gamma, {});
    const Session one = addTerminal(first), two = addTerminal(second);
    addTerminal(third);
    sidebar->setSections({first, second, third});
    show();
    // Only beta's terminal is busy. Closing alpha asks all the same, so the question about a
    // project does not depend on running programs.
    facts.busy = {two.id};

    sidebar->setSelectedID(one.id);
    choose(row(alpha), "Close Project…");
    ASSERT_NE(alerts.up(), nullptr);
    EXPECT_EQ(alerts.up()->title, "Close \u201Calpha\u201D for now?");
    EXPECT_EQ(alerts.up()->message,
              "Its terminals will be closed and the project leaves the sidebar. Open it again anytime with Ctrl+N.");
    alerts.answer(QStringLiteral("Close Project"));
    // A closed project stays in the model with a closing time while its terminals are gone.
    // Removing beta below deletes the project's entry altogether.
    Testing::eventually([&] { return model->project(alpha.id)->closedAt.has_value(); });
    EXPECT_TRUE(model->project(alpha.id)->closedAt);
    EXPECT_FALSE(model->session(one.id));
    EXPECT_EQ(sidebar->selectedID(), beta.id);
    // The sidebar shows the sections it was given, so the test takes the closed project out, as
    // the window would.
    sidebar->setSections({second, third});

    choose(row(beta), "Remove Project…");
    EXPECT_EQ(alerts.up()->title, "Remove \u201Cbeta\u201D from Tolva?");
    EXPECT_EQ(
        alerts.up()->message,
        "Its terminals will be closed, and the programs running in them will end. The folder on disk is not touched.");
    EXPECT_EQ(buttonTitles(*alerts.up()), QStringList({"Remove", "Cancel"}));
    alerts.answer(QStringLiteral("Remove"));
    Testing::eventually([&] { return !model->project(beta.id); });
    EXPECT_FALSE(model->project(beta.id));
    EXPECT_EQ(sidebar->selectedID(), gamma.id);

    model->setError(ProjectsError::saveFailed());
    ASSERT_NE(alerts.up(), nullptr);
    EXPECT_EQ(alerts.up()->title, "Unable to Save Your Project List");
    EXPECT_EQ(buttonTitles(*alerts.up()), QStringList({"OK"}));
    alerts.answer(QStringLiteral("OK"));
    // Dismissing the alert also clears the error in the model.
    EXPECT_EQ(model->error(), std::nullopt);
}

TEST_F(ProjectsSidebarTest, OpeningTheSearchMakesRoomForItsFieldUnderTheRows) {
    load();
    sidebar->setSections({SidebarSection(alpha, {agentItem("build", AgentStatus::working)})});
    sidebar->resize(260, 900);
    show();
    SidebarHeader& header = sidebar->sidebarHeader();
    // The field is opened, closed and opened again, so the second opening shows that closing left
    // no wrong sizes behind.
    for (const bool searching : {true, false, true}) {
        SCOPED_TRACE(searching);
        // In the closing turn the search is open already, so this request changes nothing and
        // Escape does the closing.
        model->requestSearch();
        if (!searching) QTest::keyClick(&header.searchField(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(header.isSearching(), searching);
        EXPECT_EQ(crowding(header), "");
        EXPECT_EQ(header.height(), header.sizeHint().height());
        // QRect::bottom() is the last line inside the rectangle, so rows placed right under the
        // header start one pixel further down and pass.
        EXPECT_GE(sidebar->viewport()->y(), header.geometry().bottom());
    }
    snapWidget(*sidebar, "sidebar-search-open");
}

TEST_F(ProjectsSidebarTest, SearchRequestEscapeAndReturn) {
    load();
    const SidebarSection section(alpha,
                                 {agentItem("build", AgentStatus::working), agentItem("deploy", AgentStatus::idle)});
    sidebar->setSections({section});
    show();
    SidebarHeader& header = sidebar->sidebarHeader();
    model->requestSearch();
    EXPECT_TRUE(header.isSearching());
    EXPECT_TRUE(header.searchField().hasFocus());
    // "deplo" is part of "deploy" and not of "build", which leaves one match for Return to choose.
    QTest::keyClicks(&header.searchField(), "deplo");
    EXPECT_EQ(header.query(), "deplo");
    EXPECT_TRUE(header.searchField().clearButton().isVisibleTo(&header));
    // A second request only gives the field the focus back.
    header.searchField().clearFocus();
    model->requestSearch();
    EXPECT_TRUE(header.searchField().hasFocus());
    EXPECT_EQ(header.query(), "deplo");

    QTest::keyClick(&header.searchField(), Qt::Key_Return);
    EXPECT_EQ(sidebar->selectedID(), section.items[1].id);
    // No title contains this text, so the list is empty and the overlay appears. Return then has
    // nothing to choose and keeps the earlier selection.
    QTest::keyClicks(&header.searchField(), "zzz");
    ASSERT_NE(sidebar->overlay(), nullptr);
    QTest::keyClick(&header.searchField(), Qt::Key_Return);
    EXPECT_EQ(sidebar->selectedID(), section.items[1].id);

    // Escape clears the text along with closing the field; with the rows back, the overlay has to
    // go.
    QTest::keyClick(&header.searchField(), Qt::Key_Escape);
    EXPECT_FALSE(header.isSearching());
    EXPECT_EQ(header.query(), "");
    EXPECT_EQ(sidebar->overlay(), nullptr);
}

TEST_F(ProjectsSidebarTest, SheetsFollowTheModel) {
    load();
    show();
    // Finds a header button by its tooltip and gives null when there is none, so a test should
    // check the result before using it.
    const auto button = [&](const QString& tooltip) {
        for (auto* found : sidebar->sidebarHeader().findChildren<QAbstractButton*>())
            if (found->toolTip() == tooltip) return found;
        return static_cast<QAbstractButton*>(nullptr);
    };
    ASSERT_TRUE(button("New…"));
    button("New…")->click();
    EXPECT_EQ(model->presentedSheet(), ProjectsSheet::launcher());
    ASSERT_TRUE(qobject_cast<LauncherView*>(sidebar->sheet()));
    // Rejecting the sheet has to reach the model as well. Were the request left standing there,
    // the model and the sidebar would disagree about the open sheet.
    sidebar->sheet()->reject();
    QApplication::processEvents();
    EXPECT_EQ(model->presentedSheet(), std::nullopt);
    EXPECT_EQ(sidebar->sheet(), nullptr);

    model->setPresentedSheet(ProjectsSheet::newTask(alpha.id));
    EXPECT_TRUE(qobject_cast<NewTaskView*>(sidebar->sheet()));
    // The model taking its request back closes the sheet.
    model->setPresentedSheet(std::nullopt);
    EXPECT_EQ(sidebar->sheet(), nullptr);

    // The Mobile button opens the settings on the phone pane.
    int opened = 0;
    sidebar->sidebarHeader().openSettings = [&] { ++opened; };
    button("Mobile")->click();
    EXPECT_EQ(opened, 1);
    // The pane is passed on through the settings, under the header's own key, and not as an
    // argument of openSettings.
    EXPECT_EQ(defaults->value(SidebarHeader::settingsPaneKey()).toString(), "phone");
}

TEST_F(ProjectsSidebarTest, TheEmptyTextWaitsForTheLoad) {
    // Without sections the list is empty from the start, yet nothing is said before the load:
    // until then it is not known whether there are projects.
    EXPECT_EQ(sidebar->overlay(), nullptr);
    load();
    // The model now holds three projects, but no sections were set, so the sidebar counts as
    // empty.
    ASSERT_NE(sidebar->overlay(), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(sidebar->overlay())->text(), "Projects and their agents appear here.");
    sidebar->setSections({SidebarSection(alpha, {})});
    EXPECT_EQ(sidebar->overlay(), nullptr);
}

// Sends a drop of the data at the point to the list; whether it was taken.
bool drop(ProjectsSidebar& sidebar, QMimeData& data, const QPoint& at) {
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(sidebar.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(sidebar.viewport(), &move);
    QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(sidebar.viewport(), &dropped);
    return dropped.isAccepted();
}

TEST_F(ProjectsSidebarTest, DroppedFoldersOpenAndFilesAreRefused) {
    load();
    sidebar->setSections({SidebarSection(alpha, {})});
    show();
    const QString dropped = folder.filePath("dropped"), file = folder.filePath("notes.txt");
    ASSERT_TRUE(QDir().mkpath(dropped));
    // The file has to exist, so that the refusal is about its being a file and not about a missing
    // path.
    QFile(file).open(QIODevice::WriteOnly);
    QMimeData onlyFile;
    onlyFile.setUrls({QUrl::fromLocalFile(file)});
    EXPECT_FALSE(drop(*sidebar, onlyFile, rectOf(SidebarSection(alpha, {}).id()).center()));
    QMimeData both;
    both.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(dropped)});
    // One folder among the addresses is enough for the drop to be taken; the file beside it is
    // passed over. The three projects become four, with the new one at the end.
    EXPECT_TRUE(drop(*sidebar, both, rectOf(SidebarSection(alpha, {}).id()).center()));
    QTRY_COMPARE(model->projects().size(), 4);
    EXPECT_EQ(model->projects().back().path, dropped);
}

TEST_F(ProjectsSidebarTest, AProjectDroppedOnARowLandsAboveOrBelowIt) {
    load();
    const QList<SidebarSection> sections{SidebarSection(alpha, {}), SidebarSection(beta, {}),
                                         SidebarSection(gamma, {})};
    sidebar->setSections(sections);
    show();
    // Reads the order from the model. The sections are not set again after a drop, so the rows on
    // screen stay alpha, beta, gamma and the targets below refer to those places.
    const auto order = [&] {
        QStringList names;
        for (const Project& listed : model->projects()) names.append(listed.name);
        return names;
    };
    // The share is the height within the target row at which the drop lands, 0 being its top edge.
    // In a row 40 pixels high, 0.25 means 10 pixels down.
    const auto dropAt = [&](const QUuid& dragged, const SidebarSection& target, qreal share) {
        std::unique_ptr<QMimeData> data(ProjectsSidebar::projectMimeData(dragged));
        const QRect rect = rectOf(target.id());
        const bool taken = drop(*sidebar, *data, QPoint(rect.center().x(), rect.top() + int(rect.height() * share)));
        QApplication::processEvents();
        return taken;
    };
    // Exactly half counts as the lower half.
    EXPECT_TRUE(dropAt(alpha.id, sections[1], 0.5));
    QTRY_COMPARE(order(), (QStringList{"beta", "alpha", "gamma"}));
    // In the upper half gamma goes above beta, so beta, alpha, gamma becomes gamma, beta, alpha.
    // The next drop, low on alpha's row, puts beta behind alpha.
    EXPECT_TRUE(dropAt(gamma.id, sections[1], 0.25));
    QTRY_COMPARE(order(), (QStringList{"gamma", "beta", "alpha"}));
    EXPECT_TRUE(dropAt(beta.id, sections[0], 0.9));
    QTRY_COMPARE(order(), (QStringList{"gamma", "alpha", "beta"}));

    // Other programs' payloads change nothing.
    for (const QByteArray& bytes : {QByteArray("not json"), QByteArray(R"({"id": 7})"), QByteArray(R"([1,2])"),
                                    QByteArray(R"({"id": "not-a-uuid"})"), QByteArray()}) {
        std::unique_ptr<QMimeData> data(ProjectsSidebar::projectMimeData(alpha.id));
        // Replaces the contents but keeps the sidebar's own format name, so the data gets as far
        // as being read. The cases are text that is no JSON, an id that is a number, a list in
        // place of an object, an id that is no UUID, and nothing at all.
        data->setData(data->formats().front(), bytes);
        drop(*sidebar, *data, rectOf(sections[2].id()).center());
        QApplication::processEvents();
        EXPECT_EQ(order(), (QStringList{"gamma", "alpha", "beta"})) << bytes.toStdString();
    }
    QMimeData text;
    text.setText("alpha");
    // Plain text lacks the project format and holds no folder, so it is refused even though it
    // spells a project's name.
    EXPECT_FALSE(drop(*sidebar, text, rectOf(sections[2].id()).center()));
}

// Every kind of row, in a themed window, as the screenshots show them.
class SidebarPictures : public ProjectsSidebarTest, public ::testing::WithParamInterface<const char*> {
protected:
    struct Sample {
        QList<SidebarSection> sections;
        std::map<AgentStatus, QUuid> byStatus;  // a row showing each status
    };

    // Ids are new on each call, so a test must take its sections and the ids in byStatus from one
    // and the same sample.
    Sample sample() const {
        Sample made;
        // Returns a reference into the list, which the next append may move. Finish one item
        // before adding another.
        const auto add = [&](QList<SidebarItem>& items, const QString& title, AgentStatus status,
                             std::optional<AgentKind> agent = AgentKind::claude) -> SidebarItem& {
            items.append(agentItem(title, status, agent));
            return items.back();
        };
        QList<SidebarItem> items;
        made.byStatus[AgentStatus::working] = add(items, "Refactor the parser", AgentStatus::working).id;
        add(items, "Review the change", AgentStatus::needsInput, AgentKind::codex).subtitle =
            "Needs permission to run make";
        made.byStatus[AgentStatus::needsInput] = items.back().id;
        SidebarItem& unread = add(items, "Write the tests", AgentStatus::done, AgentKind::gemini);
        unread.isUnread = true;
        made.byStatus[AgentStatus::done] = unread.id;
        // This result has been read already, so byStatus keeps the unread one above for that
        // status.
        add(items, "Seen result", AgentStatus::done).subtitle = "src/ui/";
        made.byStatus[AgentStatus::failed] = add(items, "Broken build", AgentStatus::failed, AgentKind::amp).id;
        SidebarItem& sleeping = add(items, "Resumes when opened", AgentStatus::idle);
        sleeping.isSleeping = true;
        sleeping.subtitle = "yesterday";
        add(items, "zsh", AgentStatus::working, std::nullopt).subtitle = "~/work/tolva";
        SidebarItem& parent = add(items, "Explore the codebase", AgentStatus::working, AgentKind::cursor);
        parent.subagents = {{"a", "Explore", "", AgentStatus::working},
                            {"b", "Plan", "", AgentStatus::done},
                            {"c", "Test", "", AgentStatus::failed}};
        SidebarSection tolva(project("tolva", "/work/tolva"), items, MachineHeading{{}, "This Computer", {}, false});
        SidebarItem first = agentItem("Fix the login", AgentStatus::working),
                    second = agentItem("Check it", AgentStatus::idle);
        tolva.tasks = {sidebarTask("login", std::nullopt, DiffStat{12, 3}),
                       sidebarTask("setup", TaskState::preparing()),
                       sidebarTask("cache", TaskState::failed("fatal: no space left on device"))};
        // Sharing path and branch with the first task puts both agents under that task's row.
        first.worktree = second.worktree = GitWorktree{tolva.tasks[0].task.path, tolva.tasks[0].task.branch, {}, {}};
        tolva.items.append({first, second});
        made.sections.append(tolva);

        SidebarSection collapsed(
            project("backend", "/work/backend"),
            {agentItem("a", AgentStatus::working), agentItem("b", AgentStatus::needsInput, AgentKind::codex),
             agentItem("c", AgentStatus::idle, AgentKind::gemini), agentItem("d", AgentStatus::failed),
             agentItem("e", AgentStatus::idle), agentItem("f", AgentStatus::idle)});
        collapsed.git = SidebarGitStatus{2, 1};
        made.sections.append(collapsed);
        SidebarSection remote(
            project("server-app", "/srv/app"), {},
            MachineHeading{QUuid::createUuid(), "build-box",
                           RemoteConnectionState{RemoteConnectionState::Case::failed, "Connection refused"}, false});
        // The project has to name the same machine as its heading, whose id was made up just
        // above.
        remote.project.machine = remote.heading->machine;
        remote.git = SidebarGitStatus{3, 0};
        made.sections.append(remote);
        return made;
    }
};

TEST_P(SidebarPictures, EveryRowInTheTheme) {
    load();
    const QString themeName = GetParam();
    // The style is shared by the whole process, so it is set for this theme before painting and
    // before the expected colours are asked for.
    InterfaceStyle::shared().update(themeName);
    QWidget window;
    const std::optional<WindowTheme> theme = applyBuiltInTheme(window, themeName);
    ASSERT_TRUE(theme);
    ViewEnvironment::setInk(window, theme->foreground, InkSurface::chrome, theme->isDark);
    // The sidebar becomes a child of the window for the picture, although the fixture still owns
    // it; see the end of the test.
    sidebar->setParent(&window);
    window.resize(320, 860);
    sidebar->setGeometry(window.rect());
    const Sample shown = sample();
    sidebar->setSections(shown.sections);
    sidebar->setCollapsed({shown.sections[1].project.id});
    // The fourth item, "Seen result", is not in byStatus, so the selection's background lies under
    // none of the rows whose colour is compared.
    sidebar->setSelectedID(shown.sections[0].items[3].id);
    window.show();
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    const QString named = qEnvironmentVariable("TOLVA_GALLERY_DIR");
    // Used when no gallery folder is named; the pictures are then deleted with it at the end of
    // the test.
    QTemporaryDir temporary;
    const QString path = QDir(named.isEmpty() ? temporary.path() : named).filePath("sidebar " + themeName + ".png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    // The collapsed project's row supplies the picture shown while dragging, which is painted with
    // the same clock and settings as the list.
    const auto* dragged = std::get_if<SidebarProjectRow>(&sidebar->rows().row(rowOf(shown.sections[1].id())).content);
    ASSERT_TRUE(dragged);
    const QPixmap preview = dragged->dragPreview(SidebarPaint::of(*sidebar->viewport(), clock, desktop));
    EXPECT_TRUE(preview.save(QFileInfo(path).dir().filePath("drag " + themeName + ".png")));

    // The status column's centre is the status colour itself.
    for (const auto& [status, id] : shown.byStatus) {
        if (status == AgentStatus::working) continue;  // an arc, hollow in the middle
        // Moves the rectangle from the viewport to the window, because the picture was taken of
        // the whole window.
        const QRect row =
            rectOf("item-" + sidebarUuidText(id)).translated(sidebar->viewport()->mapTo(&window, QPoint()));
        // The row's leading edge is inset by the selection's padding.
        const QPoint centre(row.left() + 10 + 8, row.center().y());
        const QColor expected = AgentPresentation::color(status, InterfaceStyle::shared());
        // The picture is in device pixels: at a ratio of 2, the point (18, 40) is read at pixel
        // (36, 80).
        const QColor pixel = image.pixelColor(centre * image.devicePixelRatio());
        // Adds up the differences of the three channels and allows 12 in all, for example 4 in
        // each, so slight blending passes while another status colour should not.
        EXPECT_LE(std::abs(pixel.red() - expected.red()) + std::abs(pixel.green() - expected.green()) +
                      std::abs(pixel.blue() - expected.blue()),
                  12)
            << AgentPresentation::label(status).toStdString() << " " << pixel.name().toStdString() << " "
            << expected.name().toStdString();
    }
    // Taken out of the window again before the window is destroyed. A widget deletes its children,
    // and the fixture would then delete the sidebar a second time.
    sidebar->setParent(nullptr);
}

// Runs the test once in a dark and once in a light theme; the name also becomes part of the
// picture's file name.
INSTANTIATE_TEST_SUITE_P(Themes, SidebarPictures, ::testing::Values("Default Dark", "Gruvbox Light"));

}  // namespace
