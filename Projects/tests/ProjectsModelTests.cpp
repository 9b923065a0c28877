/*
 * Drives a ProjectsModel through loading, lookups and changes, then checks both its state and what
 * reached the store. The first fixture only makes records; a test passes them to loadedModel(),
 * which puts them in a CountingStore, builds the model on it and waits for the load. The test then
 * acts on the model, usually waiting with waitFor, and reads the save count or saved library
 * through the shared `store` pointer, which refers to the store made last. Adoption differs: it
 * answers at once and saves when events are processed. The newer-library tests use a real file
 * instead, and the last test needs no model.
 */
#include "ProjectsTesting.h"

#include "TolvaCore/Stores/ProjectStore.h"
#include "TestSupport/RecordingRemoteMachineAccess.h"

#include <QSignalSpy>

namespace {

// A model over a counting store holding a small library; the worktrees folder is real.
class ProjectsModelTest : public TemporaryHome {
protected:
    // Only the app folder and the `present` worktree are made on disk. `missing` names a folder
    // that is never created, which is how the model comes to mark that task as failed. The order
    // matters: tasks and sessions copy the ids of the projects and tasks made before them. Tests
    // may still edit a record here before it goes into a library.
    void SetUp() override {
        TemporaryHome::SetUp();
        QDir().mkpath(path("app"));
        QDir().mkpath(path("worktrees/app/present"));
        app = makeProject("app", path("app"));
        remoteProject = makeProject("srv", "/srv/app", Project::Kind::folder, machineID);
        present = makeTask(app.id, path("worktrees/app/present"));
        missing = makeTask(app.id, path("worktrees/app/missing"));
        appSession = makeSession(app.id, path("app"));
        taskSession = makeSession(app.id, present.path, present.id);
        terminalSession = makeSession(Project::terminalID(), home());
    }

    // Builds a model on a new store and returns it loaded. Each call replaces `store`, so its
    // counters start again and no longer describe a model made earlier in the same test. The
    // resolver is fixed to git, so a local folder added later gets that kind without being a
    // repository.
    std::unique_ptr<ProjectsModel> loadedModel(ProjectLibrary library) {
        store = std::make_shared<CountingStore>(std::move(library));
        auto model = std::make_unique<ProjectsModel>(store, std::make_shared<FixedResolver>(Project::Kind::git),
                                                     QUrl::fromLocalFile(home()));
        // Set before the load, so the host and the worktrees folder are in place when the model
        // goes through its tasks. Without a value here the model offers no project for new tasks.
        model->worktreeTasks.emplace(std::make_shared<LocalWorkspaceHost>(), path("worktrees"));
        waitFor(model->load());
        return model;
    }
    // The library most tests start from: a local and a remote project, one session each in the app
    // project, its present task and Terminals, and two tasks of which one lacks its folder. The
    // records are copied, so changes made through one model do not show in the next one.
    std::unique_ptr<ProjectsModel> standardModel() {
        return loadedModel({{app, remoteProject}, {appSession, taskSession, terminalSession}, {present, missing}});
    }

