/*
 * Checks the sidebar's context menus by rendering each one as lines of text and comparing those
 * with the expected lines. The fixture prepares projects, a task and a table from ids to names; a
 * test adds the sessions it needs and calls load() before it asks for a menu that takes the model.
 * describe() then turns entries, submenus and commands into strings in which random ids and the
 * temporary home no longer appear. Menus for tasks, machine headings and guest projects are built
 * from values alone, so their tests skip load().
 */
#include "Projects/tests/ProjectsTesting.h"

#include "Projects/Sidebar/SidebarConfirmations.h"
#include "Projects/Sidebar/SidebarMenus.h"

namespace {

// A loaded model with a git project, a folder project, a remote project and a task, on a
// real temporary home.
class SidebarMenusTest : public TemporaryHome {
protected:
    // Leaves the model unset, because the library differs between tests. A test that dereferences
    // the model must call load() first.
    void SetUp() override {
        TemporaryHome::SetUp();
        app = makeProject("app", path("app"));
        notes = makeProject("notes", path("notes"), Project::Kind::folder);
        // The one project tied to a machine; its path still lies under the temporary home, so
        // describe() shortens it like a local one.
        srv = makeProject("srv", path("srv"), Project::Kind::folder, machine);
        task = makeTask(app.id, path("worktrees/fix"));
        task.name = "fix";
        // An id missing from this table is printed as "?", so a new fixture object has to be
        // entered here or through session().
        names = {{app.id, "app"},
                 {notes.id, "notes"},
                 {srv.id, "srv"},
                 {task.id, "fix"},
                 {Project::terminalID(), "Terminals"},
                 {machine, "machine"}};
    }

    // Registers the name for describe(), but the session reaches the model only if the test also
    // lists it in the library passed to load().
    Session session(const QString& name, const QUuid& project, std::optional<QUuid> inTask = std::nullopt) {
        const Session made = makeSession(project, path(name), inTask);
        names.insert(made.id, name);
        return made;
    }
    // Replaces any earlier model, so a test may call it repeatedly with different libraries.
    void load(ProjectLibrary library) {
        model = std::make_unique<ProjectsModel>(std::make_shared<CountingStore>(std::move(library)),
                                                std::make_shared<FixedResolver>(Project::Kind::git),
                                                QUrl::fromLocalFile(home()));
        // Set before loading, so that the model has its worktree support in place when it reads
        // the tasks.
        model->worktreeTasks.emplace(std::make_shared<LocalWorkspaceHost>(), path("worktrees"));
        waitFor(model->load());
    }

    // One line per entry: "-" for a divider, "(title)" disabled, "title: what it does".
    QStringList describe(const SidebarMenu& menu) const {
        // Indexed by the numeric value of the command's kind, so the order must follow that enum
        // exactly. A kind added or moved there needs the same change here, or the lines show a
        // wrong name or read past the end.
        static const char* const kinds[] = {"newTerminal",     "addSession",     "presentSheet",   "reveal",
                                            "renameProject",   "changeIcon",     "closeProject",   "removeProject",
                                            "closeSessions",   "renameSession",  "moveSession",    "openToTheSide",
                                            "retryTask",       "deleteTask",     "connect",        "disconnect",
                                            "machineSettings", "reconnectGuest", "newGuestSession"};
        // A null id gives an empty string, which is then left out of the line; an unknown id that
        // is not null shows up as "?".
        const auto name = [this](const QUuid& id) { return names.value(id, id.isNull() ? QString() : "?"); };
        QStringList lines;
        for (const SidebarMenuEntry& entry : menu) {
            // The order of these checks matters: a submenu is looked for before a missing command,
            // since a parent without a command of its own would otherwise print as disabled.
            if (entry.isDivider()) {
                lines << "-";
            } else if (!entry.submenu.isEmpty()) {
                lines << entry.title + " > " + describe(entry.submenu).join(" | ");
            } else if (!entry.command) {
                lines << "(" + entry.title + ")";
            } else {
                const SidebarCommand& command = *entry.command;
                // Parts follow a fixed order: kind, id, target, text, path, sessions, agent,
                // sheet. Moving a session from plain to notes therefore reads "moveSession plain
                // notes".
                QStringList parts{kinds[int(command.kind)]};
                for (const QString& part :
                     {name(command.id), name(command.target), command.text, QString(command.path).replace(home(), "~")})
                    if (!part.isEmpty()) parts << part;
                QStringList sessions;
                for (const QUuid& id : command.sessions) sessions << name(id);
                // Sorted by name, so the expected text does not depend on the order in which the
                // command lists its sessions.
                sessions.sort();
                if (!sessions.isEmpty()) parts << "{" + sessions.join(",") + "}";
                if (command.agent) parts << displayName(*command.agent);
                if (command.sheet) {
                    const ProjectsSheet& sheet = *command.sheet;
                    // A sheet that is not a new task is printed as "addProject", which requires
                    // its directory and moved session to be set; a new task requires its project.
                    // A missing machine reads "here".
                    parts << (sheet.kind == ProjectsSheet::Kind::newTask
                                  ? "newTask " + name(*sheet.project)
                                  : "addProject " + QString(*sheet.directory).replace(home(), "~") + " on " +
                                        (sheet.machine ? name(*sheet.machine) : "here") + " moving " +
                                        name(*sheet.moving));
                }
                lines << entry.title + ": " + parts.join(' ');
            }
        }
        return lines;
    }

