/*
 * Keeps the projects, terminal sessions and worktree tasks in memory, changes them and writes them
 * to the store. Public calls that return a future launch a coroutine with a similar name, and the
 * coroutines await each other directly. A typical change edits a list, emits its signal and then
 * awaits saveTask, so views update before the disk does. loadTask has to finish first: until then
 * saveTask writes nothing, and after a failed load it reports the error instead. Because other
 * calls can run at every co_await, code that resumes looks its project or task up again by id
 * before relying on it.
 */
#include "Projects/ProjectsModel.h"

#include "Platform/Async/Background.h"
#include "Projects/TaskSetup.h"
#include "TolvaCore/TolvaLog.h"

#include <QDateTime>

#include <algorithm>

namespace {

QUuid freshID() { return QUuid::createUuid(); }

QDateTime now() { return QDateTime::currentDateTime(); }

// Doubled and trailing slashes dropped, always absolute: how remote paths are compared.
QString normalizedPath(const QString& path) { return u'/' + path.split(u'/', Qt::SkipEmptyParts).join(u'/'); }

QString namedOr(const std::optional<QString>& name, const QString& path) {
    // A missing or blank name falls back to the folder's own name, so a project does not end up
    // with an empty title.
    const QString trimmed = name.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? Session::directoryName(path) : trimmed;
}

QString notARepository(const Project& project) {
    return QStringLiteral("“%1” isn't a Git repository.").arg(project.name);
}

const QString stillPreparing = QStringLiteral("The task is still being prepared.");

// Stores a whole value; only a different one is announced.
template <class T, class Signal>
void assign(ProjectsModel* model, T& field, T value, Signal signal) {
    // The field is set before the signal, so slots read the new value. Setting a request equal to
    // the one still stored stays silent; requestClose and requestRename bypass this and always
    // announce.
    if (field == value) return;
    field = std::move(value);
    emit(model->*signal)();
}

}  // namespace

ProjectsModel::Launcher& ProjectsModel::Launcher::none() {
    // One shared launcher for models that are given none. It is static because the model keeps a
    // reference to it.
    static Launcher nothing;
    return nothing;
}

ProjectsModel::ProjectsModel(std::shared_ptr<ProjectStore> store, std::shared_ptr<ProjectResolver> resolver,
                             const QUrl& homeDirectory, Launcher& launcher, QObject* parent)
    : QObject(parent), store_(std::move(store)), launcher_(launcher), resolver_(std::move(resolver)),
      homeDirectory_(FolderPath::canonical(homeDirectory)) {}

void ProjectsModel::setCloseRequest(std::optional<CloseRequest> request) {
    assign(this, closeRequest_, std::move(request), &ProjectsModel::closeRequestChanged);
}

void ProjectsModel::setRenameRequest(std::optional<RenameRequest> request) {
    assign(this, renameRequest_, std::move(request), &ProjectsModel::renameRequestChanged);
}

void ProjectsModel::setPresentedSheet(std::optional<ProjectsSheet> sheet) {
    assign(this, presentedSheet_, std::move(sheet), &ProjectsModel::presentedSheetChanged);
}

void ProjectsModel::setError(std::optional<ProjectsError> error) {
    assign(this, error_, std::move(error), &ProjectsModel::errorChanged);
}

// Lookups.

Project ProjectsModel::terminalProject() const {
    // Built anew for each caller and not kept in projects_, so storedIndex does not find it and it
    // cannot be renamed, moved or closed. Its addedAt is the time of the call, so two results need
    // not compare equal.
    Project terminals;
    terminals.id = Project::terminalID();
    terminals.name = QStringLiteral("Terminals");
    terminals.path = homeDirectory_;
    terminals.kind = Project::Kind::folder;
    terminals.addedAt = now();
    return terminals;
}

QList<Project> ProjectsModel::sidebarProjects() const {
    const auto hasSessions = [this](const QUuid& id) {
        return std::any_of(sessions_.begin(), sessions_.end(), [&](const Session& s) { return s.projectID == id; });
    };
    QList<Project> listed;
    // The project of loose terminals comes first, and it appears only while it has a session. A
    // closed project likewise stays listed as long as a session remains in it.
    if (hasSessions(Project::terminalID())) listed.append(terminalProject());
    for (const Project& project : projects_)
        if (!project.closedAt || hasSessions(project.id)) listed.append(project);
    return listed;
}

QList<Project> ProjectsModel::taskProjects() const {
    QList<Project> listed;
    for (const Project& project : projects_)
        if (canCreateTask(project.id)) listed.append(project);
    return listed;
}

std::optional<qsizetype> ProjectsModel::storedIndex(const QUuid& id) const {
    for (qsizetype i = 0; i < projects_.size(); ++i)
        if (projects_[i].id == id) return i;
    return std::nullopt;
}

