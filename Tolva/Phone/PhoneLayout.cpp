/*
 * Turns the projects model into per-machine snapshots of projects, sessions and tasks, and carries
 * a phone's rename or close back into that model. A snapshot is built whole from the model's
 * current state and handed on machine by machine, and signals of the model and the artworks
 * trigger the next one. Edits run as a coroutine on the executor's clock, and the model signals
 * they cause lead to a new snapshot in turn.
 */
#include "Tolva/Phone/PhoneLayout.h"

#include "Agents/AgentResume.h"
#include "Projects/ProjectsModel.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/Phone/ChangeRerun.h"

#include <QPromise>

#include <chrono>

namespace PhoneLayout {

namespace {

using namespace TerminalDaemonRecords;

LayoutSession layoutSession(const Session& session) {
    // Stays none unless the session has an agent and AgentResume finds a command for it in the
    // session's directory.
    std::optional<LayoutResume> resume;
    if (session.agent)
        if (const auto command = AgentResume::command(*session.agent, session.directory))
            resume = LayoutResume{session.agent->agent, session.agent->title, *command, session.directory};
    return {session.id, session.name, std::move(resume), session.task};
}

// None means the model holds no state for the task. A state of a kind other than failed reads as
// "preparing".
std::optional<QString> taskState(const ProjectsModel& projects, const QUuid& task) {
    const auto state = projects.taskStates().constFind(task);
    if (state == projects.taskStates().cend()) return std::nullopt;
    return state->kind == TaskState::Kind::failed ? QStringLiteral("failed") : QStringLiteral("preparing");
}

LayoutProject layoutProject(const ProjectsModel& projects, const Project& project, const IconLookup& icon) {
    LayoutProject layout{project.id, project.name, project.path, {}, project.closedAt.has_value(), {}, {}, {}};
    for (const Session& session : projects.sessionsInProject(project.id))
        layout.sessions.push_back(layoutSession(session));
    // The lookup may be an empty function, and calling one throws, so it is tested before the
    // call.
    if (!project.isTerminal() && icon)
        if (const auto shared = icon(project)) {
            layout.icon = shared->light;
            layout.iconDark = shared->dark;
        }
    for (const ProjectTask& task : projects.tasksInProject(project.id))
        layout.tasks.push_back({task.id, task.name, task.branch, task.path, taskState(projects, task.id)});
    return layout;
}

// Finishes on the executor's clock after the delay.
QFuture<void> sleep(Platform::MainExecutor& executor, Platform::MainExecutor::Duration delay) {
    // Shared so that the promise outlives this function, held by the scheduled action until it
    // finishes it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    executor.schedule(delay, [promise] { promise->finish(); });
    return promise->future();
}

}  // namespace

std::optional<Layouts> build(const ProjectsModel& projects, const IconLookup& icon) {
    if (!projects.isLoaded()) return std::nullopt;
    // Starts with an empty list for this machine, so its key exists whatever machines the projects
    // name.
    Layouts layouts{{std::nullopt, {}}};
    QList<Project> all{projects.terminalProject()};
    all += projects.projects();
    for (const Project& project : all) layouts[project.machine].push_back(layoutProject(projects, project, icon));
    return layouts;
}

void update(const ProjectsModel& projects, TerminalSessions& terminals, const IconLookup& icon) {
    const auto layouts = build(projects, icon);
    // Sends nothing before the model has loaded, as an empty layout would look like having no
    // projects.
    if (!layouts) return;
    for (const auto& [machine, layout] : *layouts) terminals.setLayout(layout, machine);
}

std::unique_ptr<ChangeRerun> keepUpdating(ProjectsModel& projects, TerminalSessions& terminals, IconLookup icon,
                                          const ProjectArtworks& artworks, Platform::MainExecutor& executor) {
    // The action holds the model and the registry by reference, so both must outlive the returned
    // object.
    auto rerun = std::make_unique<ChangeRerun>(
        [&projects, &terminals, icon = std::move(icon)] { update(projects, terminals, icon); }, executor);
    rerun->watch(&projects, &ProjectsModel::isLoadedChanged);
    rerun->watch(&projects, &ProjectsModel::projectsChanged);
    rerun->watch(&projects, &ProjectsModel::sessionsChanged);
    rerun->watch(&projects, &ProjectsModel::tasksChanged);
    rerun->watch(&projects, &ProjectsModel::taskStatesChanged);
    rerun->watch(&artworks, &ProjectArtworks::changed);
    rerun->runNow();
    return rerun;
}

namespace {

// The library's own task.
Platform::Task<bool> editing(SessionEdit edit, QUuid session, ProjectsModel* projects,
                             Platform::MainExecutor& executor) {
    if (!projects->canSave()) co_return false;
    // A session that is already gone leaves nothing to do, which counts as done.
    if (!projects->session(session)) co_return true;
    if (const auto* rename = std::get_if<SessionEdit::Rename>(&edit.value)) {
        co_await Platform::awaitedOrDropped(projects->renameSession(session, rename->name));
        co_return true;
    }
    // The window carries the close out; give it about two seconds before removing the session here.
    // (No braced lists in this coroutine: g++ 12 rejects them in its frame.)
    QSet<QUuid> closing;
    closing.insert(session);
    projects->requestClose(closing, true);
    // At most 20 rounds of 100 ms, so 2 seconds; a session that closes after 300 ms ends the loop
    // after about three rounds.
    for (int round = 0; round < 20 && projects->session(session); ++round)
        co_await Platform::awaitedOrDropped(sleep(executor, std::chrono::milliseconds(100)));
    // Looked up again after the last wait, so a session the window has closed by then is not
    // closed twice.
    if (projects->session(session)) co_await Platform::awaitedOrDropped(projects->closeSessions(closing));
    co_return true;
}

}  // namespace

QFuture<bool> applySessionEdit(SessionEdit edit, QUuid session, QPointer<ProjectsModel> projects,
                               Platform::MainExecutor& executor) {
    if (!projects) return Platform::finished(false);
    return Platform::launch(projects, editing(std::move(edit), session, projects, executor));
}

}  // namespace PhoneLayout
