/*
 * Builds the sidebar's sections, rows and headings from projects, tasks, sessions, git changes and
 * linked sessions, and translates between the highlighted row and the window's selection. Each
 * read builds the lists afresh from the models, and local sections are grouped by machine before
 * the linked ones follow. Sessions without an agent get no row, so the code that picks the
 * highlighted row falls back to the session's workspace or project. Selecting a row goes the other
 * way: linked rows are tried first, then sample rows, then sessions, then projects and tasks.
 * Changes to visibility and collapsed projects schedule an update only when the value differs.
 */
#include "Tolva/Window/RootView.h"

#include "Agents/AgentMonitor.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Sidebar/SidebarSamples.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "TolvaCore/Git/GitWorktrees.h"
#include "TolvaUI/Controls/PathLabel.h"
#include "TolvaUI/DesktopWords.h"

#include <QPointer>

#include <algorithm>

// MARK: sidebar sections and items

std::optional<Project> RootView::project(const std::optional<QUuid>& id) const {
    return models_.projects.project(id);
}

QList<SidebarSection> RootView::sections() const {
    if (usesSampleData_) {
        QList<SidebarSection> samples = SidebarSamples::sections(models_.projects.projects(), sampleStep_);
        for (SidebarSection& section : samples)
            section.items.removeIf([](const SidebarItem& item) { return !item.agent; });
        return samples;
    }
    QList<SidebarSection> list;
    for (const Project& project : models_.projects.sidebarProjects()) list << section(project);
    return addingMachineHeadings(list);
}

QList<SidebarSection> RootView::sidebarSections() const {
    QList<SidebarSection> list = sections();
    const QList<SidebarSection> linked = models_.neighbours.linked->sections();
    if (linked.isEmpty()) return list;
    // Once linked sections follow, the local ones need a heading to be told apart; a first section
    // that has one already is left alone.
    if (!list.isEmpty() && !list.first().heading)
        list.first().heading = MachineHeading{std::nullopt, DesktopWords::thisComputer(), std::nullopt, false};
    return list + linked;
}

SidebarSection RootView::section(const Project& project) const {
    ProjectsModel& projects = models_.projects;
    const QHash<QUuid, GitChanges>& changes = models_.neighbours.changes->changes();
    const auto found = changes.constFind(project.id);
    const std::optional<GitChanges> projectChanges =
        found == changes.constEnd() ? std::nullopt : std::optional<GitChanges>(*found);
    const QList<ProjectTask> tasks = projects.tasksInProject(project.id);
    const auto taskWorktree = [](const ProjectTask& task) {
        return GitWorktree{task.path, task.branch, std::nullopt, task.name};
    };
    std::vector<GitWorktree> worktrees = projectChanges ? projectChanges->worktrees : std::vector<GitWorktree>();
    const std::vector<GitWorktree> listed = worktrees;
    // A task whose folder is not among the reported worktrees is added, so a session running there
    // can still be matched.
    for (const ProjectTask& task : tasks)
        if (std::none_of(listed.begin(), listed.end(), [&](const GitWorktree& tree) { return tree.path == task.path; }))
            worktrees.push_back(taskWorktree(task));

    QList<SidebarItem> items;
    for (const Session& session : projects.sessionsInProject(project.id)) {
        SidebarItem item = sessionItem(session);
        if (!item.agent) continue;
        const auto activity = models_.agents.activity(session.id);
        const QString directory = workingFolder(activity, session.directory);
        // The task named by the session wins. Otherwise the working folder decides, and only when
        // there are at least two worktrees: with just one there is nothing to tell apart.
        if (const auto task = projects.task(session.task))
            item.setWorktree(taskWorktree(*task), directory);
        else if (worktrees.size() >= 2 && !project.isTerminal())
            item.setWorktree(GitWorktrees::worktree(directory, project.path, worktrees), directory);
        items << item;
    }
    SidebarSection made(project, items);
    for (const ProjectTask& task : tasks) made.tasks << sidebarTask(task);
    if (projectChanges) made.git = SidebarGitStatus{projectChanges->tracking.ahead, projectChanges->tracking.behind};
    return made;
}