// Accepts the id of a task as well as that of a project, which lets callers treat both as a
// workspace. A task yields a project derived from its parent, or nothing if the parent is not
// stored.
std::optional<Project> ProjectsModel::project(const std::optional<QUuid>& id) const {
    if (!id) return std::nullopt;
    if (*id == Project::terminalID()) return terminalProject();
    if (const auto index = storedIndex(*id)) return projects_[*index];
    if (const auto found = task(id)) {
        if (const auto parent = storedIndex(found->projectID)) return found->project(projects_[*parent]);
    }
    return std::nullopt;
}

std::optional<Project> ProjectsModel::project(const QUrl& folder) const {
    // Projects on a machine are skipped, since the same path there is a different folder. The
    // stored path is compared as it is, so local projects must be stored with canonical paths, as
    // openFolderTask does.
    const QString path = FolderPath::canonical(folder);
    for (const Project& project : projects_)
        if (!project.machine && project.path == path) return project;
    return std::nullopt;
}

std::optional<Project> ProjectsModel::project(const QString& path, const QUuid& machine) const {
    // Both sides are normalised, so “//srv/app/” finds a project stored as “/srv/app”. The machine
    // must match too.
    const QString wanted = normalizedPath(path);
    for (const Project& project : projects_)
        if (project.machine == machine && normalizedPath(project.path) == wanted) return project;
    return std::nullopt;
}

// Returns a copy; to change a session, code has to edit the entry in sessions_.
std::optional<Session> ProjectsModel::session(const std::optional<QUuid>& id) const {
    if (!id) return std::nullopt;
    for (const Session& session : sessions_)
        if (session.id == *id) return session;
    return std::nullopt;
}

std::optional<Project> ProjectsModel::projectOfSession(const QUuid& id) const {
    const auto found = session(id);
    return found ? project(found->projectID) : std::nullopt;
}

QList<Session> ProjectsModel::sessionsInProject(const QUuid& project) const {
    QList<Session> found;
    for (const Session& session : sessions_)
        if (session.projectID == project) found.append(session);
    return found;
}

QList<Session> ProjectsModel::sessionsInTask(const QUuid& workspace) const {
    QList<Session> found;
    for (const Session& session : sessions_)
        if (session.parentID() == workspace) found.append(session);
    return found;
}

std::optional<ProjectTask> ProjectsModel::task(const std::optional<QUuid>& id) const {
    if (!id) return std::nullopt;
    for (const ProjectTask& task : tasks_)
        if (task.id == *id) return task;
    return std::nullopt;
}

QList<ProjectTask> ProjectsModel::tasksInProject(const QUuid& project) const {
    QList<ProjectTask> found;
    for (const ProjectTask& task : tasks_)
        if (task.projectID == project) found.append(task);
    return found;
}

std::optional<QString> ProjectsModel::machineName(const Project& project) const {
    if (!project.machine) return std::nullopt;
    if (remote) {
        for (const RemoteMachine& machine : remote->machines())
            if (machine.id == *project.machine) return machine.name;
    }
    // Reached when the machine is no longer listed or no remote service is set, so a remote
    // project always has some label, while a local one has none.
    return QStringLiteral("Unknown Machine");
}

// Loading and saving.

QFuture<void> ProjectsModel::load() { return Platform::launch(this, loadTask()); }

Platform::Task<> ProjectsModel::loadTask() {
    // Loading happens once. A second call after success or failure does nothing.
    if (isLoaded_) co_return;
    const StoreResult<ProjectLibrary> loaded = co_await Platform::awaitedOrDropped(store_->load());
    if (!loaded) {
        const ProjectsError kind = std::holds_alternative<ProjectStoreError>(loaded.error())
                                       ? ProjectsError::dataFromNewerVersion()
                                       : ProjectsError::loadFailed();
        // loadError_ stays set and makes saveTask refuse, so a library that could not be read is
        // not overwritten with the empty lists in memory. error_ is the message shown now.
        assign(this, loadError_, std::optional(kind), &ProjectsModel::loadErrorChanged);
        setError(kind);
        qCCritical(TolvaLog::projects()).noquote()
            << QStringLiteral("读取项目列表失败：%1").arg(describe(loaded.error()));
        // A failed load also counts as finished; loadError_ tells the two outcomes apart.
        assign(this, isLoaded_, true, &ProjectsModel::isLoadedChanged);
        co_return;
    }
    // The terminals project is not in the stored list, so its id is added by hand. Without it the
    // loose terminals would be dropped below.
    QSet<QUuid> known{Project::terminalID()};
    for (const Project& project : loaded->projects) known.insert(project.id);
    QList<ProjectTask> tasks;
    QSet<QUuid> knownTasks;
    for (const ProjectTask& task : loaded->tasks) {
        // Entries that point nowhere are sorted out in order: a task without its project goes, a
        // session without its project goes, and a session whose task is missing stays in the
        // project with the task cleared.
        if (!known.contains(task.projectID)) continue;
        tasks.append(task);
        knownTasks.insert(task.id);
    }
    QList<Session> sessions;
    for (Session session : loaded->sessions) {
        if (!known.contains(session.projectID)) continue;
        if (session.task && !knownTasks.contains(*session.task)) session.task.reset();
        sessions.append(std::move(session));
    }
    // Starts from the states already held and adds a failure for each task whose folder is gone,
    // so openProjectTask does not open a terminal in a missing folder.
    QHash<QUuid, TaskState> states = taskStates_;
    for (const ProjectTask& task : tasks)
        if (!WorktreeTaskGit::exists(task.path))
            states.insert(task.id, TaskState::failed(QStringLiteral("The worktree folder is missing.")));

    // Projects and tasks are published before the sessions that refer to them, so a slot reacting
    // to new sessions can resolve both. isLoaded_ turns true last, when everything is in place.
    assign(this, projects_, loaded->projects, &ProjectsModel::projectsChanged);
    assign(this, tasks_, std::move(tasks), &ProjectsModel::tasksChanged);
    assign(this, sessions_, std::move(sessions), &ProjectsModel::sessionsChanged);
    assign(this, taskStates_, std::move(states), &ProjectsModel::taskStatesChanged);
    assign(this, isLoaded_, true, &ProjectsModel::isLoadedChanged);
}

