/*
 * Pins the texts and buttons of the sidebar's alerts, the name a rename stores, and the row that
 * is selected after terminals, tasks or projects go away. The first two are plain value tables
 * that need no model. The reselection tests run on a fixture that builds projects, tasks and
 * sessions, loads them into a model and hands hand-made sections to reselectedID. Fixture objects
 * are addressed by short names, which are mapped to ids on the way in and back to names on the way
 * out.
 */
#include "Projects/tests/ProjectsTesting.h"

#include "Projects/Sidebar/SidebarConfirmations.h"

namespace {

using Role = SidebarAlert::Button::Role;

// Expected alerts are written out in order as title, message, buttons and an optional field label.
// Only the two rename alerts have a label, "Name"; the others expect nullopt. Alerts that merely
// report something carry a single OK button and no Cancel. A failed task's error text must arrive
// untouched, with its double space and trailing newline, and a task that has not failed gives an
// empty message.
TEST(SidebarAlert, TextsAndButtons) {
    ProjectTask task;
    task.name = "fix";
    task.branch = "tolva/fix";
    // Shared by the rows that offer a way out, where it comes last.
    const SidebarAlert::Button cancel{"Cancel", Role::cancel};
    const struct {
        SidebarAlert alert;
        SidebarAlert expected;
    } cases[] = {
        {SidebarAlert::renameTerminal(),
         {"Rename Terminal",
          "Leave empty to use the name from the agent or terminal.",
          {{"Rename", Role::plain}, cancel},
          "Name"}},
        {SidebarAlert::renameProject(),
         {"Rename Project", "Leave empty to use the folder name.", {{"Rename", Role::plain}, cancel}, "Name"}},
        {SidebarAlert::closeTerminals(1),
         {"Close this terminal?",
          "A program is still running. Closing the terminal ends it.",
          {{"Close", Role::destructive}, cancel},
          std::nullopt}},
        {SidebarAlert::closeTerminals(5),
         {"Close these terminals?",
          "A program is still running. Closing the terminal ends it.",
          {{"Close", Role::destructive}, cancel},
          std::nullopt}},
        {SidebarAlert::closeProject("app", false),
         {"Close \u201Capp\u201D for now?",
          "Its terminals will be closed and the project leaves the sidebar. Open it again anytime with Ctrl+N.",
          {{"Close Project", Role::destructive}, cancel},
          std::nullopt}},
        {SidebarAlert::closeProject("app", true),
         {"Close \u201Capp\u201D for now?",
          "Programs are still running in its terminals and will end. The project leaves the sidebar; open it again "
          "anytime with Ctrl+N.",
          {{"Close Project", Role::destructive}, cancel},
          std::nullopt}},
        {SidebarAlert::removeProject("app", false, false),
         {"Remove \u201Capp\u201D from Tolva?",
          "The folder on disk is not touched.",
          {{"Remove", Role::destructive}, cancel},
          std::nullopt}},
        {SidebarAlert::removeProject("app", true, false),
         {"Remove \u201Capp\u201D from Tolva?",
          "Its terminals will be closed. The folder on disk is not touched.",
          {{"Remove", Role::destructive}, cancel},
          std::nullopt}},
        {SidebarAlert::removeProject("app", true, true),
         {"Remove \u201Capp\u201D from Tolva?",
          "Its terminals will be closed, and the programs running in them will end. The folder on disk is not touched.",
          {{"Remove", Role::destructive}, cancel},
          std::nullopt}},
        {SidebarAlert::error(ProjectsError::taskDeletionFailed("worktree is locked")),
         {"Couldn't Delete the Task", "worktree is locked", {{"OK", Role::plain}}, std::nullopt}},
        {SidebarAlert::error(ProjectsError::saveFailed()),
         {"Unable to Save Your Project List",
          "Check that the data folder is writable.",
          {{"OK", Role::plain}},
          std::nullopt}},
        {SidebarAlert::deleteTask({task, true, true}),
         {"Delete \u201Cfix\u201D?",
          TaskDeletionRequest{task, true, true}.message(),
          {{"Delete Task", Role::destructive}, cancel},
          std::nullopt}},
        {SidebarAlert::failedTask(SidebarTask(task, TaskState::failed("fatal: 'fix' is  taken\n"), std::nullopt)),
         {"Couldn't Create \u201Cfix\u201D",
          "fatal: 'fix' is  taken\n",
          {{"Try Again", Role::plain}, {"Delete Task", Role::destructive}, cancel},
          std::nullopt}},
        {SidebarAlert::failedTask(SidebarTask(task, TaskState::preparing(), std::nullopt)),
         {"Couldn't Create \u201Cfix\u201D",
          "",
          {{"Try Again", Role::plain}, {"Delete Task", Role::destructive}, cancel},
          std::nullopt}},
        {SidebarAlert::keptBranch("tolva/fix"),
         {"Kept the Branch \u201Ctolva/fix\u201D",
          "The worktree was deleted, but the branch has commits that aren't merged yet, so it's still in the "
          "repository.",
          {{"OK", Role::plain}},
          std::nullopt}},
    };
    for (const auto& c : cases) {
        // Title and message are compared on their own first so that a failure names the differing
        // text; the whole comparison below then covers buttons and field label as well.
        EXPECT_EQ(c.alert.title, c.expected.title);
        EXPECT_EQ(c.alert.message, c.expected.message) << c.expected.title.toStdString();
        EXPECT_EQ(c.alert, c.expected) << c.expected.title.toStdString();
    }
}

// The third argument is the automatic title, here "build". No value means nothing is to be stored,
// while an empty string means the stored name is to be cleared. "  build \n" without a stored name
// trims to the automatic title and gives no value; with a stored name the same word is returned as
// "build", because it replaces something.
TEST(SidebarAlert, RenamedTerminalName) {
    const struct {
        QString draft;
        bool hasStoredName;
        std::optional<QString> name;
    } cases[] = {
        {"  build \n", false, std::nullopt},  // the automatic title: keep following it
        {"build", true, "build"},
        {"server\n", false, "server"},
        {" \t ", false, ""},  // the model stores an empty name as none
        {"", true, ""},
    };
    // The automatic title is the same for every row, so just the draft and the stored-name flag
    // decide the outcome.
    for (const auto& c : cases)
        EXPECT_EQ(renamedTerminalName(c.draft, c.hasStoredName, "build"), c.name) << c.draft.toStdString();
}

// Terminals: loose; app: task fix (inFix), main checkout a1, a2; tasksOnly: task side (inSide); notes: n1.
class ReselectTest : public TemporaryHome {
protected:
    // The order matters: tasks take their project's id from the projects hash, sessions take ids
    // from projects and tasks, and the model is built from copies of all three. An object added
    // after the model is created would not be in its library.
    void SetUp() override {
        TemporaryHome::SetUp();
        // The short name is both hash key and project name, and also the folder under the
        // temporary home.
        for (const char* name : {"app", "tasksOnly", "notes"}) projects.insert(name, makeProject(name, path(name)));
        // Looking up a misspelled project with operator[] would insert a default project instead
        // of failing, so names here must match the keys above.
        fix = task("fix", "app");
        side = task("side", "tasksOnly");
        session("loose", Project::terminalID());
        session("a1", projects["app"].id);
        session("a2", projects["app"].id);
        session("inFix", projects["app"].id, fix.id);
        session("inSide", projects["tasksOnly"].id, side.id);
        session("n1", projects["notes"].id);
        model = std::make_unique<ProjectsModel>(
            std::make_shared<CountingStore>(ProjectLibrary{projects.values(), sessions.values(), {fix, side}}),
            std::make_shared<FixedResolver>(Project::Kind::git), QUrl::fromLocalFile(home()));
        // Loading has to finish before a test reads the model.
        waitFor(model->load());
        // Maps ids to readable names for projects, tasks, sessions and the Terminals project.
        // Names must be unique across these kinds, since id() searches by name.
        ids = {{Project::terminalID(), "Terminals"}, {fix.id, "fix"}, {side.id, "side"}};
        for (auto [name, project] : projects.asKeyValueRange()) ids.insert(project.id, name);
        for (auto [name, made] : sessions.asKeyValueRange()) ids.insert(made.id, name);
    }
    ProjectTask task(const QString& name, const QString& project) {
        ProjectTask made = makeTask(projects[project].id, path("worktrees/" + name));
        made.name = name;
        return made;
    }
    // Without a task the session sits directly under its project; with one it carries the
    // project's id as well as the task's.
    void session(const QString& name, const QUuid& project, std::optional<QUuid> inTask = std::nullopt) {
        sessions.insert(name, makeSession(project, home(), inTask));
    }
    // Rows contain just an id, which is enough to identify them. Sessions inside a task are listed
    // among the items too, as "inFix" is for app, and the tasks are attached separately.
    SidebarSection section(const Project& project, const QStringList& items, const QList<ProjectTask>& tasks = {}) {
        QList<SidebarItem> rows;
        for (const QString& name : items) {
            SidebarItem item;
            item.id = sessions[name].id;
            rows.append(item);
        }
        SidebarSection made(project, rows);
        // The task gets no state, unlike the preparing and failed tasks in the alert table.
        for (const ProjectTask& each : tasks) made.tasks.append(SidebarTask(each, std::nullopt, std::nullopt));
        return made;
    }
    // Reverse lookup through the values. An unknown name gives a null id, not an error.
    QUuid id(const QString& name) const { return ids.key(name); }