QList<SidebarSection> RootView::addingMachineHeadings(const QList<SidebarSection>& sections) const {
    RemoteMachineAccess* remote = models_.projects.remote;
    const QList<RemoteMachine> machines = remote ? remote->machines() : QList<RemoteMachine>();
    // Known machines that have sections come first, in the machine list's order, then machines the
    // list doesn't name, in section order. With machines A, B, C and sections on C, X, A the order
    // is A, C, X.
    QList<QUuid> order;
    for (const RemoteMachine& machine : machines)
        if (std::any_of(sections.begin(), sections.end(),
                        [&](const SidebarSection& section) { return section.project.machine == machine.id; }))
            order << machine.id;
    for (const SidebarSection& section : sections)
        if (section.project.machine && !order.contains(*section.project.machine)) order << *section.project.machine;
    // With no section on another machine the list is returned as it came, without headings.
    if (order.isEmpty()) return sections;

    QList<SidebarSection> result;
    // The heading goes on the group's first section and is cleared on the rest, so a group without
    // sections leaves no heading behind. An empty machine matches the local sections.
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
        const QString name = named == machines.end() ? tr("Unknown Machine") : named->name;
        appendGroup(machine, MachineHeading{machine, name, remote ? remote->state(machine) : std::nullopt, false});
    }
    return result;
}

SidebarTask RootView::sidebarTask(const ProjectTask& task) const {
    const QHash<QUuid, TaskState>& states = models_.projects.taskStates();
    const auto state = states.constFind(task.id);
    std::optional<DiffStat> lines;
    const QHash<QUuid, GitChanges>& changes = models_.neighbours.changes->changes();
    // Lines are given only when at least one was added or removed, so a task with 0 and 0 carries
    // no counts.
    if (const auto found = changes.constFind(task.id);
        found != changes.constEnd() && found->total.added + found->total.removed >= 1)
        lines = found->total;
    return SidebarTask(task, state == states.constEnd() ? std::nullopt : std::optional(*state), lines);
}

SidebarItem RootView::sessionItem(const Session& session) const {
    const auto terminal = models_.terminals.session(session.id);
    return SidebarItem::terminal(session, project(session.parentID()),
                                 terminal ? terminal->title() : std::nullopt,
                                 models_.terminals.programName(session.id), models_.agents.activity(session.id));
}

QList<SidebarItem> RootView::sessionItems(const QUuid& workspace) const {
    QList<SidebarItem> items;
    for (const Session& session : models_.projects.sessionsInTask(workspace)) items << sessionItem(session);
    return items;
}

SidebarItem RootView::documentItem(const OpenDocument& document) const {
    const DocumentTarget& target = document.target;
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

std::optional<SidebarItem> RootView::guestItem(const QUuid& tab, const QUuid& workspace) const {
    const auto owner = this->workspace(tab);
    // A tab is a guest only in a workspace other than its owner's.
    if (!owner || *owner == workspace) return std::nullopt;
    std::optional<SidebarItem> item;
    if (const auto session = models_.projects.session(tab))
        item = sessionItem(*session);
    else if (const auto document = models_.neighbours.documents->document(tab))
        item = documentItem(*document);
    if (!item) return std::nullopt;
    const auto origin = project(*owner);
    item->origin = origin ? std::optional(origin->name) : std::nullopt;
    return item;
}

RootView::NavigationEntries RootView::navigationEntries(const SidebarSection& section) const {
    ProjectsModel& projects = models_.projects;
    const Project& owner = section.project;
    NavigationEntries entries;
    // The project is left out when it has no sessions of its own, and so is each task without any.
    // A project App whose one busy task is Fix gives the single entry App · Fix.
    if (!projects.sessionsInTask(owner.id).isEmpty()) entries.append({owner.id, {owner.id, owner.name}});
    for (const SidebarTask& task : section.tasks)
        if (!projects.sessionsInTask(task.task.id).isEmpty())
            entries.append({owner.id, {task.task.id, owner.name + QStringLiteral(" · ") + task.task.name}});
    return entries;
}

QString RootView::automaticTitle(const QUuid& id) const {
    auto session = models_.projects.session(id);
    if (!session) return {};
    // Clearing the name changes just this copy, so the title comes out as it would for a session
    // that was given no name.
    session->name.reset();
    return sessionItem(*session).title;
}

std::function<void()> RootView::openToTheSide(const QUuid& id) {
    if (usesSampleData_) return {};
    const auto workspace = selectedWorkspace();
    if (!workspace || !models_.projects.session(id)) return {};
    QList<QUuid> tabs;
    for (const PaneLayout::Pane& pane : layout(*workspace).panes()) tabs += pane.tabs;
    // An empty function comes back when the split would have nothing to sit beside: no tabs, or
    // this session as the only one. Tabs from all panes count, so two tabs in one pane are enough.
    if (tabs.isEmpty() || (tabs.size() == 1 && tabs.first() == id)) return {};
    return [self = QPointer(this), id, workspace = *workspace] {
        if (self) self->splitRight(id, workspace);
    };
}

// MARK: sidebar selection

std::optional<QUuid> RootView::sidebarSelection() const {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto& target = linked.selection()) {
        // With no presentation the target's own row id is used; a collapsed project or a session
        // without an agent gives the project's row.
        const auto shown = linked.presentation(*target);
        if (!shown) return target->rowID();
        if (!shown->item.agent || collapsedProjects_.contains(shown->project.id)) return shown->project.id;
        return shown->item.id;
    }
    const auto workspace = selectedWorkspace();
    if (!workspace) return std::nullopt;
    if (usesSampleData_) return workspace;
    const auto task = models_.projects.task(*workspace);
    // Collapsing is recorded per project, so a task is first mapped to the project that owns it.
    const QUuid owner = task ? task->projectID : *workspace;
    if (collapsedProjects_.contains(owner)) return owner;
    const auto session = selectedSession(*workspace);
    if (!session) return workspace;
    // A session without an agent has no row to highlight, so its workspace's row stands in.
    return sessionItem(*session).agent ? session->id : *workspace;
}