QFuture<void> ProjectsModel::save() { return Platform::launch(this, saveTask()); }

Platform::Task<> ProjectsModel::saveTask() {
    // Each attempt to save after a failed load shows that load's error again.
    if (loadError_) {
        setError(loadError_);
        co_return;
    }
    // Before loading ends the lists are incomplete, and saving them would replace the stored
    // library.
    if (!isLoaded_) co_return;
    // Non-trivial temporaries stay out of co_await expressions: g++ 12 destroys them twice.
    QFuture<StoreResult<void>> saving = store_->save(ProjectLibrary{projects_, sessions_, tasks_});
    // The library was copied when the save began, so changes made during the wait need a save of
    // their own. A failed save leaves the lists in memory as they are.
    const StoreResult<void> saved = co_await Platform::awaitedOrDropped(saving);
    if (!saved) {
        setError(ProjectsError::saveFailed());
        qCCritical(TolvaLog::projects()).noquote()
            << QStringLiteral("保存项目列表失败：%1").arg(describe(saved.error()));
    }
}

// Projects.

Project ProjectsModel::makeProject(const QString& path, const std::optional<QString>& name) const {
    // Leaves the machine unset and the kind at its default; callers fill them in where they know
    // better, and append the project themselves.
    Project project;
    project.id = freshID();
    project.name = namedOr(name, path);
    project.path = path;
    project.addedAt = now();
    return project;
}

QFuture<Project> ProjectsModel::addProject(QString folder, std::optional<QString> name) {
    return Platform::launch(this, addProjectTask(folder, name));
}

Platform::Task<Project> ProjectsModel::addProjectTask(QString folder, std::optional<QString> name) {
    const QUrl url = QUrl::fromLocalFile(folder);
    // A folder already known gives back its project unchanged, so the name passed in has no effect
    // then.
    if (auto existing = project(url)) co_return *existing;
    const ResolvedFolder resolved = co_await Platform::awaitedOrDropped(resolver_->resolve(folder));
    // Another addition of the same folder may have finished while the resolver ran.
    if (auto existing = project(url)) co_return *existing;
    Project added = makeProject(folder, name);
    // The resolver's answer sets the kind, and canCreateTask later requires git.
    added.kind = resolved.kind;
    projects_.append(added);
    emit projectsChanged();
    co_return added;
}

Platform::Task<> ProjectsModel::moveOrOpen(Project project, std::optional<QUuid> moving) {
    // The session to move may have closed while the folder was being added; the project is then
    // opened as usual. For a new project both ways run saveTask, which stores the project along
    // with the session.
    if (moving && session(moving))
        co_await moveSessionTask(*moving, project.id);
    else
        co_await openProjectTask(project.id);
}

QFuture<Project> ProjectsModel::openFolder(QUrl folder, std::optional<QString> name, std::optional<QUuid> moving) {
    return Platform::launch(this, openFolderTask(folder, name, moving));
}

Platform::Task<Project> ProjectsModel::openFolderTask(QUrl folder, std::optional<QString> name,
                                                      std::optional<QUuid> moving) {
    // The canonical path serves both for the lookup and as the stored path, so different spellings
    // of one folder lead to one project.
    const QString path = FolderPath::canonical(folder);
    const Project opened = co_await addProjectTask(path, name);
    co_await moveOrOpen(opened, moving);
    co_return opened;
}

QFuture<Project> ProjectsModel::addProject(QString path, std::optional<QString> name, QUuid machine,
                                           std::optional<QUuid> moving) {
    return Platform::launch(this, addProjectTask(path, name, machine, moving));
}

Platform::Task<Project> ProjectsModel::addProjectTask(QString path, std::optional<QString> name, QUuid machine,
                                                      std::optional<QUuid> moving) {
    // Nothing is awaited between this lookup and the append, so no second check for a duplicate is
    // needed, unlike in the local variant. The resolver is not asked, and the kind stays at its
    // default.
    std::optional<Project> found = project(path, machine);
    if (!found) {
        found = makeProject(normalizedPath(path), name);
        found->machine = machine;
        projects_.append(*found);
        emit projectsChanged();
    }
    co_await moveOrOpen(*found, moving);
    co_return *found;
}

