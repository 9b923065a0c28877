#pragma once

#include "Platform/Async/MainTask.h"
#include "Projects/ProjectsRequests.h"
#include "Projects/WorktreeTaskGit.h"
#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Stores/ProjectStore.h"
#include "TolvaCore/Remote/RemoteMachineAccess.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// What a new task's first terminal is to start once its worktree exists.
struct PendingLaunch {
    std::optional<AgentKind> agent;
    QString prompt;
    bool runsSetup = false;
};

// The user's projects, their terminal sessions and worktree tasks, with the requests the
// window acts on. Main thread only. Each observed field has a change signal: assigning an
// equal whole value stays silent, a change made in place always signals. Operations are
// coroutines that run up to their first wait at once; an unknown id makes them do nothing.
class ProjectsModel : public QObject {
    Q_OBJECT
public:
    // What a new task asks of the agent launches. Left out: no agent is offered, none starts.
    class Launcher {
    public:
        virtual ~Launcher() = default;
        // The session id the launch waits under; none when there is nothing to run.
        virtual std::optional<QUuid> launchAgent(std::optional<AgentKind>, const QString& /*prompt*/,
                                                 const std::optional<QString>& /*setup*/) {
            return std::nullopt;
        }
        // The agents a new task may start.
        virtual QList<AgentKind> taskAgents() const { return {}; }

        // The launcher that starts nothing.
        static Launcher& none();
    };

    // The launcher outlives the model.
    ProjectsModel(std::shared_ptr<ProjectStore> store, std::shared_ptr<ProjectResolver> resolver,
                  const QUrl& homeDirectory, Launcher& launcher = Launcher::none(), QObject* parent = nullptr);

    // Set once at start-up.
    QPointer<RemoteMachineAccess> remote;
    std::optional<WorktreeTaskGit> worktreeTasks;
    Launcher& launcher() const { return launcher_; }

    // Observed fields.
    const QList<Project>& projects() const { return projects_; }
    const QList<Session>& sessions() const { return sessions_; }
    const QList<ProjectTask>& tasks() const { return tasks_; }
    const QHash<QUuid, TaskState>& taskStates() const { return taskStates_; }
    const QHash<QUuid, PendingLaunch>& pendingLaunches() const { return pendingLaunches_; }
    bool isLoaded() const { return isLoaded_; }
    const std::optional<SelectionRequest>& selectionRequest() const { return selectionRequest_; }
    const std::optional<CloseRequest>& closeRequest() const { return closeRequest_; }
    const std::optional<RenameRequest>& renameRequest() const { return renameRequest_; }
    const std::optional<QUuid>& searchRequest() const { return searchRequest_; }
    const std::optional<ProjectsSheet>& presentedSheet() const { return presentedSheet_; }
    const std::optional<ProjectsError>& error() const { return error_; }
    const std::optional<ProjectsError>& loadError() const { return loadError_; }
    const QString& homeDirectory() const { return homeDirectory_; }

    // Views set these directly: tab strips ask to close or rename, sheets and alerts are dismissed.
    void setCloseRequest(std::optional<CloseRequest> request);
    void setRenameRequest(std::optional<RenameRequest> request);
    void setPresentedSheet(std::optional<ProjectsSheet> sheet);
    void setError(std::optional<ProjectsError> error);

    // Lookups; the first match in list order wins.
    bool canSave() const { return isLoaded_ && !loadError_; }
    Project terminalProject() const;
    QList<Project> sidebarProjects() const;
    QList<Project> taskProjects() const;
    std::optional<Project> project(const std::optional<QUuid>& id) const;
    std::optional<Project> project(const QUrl& folder) const;
    std::optional<Project> project(const QString& path, const QUuid& machine) const;
    std::optional<Session> session(const std::optional<QUuid>& id) const;
    // The project a session belongs to; its machine is the one the session's terminal runs on.
    std::optional<Project> projectOfSession(const QUuid& session) const;
    QList<Session> sessionsInProject(const QUuid& project) const;
    QList<Session> sessionsInTask(const QUuid& workspace) const;
    std::optional<ProjectTask> task(const std::optional<QUuid>& id) const;
    QList<ProjectTask> tasksInProject(const QUuid& project) const;
    std::optional<QString> machineName(const Project& project) const;

    // Loading and saving.
    QFuture<void> load();
    QFuture<void> save();

    // Projects.
    QFuture<Project> addProject(QString folder, std::optional<QString> name = std::nullopt);
    QFuture<Project> openFolder(QUrl folder, std::optional<QString> name, std::optional<QUuid> moving);
    QFuture<Project> addProject(QString path, std::optional<QString> name, QUuid machine, std::optional<QUuid> moving);
    QFuture<void> openDroppedFolder(QList<QUrl> folders);
    QFuture<void> openProject(QUuid workspace);
    QFuture<Session> newTerminal();
    QFuture<void> renameProject(QUuid id, QString name);
    QFuture<void> reorderProject(QUuid moved, QUuid target, bool before);
    QFuture<void> closeProject(QUuid id);
    QFuture<void> removeProject(QUuid id);
    QFuture<void> removeProjects(QUuid machine);
    QFuture<void> setIcon(std::optional<ProjectIconChoice> icon, QUuid project);

