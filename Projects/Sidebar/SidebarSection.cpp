/*
 * Sorts a project's flat list of items into worktree groups and an agent list ordered by urgency,
 * and derives the ids that name sections, groups and workspaces. Both lists are computed afresh
 * from the section's items and tasks on each call.
 */
#include "Projects/Sidebar/SidebarSection.h"

#include <algorithm>
#include <iterator>

QString sidebarUuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

SidebarTask::SidebarTask(ProjectTask task, std::optional<TaskState> state, std::optional<DiffStat> lines)
    : task(std::move(task)), state(std::move(state)) {
    // Zero changes are stored as no counts at all, so a value here means at least one changed
    // line.
    if (lines && lines->added + lines->removed > 0) this->lines = lines;
}

QString SidebarWorktreeGroup::id() const {
    // The main checkout has no worktree, so its id ends in the dash with no path after it.
    return QStringLiteral("worktree-") + sidebarUuidText(project) + u'-' + (worktree ? worktree->path : QString());
}

QUuid SidebarWorktreeGroup::workspaceID() const {
    // A task's group uses the task's own id; other groups derive one from project and path.
    if (task) return task->task.id;
    return GitWorktree::projectID(project, worktree ? worktree->path : QString());
}

SidebarSection::SidebarSection(Project project, QList<SidebarItem> items, std::optional<MachineHeading> heading)
    : project(std::move(project)), items(std::move(items)), heading(std::move(heading)) {}

QString SidebarSection::id() const { return QStringLiteral("project-") + sidebarUuidText(project.id); }

QList<SidebarWorktreeGroup> SidebarSection::worktreeGroups() const {
    QList<SidebarWorktreeGroup> groups;
    // Tasks get their groups first, so one without any items still appears.
    for (const SidebarTask& task : tasks)
        groups.append(
            {project.id, GitWorktree{task.task.path, task.task.branch, std::nullopt, task.task.name}, {}, task});
    QList<SidebarItem> mainCheckout;
    for (const SidebarItem& item : items) {
        if (!item.worktree) {
            mainCheckout.append(item);
            continue;
        }
        // Paths are compared exactly, and the first match takes the item.
        const auto group = std::ranges::find_if(groups, [&](const SidebarWorktreeGroup& candidate) {
            return candidate.worktree && candidate.worktree->path == item.worktree->path;
        });
        if (group != groups.end())
            group->items.append(item);
        else
            groups.append({project.id, item.worktree, {item}, std::nullopt});
    }
    // Goes to the front, but only when it has items.
    if (!mainCheckout.isEmpty()) groups.prepend({project.id, std::nullopt, mainCheckout, std::nullopt});
    return groups;
}

QList<SidebarItem> SidebarSection::agentItems() const {
    static constexpr auto rank = [](AgentStatus status) {
        switch (status) {
        case AgentStatus::needsInput: return 0;
        case AgentStatus::failed: return 1;
        case AgentStatus::working: return 2;
        case AgentStatus::done: return 3;
        case AgentStatus::idle: return 4;
        }
        // Reached only by a value outside the cases above, which then ranks with idle.
        return 4;
    };
    QList<SidebarItem> agents;
    std::ranges::copy_if(items, std::back_inserter(agents),
                         [](const SidebarItem& item) { return item.agent.has_value(); });
    // Stable, so equal ranks keep their order: working A, failed B, working C becomes B, A, C.
    std::ranges::stable_sort(agents, {}, [](const SidebarItem& item) { return rank(item.status); });
    return agents;
}