QFuture<void> ProjectsModel::openDroppedFolder(QList<QUrl> folders) {
    return Platform::launch(this, openDroppedFolderTask(folders));
}

Platform::Task<> ProjectsModel::openDroppedFolderTask(QList<QUrl> folders) {
    // Folders are opened one after another, so the last one ends up selected. A folder dropped
    // twice adds one project, and its second turn selects the terminal opened by the first.
    for (const QUrl& folder : folders) {
        const QString path = FolderPath::canonical(folder);
        const Project opened = co_await addProjectTask(path);
        co_await openProjectTask(opened.id);
    }
}

void ProjectsModel::select(const QUuid& session, bool isNew) {
    // Stored without comparing, so asking for the session selected last time is announced again
    // and can bring it back to the front.
    selectionRequest_ = SelectionRequest{session, isNew};
    emit selectionRequestChanged();
}

QFuture<void> ProjectsModel::openProject(QUuid workspace) { return Platform::launch(this, openProjectTask(workspace)); }

Platform::Task<> ProjectsModel::openProjectTask(QUuid workspace) {
    if (!project(workspace)) co_return;
    // Searches from the end because new sessions are appended: the one added last is selected. The
    // id may be a project's or a task's, whichever parentID gives.
    for (auto it = sessions_.crbegin(); it != sessions_.crend(); ++it) {
        if (it->parentID() == workspace) {
            select(it->id, false);
            co_return;
        }
    }
    // A task with an entry in taskStates_ is still being prepared or has failed, so its folder may
    // not exist and no terminal is opened there.
    if (task(workspace) && taskStates_.contains(workspace)) co_return;
    co_await newTerminalTask(workspace);
}

QFuture<Session> ProjectsModel::newTerminal() { return Platform::launch(this, newTerminalTask()); }

Platform::Task<Session> ProjectsModel::newTerminalTask() { co_return co_await newTerminalTask(Project::terminalID()); }

QFuture<void> ProjectsModel::renameProject(QUuid id, QString name) {
    return Platform::launch(this, renameProjectTask(id, name));
}

Platform::Task<> ProjectsModel::renameProjectTask(QUuid id, QString name) {
    const auto index = storedIndex(id);
    if (!index) co_return;
    // A blank name resets the project to its folder's name. If that changes nothing, neither a
    // signal nor a save follows.
    const QString renamed = namedOr(name, projects_[*index].path);
    if (renamed == projects_[*index].name) co_return;
    projects_[*index].name = renamed;
    emit projectsChanged();
    co_await saveTask();
}

QFuture<void> ProjectsModel::reorderProject(QUuid moved, QUuid target, bool before) {
    return Platform::launch(this, reorderProjectTask(moved, target, before));
}

Platform::Task<> ProjectsModel::reorderProjectTask(QUuid moved, QUuid target, bool before) {
    const auto index = storedIndex(target);
    if (!index) co_return;
    std::optional<QUuid> following;
    if (*index + 1 < projects_.size()) following = projects_[*index + 1].id;
    // Translates “after the target” into “before its successor”, or the end if there is none. With
    // A, B, C, moving A after B anchors on C and gives B, A, C. Moving C after B anchors on C
    // itself, which moveProjectTask takes as no move.
    const std::optional<QUuid> anchor = before ? std::optional(target) : following;
    co_await moveProjectTask(moved, anchor);
}

Platform::Task<> ProjectsModel::moveProjectTask(QUuid moved, std::optional<QUuid> before) {
    if (before == moved) co_return;
    const auto index = storedIndex(moved);
    if (!index) co_return;
    const Project movedProject = projects_[*index];
    QList<Project> rest;
    for (const Project& project : projects_)
        if (project.id != moved) rest.append(project);
    // The end is the default, used without an anchor and also when the anchor is not found.
    qsizetype position = rest.size();
    if (before) {
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest[i].id == *before) {
                position = i;
                break;
            }
        }
    }
    // The position was counted in the list without the moved project, so no correction is needed
    // for the gap it left. An order that comes out the same is not saved.
    rest.insert(position, movedProject);
    if (rest == projects_) co_return;
    assign(this, projects_, std::move(rest), &ProjectsModel::projectsChanged);
    co_await saveTask();
}

QFuture<void> ProjectsModel::closeProject(QUuid id) { return Platform::launch(this, closeProjectTask(id)); }

Platform::Task<> ProjectsModel::closeProjectTask(QUuid id) {
    const auto index = storedIndex(id);
    if (!index) co_return;
    // Sessions go first: once projectsChanged is emitted the project has neither a session nor an
    // open state, and sidebarProjects leaves it out. The project and its tasks stay stored, so
    // reopenProject can bring it back.
    sessions_.removeIf([&](const Session& session) { return session.projectID == id; });
    emit sessionsChanged();
    projects_[*index].closedAt = now();
    emit projectsChanged();
    co_await saveTask();
}