    Project app, notes, srv;
    ProjectTask task;
    const QUuid machine = QUuid::createUuid();
    QHash<QUuid, QString> names;
    std::unique_ptr<ProjectsModel> model;
};

// The Terminals project can open and close terminals but offers no renaming, icon or removal. Only
// the git project gets "New Task…", and the project on a machine has no "Show in Files". In
// "renameProject app app" the first word is the id and the second the current name carried as
// text.
TEST_F(SidebarMenusTest, ProjectMenus) {
    const Session one = session("one", Project::terminalID()), two = session("two", Project::terminalID());
    load({{app, notes, srv}, {one, two}, {}});
    const struct {
        Project project;
        QStringList menu;
    } cases[] = {
        {model->terminalProject(),
         {"New Terminal: newTerminal Terminals", "-", "Close All Terminals: closeSessions {one,two}"}},
        {app,
         {"New Terminal: newTerminal app", "New Task…: presentSheet newTask app", "Show in Files: reveal ~/app", "-",
          "Rename Project…: renameProject app app", "Change Icon…: changeIcon app", "-",
          "Close Project…: closeProject app", "Remove Project…: removeProject app"}},
        // A folder cannot hold worktree tasks.
        {notes,
         {"New Terminal: newTerminal notes", "Show in Files: reveal ~/notes", "-",
          "Rename Project…: renameProject notes notes", "Change Icon…: changeIcon notes", "-",
          "Close Project…: closeProject notes", "Remove Project…: removeProject notes"}},
        {srv,
         {"New Terminal: newTerminal srv", "-", "Rename Project…: renameProject srv srv",
          "Change Icon…: changeIcon srv", "-", "Close Project…: closeProject srv",
          "Remove Project…: removeProject srv"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(projectMenu(*model, c.project)), c.menu) << c.project.name.toStdString();
}

// Covers a plain session, one in a task, one on a machine and a loose one, all in a single
// library. The session's own project is absent from its move list, which is why app is missing
// below.
TEST_F(SidebarMenusTest, TerminalAndSessionRowMenus) {
    const Session plain = session("plain", app.id), inTask = session("inTask", app.id, task.id),
                  remote = session("remote", srv.id), loose = session("loose", Project::terminalID());
    load({{app, notes, srv}, {plain, inTask, remote, loose}, {task}});
    const QString move = "Move to Project > notes: moveSession plain notes | srv: moveSession plain srv | - | "
                         "Terminals: moveSession plain Terminals | - | "
                         "New Project…: presentSheet addProject ~/plain on here moving plain";
    // The whole submenu is one element here, at index 4, after "Show in Files".
    const QStringList plainMenu{
        "Rename Terminal…: renameSession plain", "-",  "New Terminal Here: addSession app ~/plain",
        "Show in Files: reveal ~/plain",         move, "-",
        "Close Terminal: closeSessions {plain}"};
    EXPECT_EQ(describe(terminalMenu(*model, plain)), plainMenu);
    // Inside a task the new terminal joins the task; a remote one has no Finder and stays on its machine.
    EXPECT_EQ(describe(terminalMenu(*model, inTask))[2], "New Terminal Here: addSession fix ~/inTask");
    // Without "Show in Files" the move submenu slides from index 4 to index 3, which the check
    // below relies on. Its last entry must name the machine, so that the new project is made where
    // the session runs.
    const QStringList remoteMenu = describe(terminalMenu(*model, remote));
    EXPECT_FALSE(remoteMenu.join('\n').contains("Show in Files"));
    EXPECT_TRUE(remoteMenu[3].endsWith("New Project…: presentSheet addProject ~/remote on machine moving remote"));

    // The flag decides only whether "Open to the Side" and a divider are put in front; the rest
    // equals the terminal's own menu.
    EXPECT_EQ(describe(sessionRowMenu(*model, plain.id, false)), plainMenu);
    EXPECT_EQ(describe(sessionRowMenu(*model, plain.id, true)),
              QStringList({"Open to the Side: openToTheSide plain", "-"}) + plainMenu);
    // A document's row is no session.
    EXPECT_TRUE(sessionRowMenu(*model, QUuid::createUuid(), true).isEmpty());
}

// A loose session is already under Terminals, so that entry is left out for it, while one in app
// can go to Terminals but not to app. With no projects the menu starts with a divider, followed by
// "New Project…".
TEST_F(SidebarMenusTest, MoveToProject) {
    const Session inApp = session("inApp", app.id), loose = session("loose", Project::terminalID());
    const struct {
        QList<Project> projects;
        Session session;
        QStringList menu;
    } cases[] = {
        {{app, notes, srv},
         loose,
         {"app: moveSession loose app", "notes: moveSession loose notes", "srv: moveSession loose srv", "-",
          "New Project…: presentSheet addProject ~/loose on here moving loose"}},
        {{app, notes, srv},
         inApp,
         {"notes: moveSession inApp notes", "srv: moveSession inApp srv", "-", "Terminals: moveSession inApp Terminals",
          "-", "New Project…: presentSheet addProject ~/inApp on here moving inApp"}},
        {{}, loose, {"-", "New Project…: presentSheet addProject ~/loose on here moving loose"}},
    };
    for (const auto& c : cases) {
        // The menu takes its targets from the model, so each row needs a model with its own
        // project list. Both sessions are loaded every time.
        load({c.projects, {inApp, loose}, {}});
        EXPECT_EQ(describe(moveToProjectMenu(*model, c.session)), c.menu);
    }
}

// A task without a state is ready for use. While preparing it has a single disabled entry, and
// after a failure it can be retried or deleted but not opened. The failure text "no branch" does
// not appear in the menu.
TEST_F(SidebarMenusTest, TaskMenus) {
    const struct {
        std::optional<TaskState> state;
        QStringList menu;
    } cases[] = {
        {std::nullopt,
         {"New Terminal: newTerminal fix", "Show in Files: reveal ~/worktrees/fix", "-",
          "Delete Task…: deleteTask fix"}},
        {TaskState::preparing(), {"(Preparing…)"}},
        {TaskState::failed("no branch"), {"Try Again: retryTask fix", "-", "Delete Task…: deleteTask fix"}},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(taskMenu(SidebarTask(task, c.state, std::nullopt))), c.menu);
    // No task gives an empty menu.
    EXPECT_TRUE(taskMenu(std::nullopt).isEmpty());
    // The parentheses in describe() show just that a command is missing, so the enabled flag is
    // checked directly.
    EXPECT_FALSE(taskMenu(SidebarTask(task, TaskState::preparing(), std::nullopt))[0].isEnabled());
}

// A linked machine uses reconnectGuest and offers it unless connected; an unlinked one with a
// remote uses connect and disconnect. A connection still in progress already counts as one to
// disconnect. The menu is empty without a machine, and also for a machine that is neither linked
// nor has a remote.
TEST_F(SidebarMenusTest, MachineHeadingAndGuestMenus) {
    using State = RemoteConnectionState::Case;
    // The settings command carries no id, so the machine's name does not follow it.
    const QString settings = "Remote Machine Settings…: machineSettings";
    const struct {
        std::optional<QUuid> machine;
        // No state at all is a case of its own: it reads like disconnected for a remote machine
        // and like failed for a linked one.
        std::optional<State> state;
        bool isLinked;
        bool hasRemote;
        QStringList menu;
    } cases[] = {
        {std::nullopt, std::nullopt, false, true, {}},
        {machine, State::connected, false, false, {}},
        {machine, std::nullopt, false, true, {"Connect: connect machine", "-", settings}},
        {machine, State::disconnected, false, true, {"Connect: connect machine", "-", settings}},
        {machine, State::failed, false, true, {"Try Again: connect machine", "-", settings}},
        {machine, State::connecting, false, true, {"Disconnect: disconnect machine", "-", settings}},
        {machine, State::installing, false, true, {"Disconnect: disconnect machine", "-", settings}},
        {machine, State::connected, false, true, {"Disconnect: disconnect machine", "-", settings}},
        {machine, State::reconnecting, false, true, {"Disconnect: disconnect machine", "-", settings}},
        {machine, State::connected, true, false, {settings}},
        {machine, std::nullopt, true, false, {"Try Again: reconnectGuest machine", "-", settings}},
        {machine, State::failed, true, false, {"Try Again: reconnectGuest machine", "-", settings}},
    };
    for (const auto& c : cases) {
        std::optional<RemoteConnectionState> state;
        // The text "lost" goes with every state, and no expected line contains it, so a menu that
        // showed it would fail.
        if (c.state) state = RemoteConnectionState{*c.state, "lost"};
        EXPECT_EQ(describe(machineHeadingMenu({c.machine, "box", state, c.isLinked}, c.hasRemote)), c.menu)
            << (c.state ? int(*c.state) : -1) << " linked " << c.isLinked;
    }
    // The two agent entries use the same command as the plain terminal and differ by the agent
    // they carry, whose display name ends the line.
    EXPECT_EQ(describe(guestProjectMenu(app.id)),
              QStringList({"New Terminal: newGuestSession app", "-",
                           "New Claude Code Session: newGuestSession app Claude Code",
                           "New Codex Session: newGuestSession app Codex"}));
}

}  // namespace
