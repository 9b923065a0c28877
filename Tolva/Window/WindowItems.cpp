/*
 * Builds a window's rows by joining projects, sessions, agent activity, git changes and open
 * documents when asked. sections() makes one section per sidebar project through section(), which
 * gets its rows from sessionItem() and its tasks from sidebarTask(), and then groups the result by
 * machine. The other methods answer what a tab, session or document belongs to, from the same
 * models. No result is kept here, so a caller asks again after a model changes. The neighbours'
 * documents, changes and linked pointers are used without a null check and must be set.
 */
#include "Tolva/Window/WindowItems.h"

#include "Agents/AgentMonitor.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Sidebar/SidebarSamples.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "TolvaCore/Git/GitWorktrees.h"
#include "TolvaUI/Controls/PathLabel.h"
#include "TolvaUI/DesktopWords.h"

#include <QCoreApplication>

#include <algorithm>

WindowItems::WindowItems(const WindowModels& models, std::optional<qsizetype> sampleStep)
    : models_(models), sampleStep_(sampleStep) {}

QList<SidebarSection> WindowItems::sections() const {
    if (sampleStep_) {
        QList<SidebarSection> samples = SidebarSamples::sections(models_.projects.projects(), *sampleStep_);
        // Keeps the samples to the rule section() follows: only rows with an agent are listed.
        for (SidebarSection& section : samples)
            section.items.removeIf([](const SidebarItem& item) { return !item.agent; });
        return samples;
    }
    QList<SidebarSection> list;
    for (const Project& project : models_.projects.sidebarProjects()) list << section(project);
    return addingMachineHeadings(list);
}

SidebarSection WindowItems::section(const Project& project) const {
    ProjectsModel& projects = models_.projects;
    const QHash<QUuid, GitChanges>& changes = models_.neighbours.changes->changes();
    const auto found = changes.constFind(project.id);
    // A project without an entry stays distinct from one with empty changes: it gets no git
    // status, and its worktrees come from its tasks alone.
    const std::optional<GitChanges> projectChanges =
        found == changes.constEnd() ? std::nullopt : std::optional<GitChanges>(*found);
    const QList<ProjectTask> tasks = projects.tasksInProject(project.id);
    const auto taskWorktree = [](const ProjectTask& task) {
        return GitWorktree{task.path, task.branch, std::nullopt, task.name};
    };
    std::vector<GitWorktree> worktrees = projectChanges ? projectChanges->worktrees : std::vector<GitWorktree>();
    // Tasks are compared with git's own list, not with the growing one. A task whose path git
    // already lists adds nothing, so that worktree keeps git's record; a task git has not listed
    // yet is appended.
    const std::vector<GitWorktree> listed = worktrees;
    for (const ProjectTask& task : tasks)
        if (std::none_of(listed.begin(), listed.end(), [&](const GitWorktree& tree) { return tree.path == task.path; }))
            worktrees.push_back(taskWorktree(task));

    QList<SidebarItem> items;
    for (const Session& session : projects.sessionsInProject(project.id)) {
        SidebarItem item = sessionItem(session);
        // Plain terminals get no row in the sidebar, though sessionItems() and navigationEntries()
        // still count them.
        if (!item.agent) continue;
        const auto activity = models_.agents.activity(session.id);
        const QString directory = workingFolder(activity, session.directory);
        // A session's own task settles its worktree. Otherwise the folder is matched, and only
        // with two or more worktrees, since a single one tells nothing apart: git listing just the
        // main folder gives 1 and no label, while one further unlisted task makes 2 and the match
        // runs.
        if (const auto task = projects.task(session.task))
            item.setWorktree(taskWorktree(*task), directory);
        else if (worktrees.size() >= 2 && !project.isTerminal())
            item.setWorktree(GitWorktrees::worktree(directory, project.path, worktrees), directory);
        items << item;
    }
    SidebarSection made(project, items);
    for (const ProjectTask& task : tasks) made.tasks << sidebarTask(task);
    // Set whenever changes are known, so 0 ahead and 0 behind still makes a status.
    if (projectChanges) made.git = SidebarGitStatus{projectChanges->tracking.ahead, projectChanges->tracking.behind};
    return made;
}