void ProjectsModel::removeTaskEntries(const QUuid& task) {
    // Forgets the state and any launch still waiting for the task. Both signals are sent even if
    // there was no entry.
    taskStates_.remove(task);
    emit taskStatesChanged();
    pendingLaunches_.remove(task);
    emit pendingLaunchesChanged();
}

QFuture<void> ProjectsModel::removeProject(QUuid id) { return Platform::launch(this, removeProjectTask(id)); }

Platform::Task<> ProjectsModel::removeProjectTask(QUuid id) {
    // The terminals project is not stored, so it cannot be removed. Worktree folders on disk are
    // not touched by this method; deletingTask is what asks git to remove one.
    if (!storedIndex(id)) co_return;
    projects_.removeIf([&](const Project& project) { return project.id == id; });
    emit projectsChanged();
    sessions_.removeIf([&](const Session& session) { return session.projectID == id; });
    emit sessionsChanged();
    // The loop needs the project's tasks to find their entries, so it runs before they leave
    // tasks_.
    for (const ProjectTask& task : tasks_)
        if (task.projectID == id) removeTaskEntries(task.id);
    tasks_.removeIf([&](const ProjectTask& task) { return task.projectID == id; });
    emit tasksChanged();
    co_await saveTask();
}

QFuture<void> ProjectsModel::removeProjects(QUuid machine) {
    return Platform::launch(this, removeProjectsTask(machine));
}

Platform::Task<> ProjectsModel::removeProjectsTask(QUuid machine) {
    // The ids are collected first, because the sessions have to be matched after the projects are
    // gone. All projects of the machine leave with one signal and one save. Tasks are not looked
    // for: canCreateTask refuses projects on a machine.
    QSet<QUuid> ids;
    for (const Project& project : projects_)
        if (project.machine == machine) ids.insert(project.id);
    if (ids.isEmpty()) co_return;
    projects_.removeIf([&](const Project& project) { return ids.contains(project.id); });
    emit projectsChanged();
    sessions_.removeIf([&](const Session& session) { return ids.contains(session.projectID); });
    emit sessionsChanged();
    co_await saveTask();
}

QFuture<void> ProjectsModel::setIcon(std::optional<ProjectIconChoice> icon, QUuid project) {
    return Platform::launch(this, setIconTask(icon, project));
}

Platform::Task<> ProjectsModel::setIconTask(std::optional<ProjectIconChoice> icon, QUuid project) {
    const auto index = storedIndex(project);
    // Choosing the icon already set causes no signal and no save; an empty choice clears it.
    if (!index || projects_[*index].icon == icon) co_return;
    projects_[*index].icon = icon;
    emit projectsChanged();
    co_await saveTask();
}

// Sessions.

QFuture<Session> ProjectsModel::addSession(QUrl directory, QUuid project, std::optional<QUuid> task, QUuid id) {
    return Platform::launch(this, addSessionTask(directory, project, task, id));
}

Platform::Task<Session> ProjectsModel::addSessionTask(QUrl directory, QUuid project, std::optional<QUuid> task,
                                                      QUuid id) {
    // The project argument may be a task's id. If it names task T of project P and no other task
    // is given, the session is stored under P with task T. An id that matches nothing falls back
    // to the terminals project, so a session always has a home.
    const std::optional<ProjectTask> named = this->task(project);
    const QUuid target = named ? named->projectID : project;
    const QUuid projectID = storedIndex(target) ? target : Project::terminalID();
    const std::optional<ProjectTask> candidate =
        this->task(task ? task : (named ? std::optional(named->id) : std::nullopt));

    Session session;
    session.id = id;
    session.projectID = projectID;
    session.directory = FolderPath::canonical(directory);
    session.createdAt = now();
    // A task of a different project is dropped, since the pair would contradict itself.
    if (candidate && candidate->projectID == projectID) session.task = candidate->id;

    reopenProject(projectID);
    sessions_.append(session);
    emit sessionsChanged();
    // The session is in the list before it is selected, so a slot can find it. The selection does
    // not wait for the save.
    select(id, true);
    co_await saveTask();
    co_return session;
}

QFuture<Session> ProjectsModel::newTerminal(QUuid workspace) {
    return Platform::launch(this, newTerminalTask(workspace));
}

Platform::Task<Session> ProjectsModel::newTerminalTask(QUuid workspace) {
    // A task's terminal starts in the task's working directory, a project's in its folder, and an
    // unknown workspace leads to the home directory.
    if (const auto found = task(workspace)) {
        const QUrl directory = folderURL(found->workingDirectory());
        co_return co_await addSessionTask(directory, found->projectID, found->id, freshID());
    }
    const Project target = project(workspace).value_or(terminalProject());
    const QUrl directory = folderURL(target.path);
    co_return co_await addSessionTask(directory, target.id, std::nullopt, freshID());
}