    // Initialized with the fixture, before SetUp() gives it to the remote project. No machine is
    // known by this id until a test sets the model's `remote`.
    const QUuid machineID = QUuid::createUuid();
    std::shared_ptr<CountingStore> store;
    Project app, remoteProject;
    ProjectTask present, missing;
    Session appSession, taskSession, terminalSession;
};

// Three sessions go in and two come out, in their old order. `orphan` and `orphanTask` are dropped
// because their project is not in the library. `lostTask` stays because its project is there, and
// loses only the reference to an unknown task. The terminal session stays although the library
// lists no Terminals project.
TEST_F(ProjectsModelTest, LoadDropsOrphansClearsLostTasksAndMarksMissingWorktrees) {
    const Project gone = makeProject("gone", path("gone"));
    Session orphan = makeSession(gone.id, path("gone"));
    Session lostTask = makeSession(app.id, path("app"), QUuid::createUuid());
    const ProjectTask orphanTask = makeTask(gone.id, path("worktrees/gone/x"));
    auto model = loadedModel({{app}, {orphan, lostTask, terminalSession}, {orphanTask, present, missing}});

    EXPECT_TRUE(model->isLoaded());
    EXPECT_TRUE(model->canSave());
    ASSERT_EQ(model->sessions().size(), 2);
    EXPECT_EQ(model->sessions()[0].id, lostTask.id);
    EXPECT_EQ(model->sessions()[0].task, std::nullopt);
    EXPECT_EQ(model->sessions()[1].id, terminalSession.id);
    EXPECT_EQ(model->tasks(), (QList<ProjectTask>{present, missing}));
    // Only the task without a folder has an entry; a task whose worktree exists is simply absent
    // from the hash.
    EXPECT_EQ(model->taskStates(),
              (QHash<QUuid, TaskState>{{missing.id, TaskState::failed("The worktree folder is missing.")}}));
    // Repairs are not written back, and a second load reads nothing.
    waitFor(model->load());
    EXPECT_EQ(store->loads, 1);
    EXPECT_EQ(store->saves, 0);
}

TEST_F(ProjectsModelTest, Lookups) {
    auto model = standardModel();
    // Turns a failed lookup into a null id, so a miss shows up as a failed comparison instead of
    // reading an empty optional.
    const auto idOf = [](const std::optional<Project>& project) { return project ? project->id : QUuid(); };

    EXPECT_EQ(model->project(std::nullopt), std::nullopt);
    // The Terminals project is not among the library's projects; the model supplies it, with the
    // home folder as its path.
    EXPECT_EQ(idOf(model->project(Project::terminalID())), Project::terminalID());
    EXPECT_EQ(model->project(Project::terminalID())->path, home());
    EXPECT_EQ(model->project(Project::terminalID())->name, "Terminals");
    // A task's id also works as a project id: the result has the worktree as its path and git as
    // its kind.
    const auto asProject = model->project(present.id);
    ASSERT_TRUE(asProject);
    EXPECT_EQ(asProject->path, present.path);
    EXPECT_EQ(asProject->kind, Project::Kind::git);
    EXPECT_EQ(model->project(QUuid::createUuid()), std::nullopt);

    // Paths are tidied before they are compared, so a trailing slash makes no difference. Lookup
    // by URL considers local projects only.
    EXPECT_EQ(idOf(model->project(QUrl::fromLocalFile(path("app") + "/"))), app.id);
    EXPECT_EQ(model->project(QUrl::fromLocalFile("/srv/app")), std::nullopt) << "never a remote project";
    // Here "//srv//app/" is reduced to "/srv/app". The machine has to match as well, so the same
    // path with another machine's id finds nothing.
    EXPECT_EQ(idOf(model->project(QStringLiteral("//srv//app/"), machineID)), remoteProject.id);
    EXPECT_EQ(model->project(QStringLiteral("/srv/app"), QUuid::createUuid()), std::nullopt);

    EXPECT_EQ(model->sessionsInProject(app.id), (QList<Session>{appSession, taskSession}));
    // Given a project's id, sessionsInTask() returns the sessions that sit in the project itself,
    // outside its tasks. sessionsInProject() returns both groups.
    EXPECT_EQ(model->sessionsInTask(app.id), (QList<Session>{appSession}));
    EXPECT_EQ(model->sessionsInTask(present.id), (QList<Session>{taskSession}));
    EXPECT_EQ(model->tasksInProject(app.id), (QList<ProjectTask>{present, missing}));

    EXPECT_EQ(model->machineName(app), std::nullopt);
    EXPECT_EQ(model->machineName(remoteProject), "Unknown Machine");
    RemoteMachine machine;
    machine.id = machineID;
    machine.name = QStringLiteral("build box");
    RecordingRemoteMachineAccess access({machine});
    // The name is looked up when asked for, so the machine becomes known without loading again.
    model->remote = &access;
    EXPECT_EQ(model->machineName(remoteProject), "build box");

    // The remote project is left out: tasks are offered for the local one only, and for none once
    // worktreeTasks is reset.
    EXPECT_EQ(model->taskProjects(), (QList<Project>{app}));
    model->worktreeTasks.reset();
    EXPECT_TRUE(model->taskProjects().isEmpty());
    EXPECT_FALSE(model->canCreateTask(app.id));
}

// A closed project is listed only while it has sessions, so `closedEmpty` is hidden and
// `closedInUse` is shown because of `kept`. Terminals likewise appears in the second model, which
// has a terminal session, and not in the first, which has none. It comes first; the others keep
// the library's order.
TEST_F(ProjectsModelTest, SidebarListsTerminalsFirstAndClosedProjectsOnlyWithSessions) {
    Project closedEmpty = makeProject("closed", path("closed"));
    closedEmpty.closedAt = QDateTime::currentDateTime();
    Project closedInUse = makeProject("in use", path("in-use"));
    closedInUse.closedAt = QDateTime::currentDateTime();
    const Session kept = makeSession(closedInUse.id, path("in-use"));

    auto quiet = loadedModel({{closedEmpty, app}, {}, {}});
    EXPECT_EQ(quiet->sidebarProjects(), (QList<Project>{app}));

    auto busy = loadedModel({{closedEmpty, app, closedInUse}, {kept, terminalSession}, {}});
    const QList<Project> listed = busy->sidebarProjects();
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].id, Project::terminalID());
    EXPECT_EQ(listed[1], app);
    EXPECT_EQ(listed[2], closedInUse);
}