// Groups the sections by machine, this computer first, and keeps their given order within a group.
// Every section comes out once, as each machine a section names ends up in the order.
QList<SidebarSection> WindowItems::addingMachineHeadings(const QList<SidebarSection>& sections) const {
    RemoteMachineAccess* remote = models_.projects.remote;
    const QList<RemoteMachine> machines = remote ? remote->machines() : QList<RemoteMachine>();
    QList<QUuid> order;
    // Machines come in the order of the remote access, and those without a section are left out.
    // Machines it does not list follow in order of first appearance: with A, B, C listed and
    // sections on C, X, A, the order is A, C, X.
    for (const RemoteMachine& machine : machines)
        if (std::any_of(sections.begin(), sections.end(),
                        [&](const SidebarSection& section) { return section.project.machine == machine.id; }))
            order << machine.id;
    for (const SidebarSection& section : sections)
        if (section.project.machine && !order.contains(*section.project.machine)) order << *section.project.machine;
    // With every project on this computer there is nothing to tell apart, so not even this
    // computer gets a heading.
    if (order.isEmpty()) return sections;

    QList<SidebarSection> result;
    // Only the group's first section carries the heading; the others have theirs cleared. A
    // machine without sections adds nothing, so this computer's heading is absent when all
    // projects are elsewhere.
    const auto appendGroup = [&](const std::optional<QUuid>& machine, const MachineHeading& heading) {
        bool first = true;
        for (const SidebarSection& section : sections) {
            if (section.project.machine != machine) continue;
            SidebarSection headed = section;
            headed.heading = first ? std::optional(heading) : std::nullopt;
            first = false;
            result << headed;
        }
    };
    appendGroup(std::nullopt, MachineHeading{std::nullopt, DesktopWords::thisComputer(), std::nullopt, false});
    for (const QUuid& machine : order) {
        const auto named = std::find_if(machines.begin(), machines.end(),
                                        [&](const RemoteMachine& candidate) { return candidate.id == machine; });
        // A project may name a machine that is no longer listed, or there may be no remote access
        // at all; its sections still show, under this name.
        const QString name =
            named == machines.end() ? QCoreApplication::translate("WindowItems", "Unknown Machine") : named->name;
        appendGroup(machine, MachineHeading{machine, name, remote ? remote->state(machine) : std::nullopt, false});
    }
    return result;
}

SidebarTask WindowItems::sidebarTask(const ProjectTask& task) const {
    const QHash<QUuid, TaskState>& states = models_.projects.taskStates();
    const auto state = states.constFind(task.id);
    std::optional<DiffStat> lines;
    const QHash<QUuid, GitChanges>& changes = models_.neighbours.changes->changes();
    // Tasks share the changes table with projects, under their own ids. A total of 0 added and 0
    // removed counts as no line count, so a task without changes shows none.
    if (const auto found = changes.constFind(task.id);
        found != changes.constEnd() && found->total.added + found->total.removed >= 1)
        lines = found->total;
    return SidebarTask(task, state == states.constEnd() ? std::nullopt : std::optional(*state), lines);
}

SidebarItem WindowItems::sessionItem(const Session& session) const {
    const auto terminal = models_.terminals.session(session.id);
    // A session whose terminal is not open passes no terminal title; the program name and the
    // activity are looked up by session id either way.
    return SidebarItem::terminal(session, models_.projects.project(session.parentID()),
                                 terminal ? terminal->title() : std::nullopt, models_.terminals.programName(session.id),
                                 models_.agents.activity(session.id));
}

// Takes all sessions of the workspace, including those without an agent, which section() leaves
// out.
QList<SidebarItem> WindowItems::sessionItems(const QUuid& workspace) const {
    QList<SidebarItem> items;
    for (const Session& session : models_.projects.sessionsInTask(workspace)) items << sessionItem(session);
    return items;
}