QFuture<Session> ProjectsModel::newTerminalBeside(std::optional<QUuid> id) {
    return Platform::launch(this, newTerminalBesideTask(id));
}

Platform::Task<Session> ProjectsModel::newTerminalBesideTask(std::optional<QUuid> id) {
    const auto found = session(id);
    // The new terminal shares the task or project of the given session. With no session, or one
    // that has closed, it joins the loose terminals.
    const QUuid workspace = found ? found->parentID() : Project::terminalID();
    co_return co_await newTerminalTask(workspace);
}

QFuture<void> ProjectsModel::moveSession(QUuid id, QUuid projectID) {
    return Platform::launch(this, moveSessionTask(id, projectID));
}

Platform::Task<> ProjectsModel::moveSessionTask(QUuid id, QUuid projectID) {
    const auto target = project(projectID);
    if (!target) co_return;
    for (Session& session : sessions_) {
        if (session.id != id) continue;
        if (session.projectID == target->id) co_return;
        session.projectID = target->id;
        // The task belongs to the project being left, so it is cleared; the session's directory
        // stays as it was.
        session.task.reset();
        emit sessionsChanged();
        reopenProject(target->id);
        co_await saveTask();
        // Leaving at once matters: sessions_ may have changed during the save, so neither the loop
        // nor the reference may be used after it.
        co_return;
    }
}

QFuture<void> ProjectsModel::setDirectory(QUrl directory, QUuid id) {
    return Platform::launch(this, setDirectoryTask(directory, id));
}

Platform::Task<> ProjectsModel::setDirectoryTask(QUrl directory, QUuid id) {
    const QString path = FolderPath::canonical(directory);
    for (Session& session : sessions_) {
        if (session.id != id) continue;
        // A report of the same folder ends here and costs no write to the store.
        if (session.directory == path) co_return;
        session.directory = path;
        emit sessionsChanged();
        co_await saveTask();
        co_return;
    }
}

QFuture<void> ProjectsModel::setAgent(std::optional<AgentConversation> agent, QUuid id) {
    return Platform::launch(this, setAgentTask(agent, id));
}

Platform::Task<> ProjectsModel::setAgentTask(std::optional<AgentConversation> agent, QUuid id) {
    for (Session& session : sessions_) {
        if (session.id != id) continue;
        // An empty agent clears the conversation, and an equal one is not saved again.
        if (session.agent == agent) co_return;
        session.agent = std::move(agent);
        emit sessionsChanged();
        co_await saveTask();
        co_return;
    }
}

QFuture<void> ProjectsModel::renameSession(QUuid id, std::optional<QString> name) {
    return Platform::launch(this, renameSessionTask(id, name));
}

Platform::Task<> ProjectsModel::renameSessionTask(QUuid id, std::optional<QString> name) {
    if (name) {
        *name = name->trimmed();
        // A blank name removes the custom name rather than storing an empty one.
        if (name->isEmpty()) name.reset();
    }
    for (Session& session : sessions_) {
        if (session.id != id) continue;
        if (session.name == name) co_return;
        session.name = std::move(name);
        emit sessionsChanged();
        co_await saveTask();
        co_return;
    }
}

QFuture<void> ProjectsModel::closeSessions(QSet<QUuid> ids) { return Platform::launch(this, closeSessionsTask(ids)); }

Platform::Task<> ProjectsModel::closeSessionsTask(QSet<QUuid> ids) {
    // Ids without a session are ignored, and one save covers the whole set.
    sessions_.removeIf([&](const Session& session) { return ids.contains(session.id); });
    emit sessionsChanged();
    co_await saveTask();
}

void ProjectsModel::reopenProject(const QUuid& id) {
    const auto index = storedIndex(id);
    // Does nothing for an open project or for the terminals project. It does not save; its callers
    // do so afterwards.
    if (!index || !projects_[*index].closedAt) return;
    projects_[*index].closedAt.reset();
    emit projectsChanged();
}

void ProjectsModel::requestClose(const QSet<QUuid>& sessions, bool isConfirmed) {
    // Written without the comparison in setCloseRequest, so asking again for the same sessions is
    // announced again.
    closeRequest_ = CloseRequest{sessions, isConfirmed};
    emit closeRequestChanged();
}

void ProjectsModel::requestRename(const QUuid& session) {
    renameRequest_ = RenameRequest{session};
    emit renameRequestChanged();
}

void ProjectsModel::requestSearch() {
    // A new id makes each request differ from the last, though it carries no other content.
    searchRequest_ = freshID();
    emit searchRequestChanged();
}