TEST_F(ProjectsModelTest, OneSavePerChangeAndNoneForNoOps) {
    struct Case {
        const char* name;
        std::function<void(ProjectsModel&)> run;
        int saves;
    };
    // Matches no project, session or machine in the library, so the cases can use it for any of
    // them.
    const QUuid unknown = QUuid::createUuid();
    // Values are normalized before they are compared with the stored ones: " app\n" is trimmed to
    // "app", a trailing slash is dropped from a directory, and a blank session name counts as
    // none, so these cases save nothing. Unknown ids are ignored in the same way, except by
    // closeSessions(), which saves even when it removes nothing. Opening a project that has
    // sessions only selects one, and moving a task's session to the project it already belongs to
    // is no change.
    const std::vector<Case> cases = {
        {"rename to the same name", [&](ProjectsModel& m) { waitFor(m.renameProject(app.id, " app\n")); }, 0},
        {"rename", [&](ProjectsModel& m) { waitFor(m.renameProject(app.id, "App")); }, 1},
        {"rename unknown", [&](ProjectsModel& m) { waitFor(m.renameProject(unknown, "x")); }, 0},
        {"move onto itself", [&](ProjectsModel& m) { waitFor(m.reorderProject(app.id, app.id, true)); }, 0},
        {"move after the next one",
         [&](ProjectsModel& m) { waitFor(m.reorderProject(app.id, remoteProject.id, false)); }, 1},
        {"move before a stranger", [&](ProjectsModel& m) { waitFor(m.reorderProject(app.id, unknown, true)); }, 0},
        {"same icon", [&](ProjectsModel& m) { waitFor(m.setIcon(std::nullopt, app.id)); }, 0},
        {"new icon", [&](ProjectsModel& m) { waitFor(m.setIcon(ProjectIconChoice::folder, app.id)); }, 1},
        {"machine without projects", [&](ProjectsModel& m) { waitFor(m.removeProjects(unknown)); }, 0},
        {"machine with projects", [&](ProjectsModel& m) { waitFor(m.removeProjects(machineID)); }, 1},
        {"same directory",
         [&](ProjectsModel& m) { waitFor(m.setDirectory(QUrl::fromLocalFile(path("app") + "/"), appSession.id)); }, 0},
        {"new directory",
         [&](ProjectsModel& m) { waitFor(m.setDirectory(QUrl::fromLocalFile(home()), appSession.id)); }, 1},
        {"same agent (none)", [&](ProjectsModel& m) { waitFor(m.setAgent(std::nullopt, appSession.id)); }, 0},
        {"agent",
         [&](ProjectsModel& m) {
             waitFor(m.setAgent(AgentConversation{AgentKind::codex, "c1", {}, {}}, appSession.id));
         },
         1},
        {"blank session name is no name",
         [&](ProjectsModel& m) { waitFor(m.renameSession(appSession.id, QStringLiteral("  "))); }, 0},
        {"session name", [&](ProjectsModel& m) { waitFor(m.renameSession(appSession.id, QStringLiteral(" main \n"))); },
         1},
        {"move a task's session to its own project",
         [&](ProjectsModel& m) { waitFor(m.moveSession(taskSession.id, app.id)); }, 0},
        {"move to an unknown project", [&](ProjectsModel& m) { waitFor(m.moveSession(appSession.id, unknown)); }, 0},
        {"close nothing still saves", [&](ProjectsModel& m) { waitFor(m.closeSessions({unknown})); }, 1},
        {"close a project", [&](ProjectsModel& m) { waitFor(m.closeProject(app.id)); }, 1},
        {"close the Terminals project", [&](ProjectsModel& m) { waitFor(m.closeProject(Project::terminalID())); }, 0},
        {"open a project with sessions", [&](ProjectsModel& m) { waitFor(m.openProject(app.id)); }, 0},
        {"open a failed task", [&](ProjectsModel& m) { waitFor(m.openProject(missing.id)); }, 0},
        {"requests",
         [&](ProjectsModel& m) {
             // Requests are state for the views to pick up and are not part of the library, so
             // there is nothing to save or wait for.
             m.requestRename(appSession.id);
             m.requestClose({}, false);
             m.requestSearch();
         },
         0},
    };
    // A new model and store for each case, so the count belongs to that one action and the order
    // of the cases does not matter.
    for (const Case& c : cases) {
        auto model = standardModel();
        c.run(*model);
        EXPECT_EQ(store->saves, c.saves) << c.name;
    }
}