SidebarItem WindowItems::documentItem(const OpenDocument& document) const {
    const DocumentTarget& target = document.target;
    // Only paths on this computer are abbreviated; a document on another machine shows its path in
    // full.
    const QString path = target.machine ? target.absolutePath() : PathLabel::abbreviated(target.absolutePath());
    SidebarItem item;
    item.id = document.id;
    item.kind = SidebarItem::Kind::document;
    item.title = document.title();
    item.subtitle = path;
    item.directory = path;
    item.isPreview = document.isPreview;
    item.symbol = document.symbolName();
    item.fileIcon = document.fileIconName();
    item.isModified = models_.neighbours.documents->unsaved().contains(document.id);
    return item;
}

// Each entry pairs the owning project's id with the workspace to go to, so a task's entry still
// names its project first. Workspaces without sessions are left out: project "Site" with sessions
// in itself and in its task "Login" gives "Site" and "Site · Login".
WindowItems::NavigationEntries WindowItems::navigationEntries(const SidebarSection& section) const {
    ProjectsModel& projects = models_.projects;
    const Project& owner = section.project;
    NavigationEntries entries;
    if (!projects.sessionsInTask(owner.id).isEmpty()) entries.append({owner.id, {owner.id, owner.name}});
    for (const SidebarTask& task : section.tasks)
        if (!projects.sessionsInTask(task.task.id).isEmpty())
            entries.append({owner.id, {task.task.id, owner.name + QStringLiteral(" · ") + task.task.name}});
    return entries;
}

QString WindowItems::automaticTitle(const QUuid& id) const {
    auto session = models_.projects.session(id);
    if (!session) return {};
    // With the name cleared, the title comes from the same code that builds the session's row, so
    // the two cannot drift apart.
    session->name.reset();
    return sessionItem(*session).title;
}

// Sessions are tried before documents; an id that is neither gives none.
std::optional<QUuid> WindowItems::workspace(const QUuid& tab) const {
    if (const auto session = models_.projects.session(tab)) return session->parentID();
    if (const auto document = models_.neighbours.documents->document(tab)) return document->workspace;
    return std::nullopt;
}

std::optional<Project> WindowItems::worktreeProject(const Session& session, const Project& project) const {
    if (project.isTerminal()) return std::nullopt;
    const QHash<QUuid, GitChanges>& changes = models_.neighbours.changes->changes();
    const auto found = changes.constFind(project.id);
    // Only the worktrees git reports count here, without the tasks section() adds. One worktree or
    // fewer means the project itself is the answer, so none is returned.
    if (found == changes.constEnd() || found->worktrees.size() <= 1) return std::nullopt;
    const auto activity = models_.agents.activity(session.id);
    const QString directory = workingFolder(activity, session.directory);
    const auto worktree = GitWorktrees::worktree(directory, project.path, found->worktrees);
    if (!worktree) return std::nullopt;
    return worktree->project(project);
}

// The document's path below the folder the changes cover, or none when it lies outside or its
// target is not a file in one of these three kinds.
std::optional<QString> WindowItems::relativePath(const OpenDocument& document, const GitChanges& changes) {
    const DocumentTarget& target = document.target;
    if (target.kind != DocumentTarget::Kind::workingTree && target.kind != DocumentTarget::Kind::commitFile &&
        target.kind != DocumentTarget::Kind::file)
        return std::nullopt;
    const QString full = target.absolutePath();
    const QString base = DocumentTarget::file(changes.root, changes.prefix).absolutePath();
    // The slash keeps sibling folders apart: with base "/work/app", "/work/app2/a.cpp" does not
    // match, while "/work/app/src/a.cpp" gives "src/a.cpp". The base folder itself gives none.
    if (!full.startsWith(base + u'/')) return std::nullopt;
    return full.mid(base.size() + 1);
}

std::optional<OpenDocument> WindowItems::linkedDocument() const {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    const auto shown = linked.selectedPresentation();
    if (!shown) return std::nullopt;
    const auto document = models_.neighbours.documents->document(linked.document());
    // The remembered document may belong to another project than the selected session's; it is
    // then not shown beside it.
    if (!document || document->workspace != shown->project.id) return std::nullopt;
    return document;
}