bool ProjectsModel::adoptSession(const QUuid& id, const QUuid& projectID, const std::optional<QString>& directory,
                                 const std::optional<QUuid>& machine) {
    // Answers true for a session already held, so adopting twice adds nothing. It answers false
    // when saving is not possible or when a session on a machine has no matching project there.
    if (session(id)) return true;
    if (!canSave()) return false;
    std::optional<Project> found = project(projectID);
    // A project on another machine than the session's does not count as found. A local session
    // then goes to the terminals project, while a remote one has no such fallback.
    if (found && found->machine != machine) found.reset();
    if (!found) {
        if (machine) return false;
        found = terminalProject();
    }
    QString path = found->path;
    // A path on another machine is kept as given, because it cannot be resolved against the local
    // file system.
    if (directory) path = machine ? *directory : FolderPath::canonical(folderURL(*directory));

    Session adopted;
    adopted.id = id;
    adopted.createdAt = now();
    adopted.directory = path;
    // A task's id stands for the task: the session is stored under the task's own project,
    // where the next load keeps it.
    if (const auto named = task(found->id)) {
        adopted.projectID = named->projectID;
        adopted.task = named->id;
    } else {
        adopted.projectID = found->id;
        for (const ProjectTask& candidate : tasks_) {
            if (candidate.projectID != found->id) continue;
            // The closing slash keeps siblings apart: a task in “/w/fix” claims “/w/fix/src” but
            // not “/w/fix-2”. The first task that matches is taken.
            const QString inside = candidate.path.endsWith(u'/') ? candidate.path : candidate.path + u'/';
            if (path == candidate.path || path.startsWith(inside)) {
                adopted.task = candidate.id;
                break;
            }
        }
    }
    sessions_.append(adopted);
    emit sessionsChanged();
    reopenProject(adopted.projectID);
    // The caller gets its answer without waiting for the store; the save starts from the event
    // loop.
    QMetaObject::invokeMethod(this, [this] { save(); }, Qt::QueuedConnection);
    return true;
}

// Tasks.

bool ProjectsModel::canCreateTask(const std::optional<QUuid>& id) const {
    if (!worktreeTasks || !id) return false;
    // Needs a stored, local git project. The ids of tasks and of the terminals project are not in
    // the stored list and give false.
    const auto index = storedIndex(*id);
    return index && projects_[*index].kind == Project::Kind::git && !projects_[*index].machine;
}

QFuture<std::optional<TaskRepository>> ProjectsModel::repository(std::optional<QUuid> id) {
    return Platform::launch(this, repositoryTask(id));
}

Platform::Task<std::optional<TaskRepository>> ProjectsModel::repositoryTask(std::optional<QUuid> id) {
    // An empty result stands both for a project that cannot have tasks and for a folder where git
    // finds no repository.
    if (!canCreateTask(id)) co_return std::nullopt;
    const auto found = project(id);
    if (!found) co_return std::nullopt;
    co_return co_await Platform::awaitedOrDropped(worktreeTasks->repository(found->path));
}

QFuture<std::optional<ProjectTask>> ProjectsModel::createTask(NewTaskRequest request) {
    return Platform::launch(this, creatingTask(request));
}

Platform::Task<std::optional<ProjectTask>> ProjectsModel::creatingTask(NewTaskRequest request) {
    if (!canCreateTask(request.projectID)) co_return std::nullopt;
    const auto found = project(request.projectID);
    if (!found) co_return std::nullopt;
    // A copy, because worktreeTasks is a member that may change while git is awaited.
    const WorktreeTaskGit git = *worktreeTasks;
    const std::optional<TaskRepository> facts = co_await Platform::awaitedOrDropped(git.repository(found->path));
    if (!facts) {
        setError(ProjectsError::taskFailed(notARepository(*found)));
        co_return std::nullopt;
    }
    QSet<QString> worktreePaths;
    // Paths of existing tasks are handed to makeTask along with the request, including those whose
    // folder is still being prepared.
    for (const ProjectTask& task : tasks_) worktreePaths.insert(task.path);
    const ProjectTask created = git.makeTask(request.description, request.branch, request.base, request.projectID,
                                             *facts, worktreePaths, request.fallbackName);

    reopenProject(created.projectID);
    tasks_.append(created);
    emit tasksChanged();
    // The task is listed as preparing and saved before git creates its folder, so it is visible
    // meanwhile. If the application ends in between, the next load finds no folder and marks the
    // task as failed.
    taskStates_.insert(created.id, TaskState::preparing());
    emit taskStatesChanged();
    pendingLaunches_.insert(created.id, PendingLaunch{request.agent, request.description.trimmed(), request.runsSetup});
    emit pendingLaunchesChanged();
    co_await saveTask();
    co_await preparingTask(created, *facts);
    // Returned even when the worktree could not be made; the failure is in taskStates_.
    co_return created;
}