TEST_F(ProjectsModelTest, ChangesAreWhatWasAsked) {
    auto model = standardModel();
    waitFor(model->renameSession(appSession.id, QStringLiteral(" main \n")));
    EXPECT_EQ(model->session(appSession.id)->name, "main");
    waitFor(model->renameProject(app.id, "  "));
    EXPECT_EQ(model->projects()[0].name, "app") << "an empty name restores the folder's name";
    // The last argument is true for before and false for after. Moving app after the remote
    // project puts it at index 1, which the checks below rely on.
    waitFor(model->reorderProject(app.id, remoteProject.id, false));
    EXPECT_EQ(model->projects(), (QList<Project>{remoteProject, app}));

    // Closing sets closedAt and removes the sessions of the project and its tasks, but keeps the
    // project and both tasks. The terminal session belongs elsewhere and stays.
    waitFor(model->closeProject(app.id));
    EXPECT_EQ(model->sessions(), (QList<Session>{terminalSession})) << "the task's session goes too";
    EXPECT_EQ(model->tasks().size(), 2);
    EXPECT_FALSE(model->sidebarProjects().contains(model->projects()[1]));
    // A new terminal in a closed project opens the project again and asks for the new session to
    // be selected.
    const Session reopened = waitFor(model->newTerminal(app.id));
    EXPECT_EQ(model->projects()[1].closedAt, std::nullopt);
    EXPECT_EQ(reopened.directory, path("app"));
    EXPECT_EQ(model->selectionRequest()->sessionID, reopened.id);
    EXPECT_TRUE(model->selectionRequest()->isNew);

    // Unlike closing, removing also drops the project's tasks and their states. The worktree
    // folder is left alone.
    waitFor(model->removeProject(app.id));
    EXPECT_TRUE(model->tasks().isEmpty());
    EXPECT_TRUE(model->taskStates().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(present.path)) << "removing a project deletes nothing on disk";
    // Read from the store rather than the model, so this shows that the change was saved and not
    // only made in memory.
    EXPECT_EQ(store->library().projects, (QList<Project>{remoteProject}));
}

// Checks where a session ends up when the ids given do not fit together, and that the result names
// a project the library knows, or Terminals.
TEST_F(ProjectsModelTest, AddSessionPlacesSessionsByProjectAndTask) {
    const Project other = makeProject("other", path("other"));
    const ProjectTask otherTask = makeTask(other.id, path("worktrees/other/t"));
    struct Case {
        const char* name;
        QUuid project;
        std::optional<QUuid> task;
        QUuid expectedProject;
        std::optional<QUuid> expectedTask;
    };
    // A task id given as the project is split into the owning project and the task: present.id
    // becomes app.id with present.id. A task of another project is dropped and the project kept,
    // so app with otherTask gives app alone. An unknown project falls back to Terminals.
    const std::vector<Case> cases = {
        {"task id as the project", present.id, std::nullopt, app.id, present.id},
        {"project with a task of another project", app.id, otherTask.id, app.id, std::nullopt},
        {"unknown id", QUuid::createUuid(), std::nullopt, Project::terminalID(), std::nullopt},
        {"Terminals", Project::terminalID(), std::nullopt, Project::terminalID(), std::nullopt},
        {"project and its own task", app.id, present.id, app.id, present.id},
    };
    for (const Case& c : cases) {
        auto model = loadedModel({{app, other}, {}, {present, otherTask}});
        const QUuid id = QUuid::createUuid();
        // The caller's id is kept as it is, while the directory loses its trailing slash.
        const Session added = waitFor(model->addSession(QUrl::fromLocalFile(path("app") + "/"), c.project, c.task, id));
        EXPECT_EQ(added.id, id) << c.name;
        EXPECT_EQ(added.projectID, c.expectedProject) << c.name;
        EXPECT_EQ(added.task, c.expectedTask) << c.name;
        EXPECT_EQ(added.directory, path("app")) << c.name;
        EXPECT_EQ(model->sessions().last(), added) << c.name;
    }
}

