/*
 * Collects the ids under which notes may be stored, first asking git for the worktrees of one
 * project after another. A single project whose worktrees can't be known ends the whole listing
 * without a result.
 */
#include "Files/ReviewNotes/ReviewWorkspaces.h"

#include "TolvaCore/Git/GitWorktrees.h"

namespace ReviewWorkspaces {

QSet<QUuid> ids(const QList<Project>& projects, const QList<ProjectTask>& tasks,
                const QHash<QUuid, std::vector<GitWorktree>>& worktrees) {
    QSet<QUuid> ids;
    for (const Project& project : projects) ids.insert(project.id);
    for (const ProjectTask& task : tasks) ids.insert(task.id);
    // A worktree has no id of its own here: one is derived from its project's id and its path. An
    // id met twice counts once in the set.
    for (auto entry = worktrees.cbegin(); entry != worktrees.cend(); ++entry)
        for (const GitWorktree& worktree : entry.value())
            ids.insert(GitWorktree::projectID(entry.key(), worktree.path));
    return ids;
}

// The arguments are taken by value because the coroutine uses them after its awaits, when the
// caller's own may be gone.
Platform::Task<std::optional<QSet<QUuid>>> listed(QList<Project> projects, QList<ProjectTask> tasks,
                                                  WorkspaceHosts hosts) {
    QHash<QUuid, std::vector<GitWorktree>> worktrees;
    for (const Project& project : projects) {
        if (project.machine) co_return std::nullopt;
        // Non-trivial temporaries stay out of co_await expressions: g++ 12 destroys them twice.
        const QFuture<std::optional<std::vector<GitWorktree>>> listing =
            GitWorktrees::list(project.path, hosts.host(project));
        const std::optional<std::vector<GitWorktree>> found = co_await Platform::awaitedOrDropped(listing);
        if (found)
            worktrees.insert(project.id, *found);
        else if (project.kind == Project::Kind::git)
            co_return std::nullopt;
    }
    co_return ids(projects, tasks, worktrees);
}

}  // namespace ReviewWorkspaces