    // Sessions.
    QFuture<Session> addSession(QUrl directory, QUuid project, std::optional<QUuid> task, QUuid id);
    QFuture<Session> newTerminal(QUuid workspace);
    QFuture<Session> newTerminalBeside(std::optional<QUuid> session);
    QFuture<void> moveSession(QUuid session, QUuid project);
    QFuture<void> setDirectory(QUrl directory, QUuid session);
    QFuture<void> setAgent(std::optional<AgentConversation> agent, QUuid session);
    QFuture<void> renameSession(QUuid session, std::optional<QString> name);
    QFuture<void> closeSessions(QSet<QUuid> sessions);
    void reopenProject(const QUuid& id);
    void requestClose(const QSet<QUuid>& sessions, bool isConfirmed);
    void requestRename(const QUuid& session);
    void requestSearch();
    // A session a daemon holds and the window does not list; true when the window knows it afterwards.
    bool adoptSession(const QUuid& session, const QUuid& project, const std::optional<QString>& directory,
                      const std::optional<QUuid>& machine);

    // Tasks.
    bool canCreateTask(const std::optional<QUuid>& project) const;
    QFuture<std::optional<TaskRepository>> repository(std::optional<QUuid> project);
    QFuture<std::optional<ProjectTask>> createTask(NewTaskRequest request);
    QFuture<void> retryTask(QUuid id);
    QFuture<std::optional<bool>> taskHasChanges(QUuid id);
    QFuture<TaskDeletion> deleteTask(QUuid id);

signals:
    void projectsChanged();
    void sessionsChanged();
    void tasksChanged();
    void taskStatesChanged();
    void pendingLaunchesChanged();
    void isLoadedChanged();
    void selectionRequestChanged();
    void closeRequestChanged();
    void renameRequestChanged();
    void searchRequestChanged();
    void presentedSheetChanged();
    void errorChanged();
    void loadErrorChanged();

private:
    Platform::Task<> loadTask();
    Platform::Task<> saveTask();
    Platform::Task<Project> addProjectTask(QString folder, std::optional<QString> name = std::nullopt);
    Platform::Task<Project> openFolderTask(QUrl folder, std::optional<QString> name, std::optional<QUuid> moving);
    Platform::Task<Project> addProjectTask(QString path, std::optional<QString> name, QUuid machine,
                                           std::optional<QUuid> moving);
    Platform::Task<> openDroppedFolderTask(QList<QUrl> folders);
    Platform::Task<> openProjectTask(QUuid workspace);
    Platform::Task<Session> newTerminalTask();
    Platform::Task<> renameProjectTask(QUuid id, QString name);
    Platform::Task<> reorderProjectTask(QUuid moved, QUuid target, bool before);
    Platform::Task<> moveProjectTask(QUuid moved, std::optional<QUuid> before);
    Platform::Task<> closeProjectTask(QUuid id);
    Platform::Task<> removeProjectTask(QUuid id);
    Platform::Task<> removeProjectsTask(QUuid machine);
    Platform::Task<> setIconTask(std::optional<ProjectIconChoice> icon, QUuid project);
    Platform::Task<Session> addSessionTask(QUrl directory, QUuid project, std::optional<QUuid> task, QUuid id);
    Platform::Task<Session> newTerminalTask(QUuid workspace);
    Platform::Task<Session> newTerminalBesideTask(std::optional<QUuid> session);
    Platform::Task<> moveSessionTask(QUuid session, QUuid project);
    Platform::Task<> setDirectoryTask(QUrl directory, QUuid session);
    Platform::Task<> setAgentTask(std::optional<AgentConversation> agent, QUuid session);
    Platform::Task<> renameSessionTask(QUuid session, std::optional<QString> name);
    Platform::Task<> closeSessionsTask(QSet<QUuid> sessions);
    Platform::Task<std::optional<TaskRepository>> repositoryTask(std::optional<QUuid> project);
    Platform::Task<std::optional<ProjectTask>> creatingTask(NewTaskRequest request);
    Platform::Task<> preparingTask(ProjectTask task, TaskRepository repository);
    Platform::Task<> retryingTask(QUuid id);
    Platform::Task<std::optional<bool>> taskHasChangesTask(QUuid id);
    Platform::Task<TaskDeletion> deletingTask(QUuid id);
    void select(const QUuid& session, bool isNew);
    Platform::Task<> moveOrOpen(Project project, std::optional<QUuid> moving);
    Project makeProject(const QString& path, const std::optional<QString>& name) const;
    std::optional<qsizetype> storedIndex(const QUuid& id) const;
    void removeTaskEntries(const QUuid& task);

    std::shared_ptr<ProjectStore> store_;
    Launcher& launcher_;
    std::shared_ptr<ProjectResolver> resolver_;
    QString homeDirectory_;

    QList<Project> projects_;
    QList<Session> sessions_;
    QList<ProjectTask> tasks_;
    QHash<QUuid, TaskState> taskStates_;
    QHash<QUuid, PendingLaunch> pendingLaunches_;
    bool isLoaded_ = false;
    std::optional<SelectionRequest> selectionRequest_;
    std::optional<CloseRequest> closeRequest_;
    std::optional<RenameRequest> renameRequest_;
    std::optional<QUuid> searchRequest_;
    std::optional<ProjectsSheet> presentedSheet_;
    std::optional<ProjectsError> error_;
    std::optional<ProjectsError> loadError_;
};