TEST_F(ProjectsModelTest, NewTerminalsStartAtTheirWorkspaceRoot) {
    // Must be set before loadedModel() copies the record; a later change would not reach the
    // model.
    present.subdirectory = QStringLiteral("src");
    auto model = loadedModel({{app}, {appSession}, {present}});
    EXPECT_EQ(waitFor(model->newTerminal(present.id)).directory, present.path + "/src");
    // An unknown id is no error: the terminal opens in the home folder.
    EXPECT_EQ(waitFor(model->newTerminal(QUuid::createUuid())).directory, home());
    // Takes a session's id and uses that session's project. With no session to stand beside, the
    // terminal goes to Terminals.
    const Session beside = waitFor(model->newTerminalBeside(appSession.id));
    EXPECT_EQ(beside.projectID, app.id);
    EXPECT_EQ(waitFor(model->newTerminalBeside(std::nullopt)).projectID, Project::terminalID());
}

TEST_F(ProjectsModelTest, OpenProjectSelectsTheLatestSessionWithFreshTokens) {
    auto model = standardModel();
    // Added last, so this is the session openProject() should choose over the two the project
    // already has.
    const Session later =
        waitFor(model->addSession(QUrl::fromLocalFile(path("app")), app.id, std::nullopt, QUuid::createUuid()));
    waitFor(model->openProject(app.id));
    // Copied, because the next openProject() replaces the request.
    const SelectionRequest first = *model->selectionRequest();
    EXPECT_EQ(first.sessionID, later.id);
    EXPECT_FALSE(first.isNew);
    waitFor(model->openProject(app.id));
    // The same session is asked for twice, so only the token tells the requests apart and lets the
    // second one count as new.
    EXPECT_NE(model->selectionRequest()->token, first.token);
    const qsizetype count = model->sessions().size();
    // The worktree of `missing` does not exist, so opening it must not start a terminal there.
    waitFor(model->openProject(missing.id));
    EXPECT_EQ(model->sessions().size(), count) << "no terminal in a task that is not ready";
}

TEST_F(ProjectsModelTest, AddingProjects) {
    auto model = standardModel();
    QDir().mkpath(path("fresh"));
    // The link has a path of its own, so openFolder() finds the project only by resolving it. The
    // project already exists, so the name passed below is not applied.
    QFile::link(path("app"), path("link"));

    const Project same =
        waitFor(model->openFolder(QUrl::fromLocalFile(path("link")), QStringLiteral("ignored"), std::nullopt));
    EXPECT_EQ(same, app) << "a link to a project's folder is that project";

    // The last argument names a session to move into the new project. That session takes the place
    // of the terminal that would otherwise be opened, so the project ends up with exactly one.
    const Project added =
        waitFor(model->openFolder(QUrl::fromLocalFile(path("fresh") + "/"), QStringLiteral("  Fresh "), appSession.id));
    EXPECT_EQ(added.name, "Fresh");
    EXPECT_EQ(added.path, path("fresh"));
    EXPECT_EQ(added.kind, Project::Kind::git);
    EXPECT_EQ(model->session(appSession.id)->projectID, added.id) << "the session moved in";
    EXPECT_EQ(model->sessionsInProject(added.id).size(), 1) << "and no terminal was opened";

    // The root has no last path component to be named after, so its name is the path itself.
    const Project root = waitFor(model->addProject(QStringLiteral("/"), std::nullopt));
    EXPECT_EQ(root.name, "/");

    // The cleaned path and the machine both match the project in the library, so that one is
    // returned and no second one is added.
    const Project remote =
        waitFor(model->addProject(QStringLiteral("/srv//app/"), std::nullopt, machineID, std::nullopt));
    EXPECT_EQ(remote.id, remoteProject.id);
    const QUuid otherMachine = QUuid::createUuid();
    // The same path on another machine is a separate project. The blank name falls back to the
    // last part of the path, "app". The kind is folder although the fixture's resolver answers
    // git, so that answer is not used for a remote path.
    const Project elsewhere =
        waitFor(model->addProject(QStringLiteral("/srv//app/"), QStringLiteral(" "), otherMachine, std::nullopt));
    EXPECT_NE(elsewhere.id, remoteProject.id);
    EXPECT_EQ(elsewhere.path, "/srv/app");
    EXPECT_EQ(elsewhere.name, "app");
    EXPECT_EQ(elsewhere.kind, Project::Kind::folder);
}