void RootView::setSidebarSelection(const std::optional<QUuid>& row) {
    // The sidebar highlights the row already; one refused goes back to the kept selection.
    sidebarRegion_.reannounce();
    if (!row) return;
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto target = linked.target(*row)) {
        linked.setSelection(target);
        return;
    }
    // The result has two levels: an outer value means the linked sessions handled the row, and
    // selection stops here even if there is no inner target to select.
    if (const auto item = linked.selectItem(*row)) {
        if (*item) linked.setSelection(*item);
        return;
    }
    if (usesSampleData_) {
        for (const SidebarSection& section : sections()) {
            if (section.project.id != *row) continue;
            // In sample mode a project row stands for its first item, or for itself when it has
            // none.
            setSelectedWorkspace(section.items.isEmpty() ? *row : section.items.first().id);
            return;
        }
        setSelectedWorkspace(*row);
        return;
    }
    ProjectsModel& projects = models_.projects;
    if (const auto session = projects.session(*row)) {
        const auto& request = projects.selectionRequest();
        // A request counts as pending once: it must be new, name this row and differ from the last
        // one adopted. Recording it keeps a later selection of the same session from being treated
        // as a new one.
        const bool pending = request && request->isNew && request->sessionID == *row && request != adoptedRequest_;
        if (pending) adoptedRequest_ = request;
        const QUuid own = session->parentID();
        const auto selected = selectedWorkspace();
        // The session may sit as a guest tab in the workspace on screen; then that tab is selected
        // in place and the workspace stays.
        if (selected && *selected != own && layout(*selected).paneContaining(*row)) {
            select(*row, *selected);
            return;
        }
        // A new session can belong to the workspace that owns the active guest tab. It is selected
        // there, then opened as a tab in the current layout, so the window stays on the workspace
        // it shows.
        if (pending && selected && *selected != own && contextWorkspace(*selected) == own) {
            select(*row, own);
            PaneLayout derived = layout(*selected);
            derived.open(*row);
            storeLayout(*selected, std::move(derived));
            return;
        }
        select(*row, own);
        setSelectedWorkspace(own);
        return;
    }
    if (!project(*row)) return;
    // A row with sessions is selected; one without any is opened instead, and an unknown id was
    // dropped above.
    if (!projects.sessionsInTask(*row).isEmpty()) {
        setSelectedWorkspace(*row);
        return;
    }
    projects.openProject(*row);
}

void RootView::setCollapsedProjects(const QSet<QUuid>& projects) {
    if (collapsedProjects_ == projects) return;
    collapsedProjects_ = projects;
    scheduleUpdate();
}

// MARK: sidebar column

RootView::Sidebar RootView::sidebar() const {
    return {sidebarSections(), collapsedProjects_, sidebarSelection(),
            sidebarVisibility_ != ColumnVisibility::detailOnly};
}

void RootView::setSidebarVisibility(ColumnVisibility visibility) {
    if (sidebarVisibility_ == visibility) return;
    sidebarVisibility_ = visibility;
    scheduleUpdate();
}

void RootView::toggleSidebar() {
    setSidebarVisibility(sidebarVisibility_ == ColumnVisibility::detailOnly ? ColumnVisibility::all
                                                                            : ColumnVisibility::detailOnly);
}
