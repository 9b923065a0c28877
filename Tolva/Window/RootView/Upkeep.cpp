/*
 * Keeps the selection on sessions that changed workspace, and lists the projects to watch and the
 * workspace ids in use. The lists are computed from the models on each call and change nothing;
 * just the moved-session step changes state, by comparing the session list before and after.
 */
#include "Tolva/Window/RootView.h"

#include "Agents/AgentMonitor.h"
#include "Projects/ProjectsModel.h"
#include "TolvaCore/Git/GitWorktrees.h"

#include <algorithm>

// MARK: upkeep

void RootView::followMovedSessions(const QList<Session>& before, const QList<Session>& after) {
    for (const Session& session : after) {
        const auto old = std::find_if(before.begin(), before.end(),
                                      [&](const Session& candidate) { return candidate.id == session.id; });
        if (old == before.end()) continue;
        const QUuid from = old->parentID();
        const QUuid to = session.parentID();
        if (from == to) continue;
        // The layout is built with the old session list, since in the new one the session no
        // longer belongs to that workspace. Only the selected tab of the active pane is followed.
        const PaneLayout previous = layout(from, before);
        const auto active = previous.pane(previous.activePane);
        if (!active || active->selected != session.id) continue;
        select(session.id, to);
        if (selectedWorkspace() == from) {
            // The project is expanded so the moved session's row can show; the set is changed
            // directly, so the update has to be scheduled here.
            if (collapsedProjects_.remove(session.projectID)) scheduleUpdate();
            setSelectedWorkspace(to);
        }
    }
}

QList<Project> RootView::watchedProjects() const {
    ProjectsModel& projects = models_.projects;
    QList<Project> listed;
    for (const Project& project : projects.sidebarProjects())
        if (!project.isTerminal()) listed << project;
    QList<Project> worktrees;
    const QHash<QUuid, GitChanges>& changes = models_.neighbours.changes->changes();
    for (const Project& owner : listed) {
        // Tasks that already have a recorded state are skipped.
        for (const ProjectTask& task : projects.tasksInProject(owner.id))
            if (!projects.taskStates().contains(task.id)) worktrees << task.project(owner);
        const auto found = changes.constFind(owner.id);
        if (found == changes.constEnd() || found->worktrees.size() < 2) continue;
        for (const Session& session : projects.sessionsInProject(owner.id)) {
            if (session.task) continue;
            const auto activity = models_.agents.activity(session.id);
            const QString directory = workingFolder(activity, session.directory);
            const auto worktree = GitWorktrees::worktree(directory, owner.path, found->worktrees);
            if (!worktree) continue;
            // Several sessions can run in one worktree, so a path already listed isn't added
            // again.
            if (std::any_of(worktrees.begin(), worktrees.end(),
                            [&](const Project& known) { return known.path == worktree->path; }))
                continue;
            worktrees << worktree->project(owner);
        }
    }
    QList<Project> linked;
    if (const auto shown = models_.neighbours.linked->selectedPresentation(); shown && !shown->isTerminalsGroup)
        linked << shown->project;
    return listed + worktrees + linked;
}

QSet<QUuid> RootView::liveWorkspaceIDs() const {
    QSet<QUuid> ids = models_.neighbours.linked->sectionIDs();
    for (const Project& project : models_.projects.sidebarProjects()) ids.insert(project.id);
    for (const ProjectTask& task : models_.projects.tasks()) ids.insert(task.id);
    return ids;
}