TEST_F(ProjectsModelTest, DroppedFoldersOpenInOrder) {
    auto model = standardModel();
    for (const char* name : {"one", "two", "three"}) QDir().mkpath(path(name));
    waitFor(model->openDroppedFolder(
        {QUrl::fromLocalFile(path("one")), QUrl::fromLocalFile(path("two")), QUrl::fromLocalFile(path("three"))}));
    // Two projects from the library plus three dropped folders. The last folder sits at index 4,
    // and the session selected at the end is in it.
    ASSERT_EQ(model->projects().size(), 5);
    EXPECT_EQ(model->projects()[4].name, "three");
    EXPECT_EQ(model->session(model->selectionRequest()->sessionID)->projectID, model->projects()[4].id);
}

// adoptSession() takes in a session whose id already exists. It returns whether the model accepted
// it, and the table shows which project, task and directory it then gets.
TEST_F(ProjectsModelTest, AdoptingSessions) {
    struct Case {
        const char* name;
        QUuid project;
        std::optional<QString> directory;
        std::optional<QUuid> machine;
        bool adopted;
        QUuid expectedProject;
        std::optional<QUuid> expectedTask;
        QString expectedDirectory;
    };
    // No machine means this one. A local session whose project is remote goes to Terminals in the
    // home folder, but on a remote machine there is no such fallback and an unsuitable project is
    // refused. A local directory loses its trailing slash while a remote one is kept as given;
    // with none given, the path of the project or task is used. A task is matched by whole path
    // components: its path plus "/src" is inside the worktree, but its path plus "-2" only begins
    // with the same letters.
    const std::vector<Case> cases = {
        {"Terminals on this machine", Project::terminalID(), path("app") + "/", std::nullopt, true,
         Project::terminalID(), std::nullopt, path("app")},
        {"remote project asked for this machine", remoteProject.id, std::nullopt, std::nullopt, true,
         Project::terminalID(), std::nullopt, home()},
        {"Terminals on a remote machine", Project::terminalID(), std::nullopt, machineID, false, {}, {}, {}},
        {"unknown remote project", QUuid::createUuid(), std::nullopt, machineID, false, {}, {}, {}},
        {"remote directory kept as given", remoteProject.id, QStringLiteral("/srv/app/"), machineID, true,
         remoteProject.id, std::nullopt, "/srv/app/"},
        {"remote without directory", remoteProject.id, std::nullopt, machineID, true, remoteProject.id, std::nullopt,
         "/srv/app"},
        {"inside a task's worktree", app.id, present.path + "/src", std::nullopt, true, app.id, present.id,
         present.path + "/src"},
        {"beside a task's worktree", app.id, present.path + "-2", std::nullopt, true, app.id, std::nullopt,
         present.path + "-2"},
        // Stored under the task's project, so that the next load keeps it.
        {"a task's id", present.id, std::nullopt, std::nullopt, true, app.id, present.id, present.path},
    };
    for (const Case& c : cases) {
        auto model = standardModel();
        const QUuid id = QUuid::createUuid();
        EXPECT_EQ(model->adoptSession(id, c.project, c.directory, c.machine), c.adopted) << c.name;
        const auto session = model->session(id);
        // A refused adoption must leave no session behind, so the answer and the lookup have to
        // agree before the fields are compared.
        ASSERT_EQ(session.has_value(), c.adopted) << c.name;
        if (!session) continue;
        EXPECT_EQ(session->projectID, c.expectedProject) << c.name;
        EXPECT_EQ(session->task, c.expectedTask) << c.name;
        EXPECT_EQ(session->directory, c.expectedDirectory) << c.name;
        // The session is in the model at once but is written only when events run, so the count is
        // 0 here and 1 after processEvents().
        EXPECT_EQ(store->saves, 0) << c.name << ": the save comes later";
        QCoreApplication::processEvents();
        EXPECT_EQ(store->saves, 1) << c.name;

        // The adopted session survives a restart.
        ProjectsModel restarted(store, std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(home()));
        // Reads the library just saved. Loading drops sessions whose project is not listed, so
        // this would fail for a session stored with a task's id as its project.
        waitFor(restarted.load());
        EXPECT_TRUE(restarted.session(id)) << c.name;
    }
}