Platform::Task<> ProjectsModel::preparingTask(ProjectTask task, TaskRepository repository) {
    if (!worktreeTasks) co_return;
    const std::expected<void, TaskError> created =
        co_await Platform::awaitedOrDropped(worktreeTasks->createWorktree(task, repository));
    if (!created) {
        // A task removed during the wait must not get a state again. On failure the pending launch
        // is kept, so a successful retry still starts the agent.
        if (!this->task(task.id)) co_return;
        taskStates_.insert(task.id, TaskState::failed(created.error().message));
        emit taskStatesChanged();
        qCCritical(TolvaLog::projects()).noquote() << QStringLiteral("建任务的 worktree 失败");
        co_return;
    }
    if (!this->task(task.id)) co_return;
    // No entry means ready, which is what openProjectTask checks before it opens a terminal.
    taskStates_.remove(task.id);
    emit taskStatesChanged();
    // Taken out of the map, so the agent is launched once, however often the task is prepared.
    const std::optional<PendingLaunch> launch =
        pendingLaunches_.contains(task.id) ? std::optional(pendingLaunches_.take(task.id)) : std::nullopt;
    emit pendingLaunchesChanged();

    std::optional<QUuid> launched;
    if (launch) {
        std::optional<QString> setup;
        if (launch->runsSetup) {
            // A file of the repository: off the main thread, however large or slow it is.
            QFuture<std::optional<QString>> reading =
                Platform::inBackground([folder = task.path] { return TaskSetup::command(folder); });
            setup = co_await Platform::awaitedOrDropped(reading);
            // Reading the setup command was another wait in which the project, and the task with
            // it, may have been removed.
            if (!this->task(task.id)) co_return;
        }
        // If the launcher gives an id, the session added below takes it, which ties the two
        // together. Otherwise the session is a plain terminal with a new id.
        launched = launcher_.launchAgent(launch->agent, launch->prompt, setup);
    }
    const QUrl directory = folderURL(task.workingDirectory());
    co_await addSessionTask(directory, task.projectID, task.id, launched.value_or(freshID()));
}

QFuture<void> ProjectsModel::retryTask(QUuid id) { return Platform::launch(this, retryingTask(id)); }

Platform::Task<> ProjectsModel::retryingTask(QUuid id) {
    const auto found = task(id);
    if (!found) co_return;
    // A task already being prepared is left alone. The state is set below before the first wait,
    // so a second retry in quick succession stops here.
    if (const auto state = taskStates_.find(id);
        state != taskStates_.end() && state->kind == TaskState::Kind::preparing)
        co_return;
    if (!worktreeTasks) co_return;
    const auto parent = project(found->projectID);
    if (!parent) co_return;
    taskStates_.insert(id, TaskState::preparing());
    emit taskStatesChanged();
    const std::optional<TaskRepository> facts =
        co_await Platform::awaitedOrDropped(worktreeTasks->repository(parent->path));
    // The model may have changed while git ran.
    const auto current = task(id);
    // The fresh copy, not the one from before the wait, goes on to preparingTask, and a task
    // deleted meanwhile ends the retry.
    if (!current) co_return;
    if (!facts) {
        taskStates_.insert(id, TaskState::failed(notARepository(*parent)));
        emit taskStatesChanged();
        co_return;
    }
    co_await preparingTask(*current, *facts);
}

QFuture<std::optional<bool>> ProjectsModel::taskHasChanges(QUuid id) {
    return Platform::launch(this, taskHasChangesTask(id));
}

Platform::Task<std::optional<bool>> ProjectsModel::taskHasChangesTask(QUuid id) {
    const auto found = task(id);
    // Empty means that the answer is unknown, which callers should keep apart from false, meaning
    // no changes.
    if (!found || !worktreeTasks) co_return std::nullopt;
    co_return co_await Platform::awaitedOrDropped(worktreeTasks->hasChanges(*found));
}

QFuture<TaskDeletion> ProjectsModel::deleteTask(QUuid id) { return Platform::launch(this, deletingTask(id)); }

Platform::Task<TaskDeletion> ProjectsModel::deletingTask(QUuid id) {
    const auto found = task(id);
    const auto state = taskStates_.find(id);
    // While git is still creating the worktree, removing it would collide with that work, so the
    // deletion is refused.
    if (!found || (state != taskStates_.end() && state->kind == TaskState::Kind::preparing))
        co_return TaskDeletion::failed(stillPreparing);

    bool branchKept = false;
    const auto parent = project(found->projectID);
    // Without git support, a parent project or a readable repository there is no worktree to
    // remove through git, and just the model's entries go.
    if (worktreeTasks && parent) {
        const WorktreeTaskGit git = *worktreeTasks;
        if (const std::optional<TaskRepository> facts =
                co_await Platform::awaitedOrDropped(git.repository(parent->path))) {
            const std::expected<bool, TaskError> removed =
                co_await Platform::awaitedOrDropped(git.removeWorktree(*found, facts->root));
            // If git refuses, nothing in the model has changed yet: the task and its sessions
            // stay, and the message goes to the caller.
            if (!removed) co_return TaskDeletion::failed(removed.error().message);
            branchKept = *removed;
        }
    }
    // The task's sessions are removed with it, as their folder is gone.
    sessions_.removeIf([&](const Session& session) { return session.task == id; });
    emit sessionsChanged();
    tasks_.removeIf([&](const ProjectTask& task) { return task.id == id; });
    emit tasksChanged();
    removeTaskEntries(id);
    co_await saveTask();
    // found is a copy, so the branch name is still available after the task has left the list.
    co_return branchKept ? TaskDeletion::branchKept(found->branch) : TaskDeletion::deleted();
}