    QHash<QString, Project> projects;
    QHash<QString, Session> sessions;
    ProjectTask fix, side;
    QHash<QUuid, QString> ids;
    std::unique_ptr<ProjectsModel> model;
};

// The selection stays put if its project keeps a terminal or the selected row is not affected.
// Otherwise the search goes forward first, then backward: closing app from "a1" lands on "notes",
// but with nothing after app "a2" falls back to "loose". Project rows whose terminals are all in
// tasks are passed over, so closing "loose" before tasksOnly selects the task row "side".
TEST_F(ReselectTest, MovesOffRowsThatGo) {
    const SidebarSection terminals = section(model->terminalProject(), {"loose"});
    const SidebarSection app = section(projects["app"], {"inFix", "a1", "a2"}, {fix});
    const SidebarSection tasksOnly = section(projects["tasksOnly"], {"inSide"}, {side});
    const SidebarSection notes = section(projects["notes"], {"n1"});
    // Closing a project ends its task's terminal as well, so "inFix" belongs to the list.
    const QStringList closingApp{"a1", "a2", "inFix"};
    const struct {
        const char* what;
        QList<SidebarSection> sections;
        // A selection inside a collapsed project has no visible row to start from, so the search
        // begins at the top and finds "Terminals".
        QStringList collapsed;
        QString selected;  // empty: nothing
        QStringList closing;
        // Names the project or task that disappears; empty when just terminals close.
        QString removing;
        QString expected;
    } cases[] = {
        {"no selection", {terminals, app, notes}, {}, "", closingApp, "app", ""},
        {"the project keeps a terminal", {terminals, app, notes}, {}, "a1", {"a1"}, "", "a1"},
        {"another terminal of the project closes", {terminals, app, notes}, {}, "a1", {"a2"}, "", "a1"},
        {"a document row stays", {terminals, app, notes}, {}, "doc", {"a1"}, "", "doc"},
        {"closing the project: forward", {terminals, app, notes}, {}, "a1", closingApp, "app", "notes"},
        {"closing the project: from its own row", {terminals, app, notes}, {}, "app", closingApp, "app", "notes"},
        {"closing the project: backward", {terminals, app}, {}, "a2", closingApp, "app", "loose"},
        {"nothing left", {app}, {}, "a1", closingApp, "app", ""},
        {"the selection hidden in a collapsed project starts at the top",
         {terminals, app, notes},
         {"app"},
         "a1",
         closingApp,
         "app",
         "Terminals"},
        {"deleting a task", {terminals, app, notes}, {}, "inFix", {"inFix"}, "fix", "a1"},
        {"a project with terminals only in tasks is skipped",
         {terminals, notes, tasksOnly},
         {},
         "inSide",
         {"inSide"},
         "side",
         "n1"},
        {"past a project row with terminals only in tasks", {terminals, tasksOnly}, {}, "loose", {"loose"}, "", "side"},
    };
    // Registered by name but put in no section and no model, which is how a row that is not a
    // terminal looks to the code under test.
    ids.insert(QUuid::createUuid(), "doc");
    for (const auto& c : cases) {
        QSet<QUuid> collapsed, closing;
        for (const QString& name : c.collapsed) collapsed.insert(id(name));
        for (const QString& name : c.closing) closing.insert(id(name));
        // An empty name must become nullopt. Passing it to id() would give an optional that holds
        // a null id, which is a selection and not the absence of one.
        const std::optional<QUuid> selection = c.selected.isEmpty() ? std::nullopt : std::optional(id(c.selected));
        const std::optional<QUuid> removing = c.removing.isEmpty() ? std::nullopt : std::optional(id(c.removing));
        const std::optional<QUuid> result = reselectedID(*model, c.sections, collapsed, selection, closing, removing);
        // The result is turned back into a name so that a failure is readable. No result prints as
        // empty, and an id the fixture never registered prints as "?".
        EXPECT_EQ(result ? ids.value(*result, "?") : QString(), c.expected) << c.what;
    }
}

}  // namespace