TEST_F(ProjectsModelTest, AdoptionWaitsForTheLoadAndKnowsListedSessions) {
    auto model = std::make_unique<ProjectsModel>(std::make_shared<CountingStore>(),
                                                 std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(home()));
    // Refused even for Terminals, which accepts local sessions once the model has loaded.
    EXPECT_FALSE(model->adoptSession(QUuid::createUuid(), Project::terminalID(), std::nullopt, std::nullopt));
    auto loaded = standardModel();
    // The session is already listed, so the answer is true whatever the other arguments say. For a
    // new id, an unknown project on a remote machine is refused.
    EXPECT_TRUE(loaded->adoptSession(appSession.id, QUuid::createUuid(), std::nullopt, machineID));

    Project closed = app;
    closed.closedAt = QDateTime::currentDateTime();
    auto reopening = loadedModel({{closed}, {}, {}});
    // Adopting into a closed project opens it again, as a new terminal does.
    EXPECT_TRUE(reopening->adoptSession(QUuid::createUuid(), closed.id, std::nullopt, std::nullopt));
    EXPECT_EQ(reopening->projects()[0].closedAt, std::nullopt);
}

TEST_F(ProjectsModelTest, ObservedFieldsSignalInPlaceChangesButNotEqualValues) {
    auto model = standardModel();
    // The spies are made after the load, so its signals are not counted.
    QSignalSpy sheets(model.get(), &ProjectsModel::presentedSheetChanged);
    QSignalSpy renames(model.get(), &ProjectsModel::renameRequestChanged);
    QSignalSpy sessions(model.get(), &ProjectsModel::sessionsChanged);
    model->setPresentedSheet(ProjectsSheet::launcher());
    // An equal sheet is no change and sends no second signal.
    model->setPresentedSheet(ProjectsSheet::launcher());
    EXPECT_EQ(sheets.count(), 1);
    model->requestRename(appSession.id);
    const RenameRequest first = *model->renameRequest();
    // Each rename request is a new value even for the same session, so both of them signal.
    model->requestRename(appSession.id);
    EXPECT_EQ(renames.count(), 2);
    EXPECT_NE(*model->renameRequest(), first);
    waitFor(model->closeSessions({QUuid::createUuid()}));
    EXPECT_EQ(sessions.count(), 1) << "removing nothing still signals";
}

TEST_F(ProjectsModelTest, FailedSavesKeepTheChangeAndAlert) {
    auto model = standardModel();
    // Set after the load, so only the save fails. The new name stays in memory and the error tells
    // the user that it was not written.
    store->failsSaves = true;
    waitFor(model->renameProject(app.id, "Renamed"));
    EXPECT_EQ(model->projects()[0].name, "Renamed");
    EXPECT_EQ(model->error(), ProjectsError::saveFailed());
    EXPECT_EQ(model->error()->title(), "Unable to Save Your Project List");
    EXPECT_EQ(model->error()->text(), "Check that the data folder is writable.");
}

TEST_F(ProjectsModelTest, ChangesBeforeTheLoadAreNeitherWrittenNorKept) {
    store = std::make_shared<CountingStore>(ProjectLibrary{{app}, {}, {}});
    // Built directly because loadedModel() would load it. Until then a change lives only in
    // memory, and the load replaces it with the store's library, which has no sessions.
    ProjectsModel model(store, std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(home()));
    EXPECT_FALSE(model.canSave());
    waitFor(model.newTerminal());
    EXPECT_EQ(store->saves, 0);
    waitFor(model.load());
    EXPECT_TRUE(model.sessions().isEmpty());
}

// A fixture of its own: these tests write the project file themselves and need none of the records
// above.
class NewerLibraryTest : public TemporaryHome {};

TEST_F(NewerLibraryTest, ANewerFileIsNeverOverwritten) {
    const QString file = path("support/projects.json");
    // Well-formed, with a version number too high for this store and a key that it does not know.
    // The bytes are compared again at the end, so even a rewrite that kept the meaning would be
    // noticed.
    const QByteArray newer = R"({"version": 99, "projects": [], "sessions": [], "tasks": [], "later": true})";
    write(file, newer);
    ProjectsModel model(std::make_shared<FileProjectStore>(file), std::make_shared<PlainFolderResolver>(),
                        QUrl::fromLocalFile(home()));
    waitFor(model.load());
    EXPECT_EQ(model.loadError(), ProjectsError::dataFromNewerVersion());
    EXPECT_EQ(model.error(), ProjectsError::dataFromNewerVersion());
    EXPECT_EQ(model.error()->title(), "Your Project List Is From a Newer Version of Tolva");
    EXPECT_EQ(model.error()->text(), "Update Tolva to see and change your projects.");
    EXPECT_FALSE(model.canSave());
    EXPECT_TRUE(model.sidebarProjects().isEmpty());

    // Dismissing the alert does not make saving possible. The next change brings the same error
    // back, so the user learns again that it is not kept.
    model.setError(std::nullopt);
    waitFor(model.newTerminal());
    EXPECT_EQ(model.error(), ProjectsError::dataFromNewerVersion()) << "the alert shows again";
    QDir().mkpath(path("folder"));
    waitFor(model.openFolder(QUrl::fromLocalFile(path("folder")), std::nullopt, std::nullopt));
    EXPECT_EQ(read(file), newer);
}

TEST_F(NewerLibraryTest, AnUnreadableFileAlertsAndLogs) {
    const QString file = path("support/projects.json");
    write(file, "{ not json");
    ProjectsModel model(std::make_shared<FileProjectStore>(file), std::make_shared<PlainFolderResolver>(),
                        QUrl::fromLocalFile(home()));
    waitFor(model.load());
    EXPECT_EQ(model.error(), ProjectsError::loadFailed());
    EXPECT_EQ(model.error()->text(), "Changes will not be saved until this is fixed, so the file is not overwritten.");
    // Loaded means that the attempt is over, not that it succeeded; the error tells the two apart.
    EXPECT_TRUE(model.isLoaded());
}

TEST(ProjectsRequests, SheetIdsErrorsAndTokens) {
    // A fixed id, so the expected text can be written out: sheet ids contain it in upper case and
    // without braces.
    const QUuid id = QUuid::fromString(QStringLiteral("{0e4f2d3c-1111-4a2b-8c3d-123456789abc}"));
    EXPECT_EQ(ProjectsSheet::launcher().id(), "launcher");
    EXPECT_EQ(ProjectsSheet::newTask(std::nullopt).id(), "new-task:");
    EXPECT_EQ(ProjectsSheet::newTask(id).id(), "new-task:0E4F2D3C-1111-4A2B-8C3D-123456789ABC");
    // Three parts follow the name, each after a colon. Empty parts keep their colons, and the path
    // comes last.
    EXPECT_EQ(ProjectsSheet::addProject(std::nullopt, std::nullopt, std::nullopt).id(), "add-project:::");
    EXPECT_EQ(ProjectsSheet::addProject("/srv/app", std::nullopt, std::nullopt).id(), "add-project:::/srv/app");
    EXPECT_NE(ProjectsSheet::addProject(std::nullopt, std::nullopt, id),
              ProjectsSheet::addProject(std::nullopt, std::nullopt, std::nullopt));

    EXPECT_EQ(ProjectsError::taskFailed("").title(), "Couldn't Create the Task");
    EXPECT_EQ(ProjectsError::taskFailed("").text(), "");
    EXPECT_EQ(ProjectsError::taskDeletionFailed("A").title(), "Couldn't Delete the Task");
    // Errors are equal only when both the kind and the detail match.
    EXPECT_NE(ProjectsError::taskFailed("A"), ProjectsError::taskFailed("B"));
    EXPECT_NE(ProjectsError::taskFailed("A"), ProjectsError::taskDeletionFailed("A"));
    EXPECT_EQ(ProjectsError::dataFromNewerVersion(), ProjectsError::dataFromNewerVersion());
    // Even two requests built the same way differ, so asking twice counts as two requests.
    EXPECT_NE(CloseRequest{}, CloseRequest{});
}

}  // namespace
