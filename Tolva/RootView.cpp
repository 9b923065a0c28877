#include "Tolva/RootView.h"

#include "Agents/AgentMonitor.h"
#include "Platform/FileManager.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Sidebar/SidebarSamples.h"
#include "Terminal/TerminalSessions.h"
#include "Tolva/ChatsModel.h"
#include "Tolva/SceneLayouts.h"
#include "TolvaCore/Chat/ChatTranscript.h"
#include "TolvaUI/Controls/PathLabel.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <algorithm>

// MARK: change handlers

struct RootView::Watch {
    virtual ~Watch() = default;
    // Whether the handler ran.
    virtual bool evaluate(bool first) = 0;
    int number = 0;
};

namespace {

template <class T>
struct TypedWatch final : RootView::Watch {
    bool initial = false;
    std::function<T()> read;
    std::function<void(const T& old, const T& now)> act;
    std::optional<T> last;

    bool evaluate(bool first) override {
        T now = read();
        if (first || !last) {
            last = now;
            if (!initial) return false;
            act(*last, *last);
            return true;
        }
        if (now == *last) return false;
        T old = std::exchange(*last, std::move(now));
        act(old, *last);
        return true;
    }
};

QString idText(const QUuid& id) {
    return JsonCoding::uuidText(id);
}

QString homeFolder() {
    return QDir::homePath();
}

}  // namespace

template <class T>
void RootView::watch(int number, bool initial, std::function<T()> read, std::function<void(const T&, const T&)> act) {
    auto handler = std::make_unique<TypedWatch<T>>();
    handler->number = number;
    handler->initial = initial;
    handler->read = std::move(read);
    handler->act = std::move(act);
    handlers_.push_back(std::move(handler));
}

RootView::RootView(Models models, Platform::SceneStorage* storage, bool usesSampleData,
                   Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), models_(std::move(models)), storage_(usesSampleData ? nullptr : storage),
      usesSampleData_(usesSampleData), executor_(executor) {
    ProjectsModel& projects = models_.projects;
    for (auto signal : {&ProjectsModel::projectsChanged, &ProjectsModel::sessionsChanged, &ProjectsModel::tasksChanged,
                        &ProjectsModel::taskStatesChanged, &ProjectsModel::isLoadedChanged,
                        &ProjectsModel::selectionRequestChanged, &ProjectsModel::searchRequestChanged,
                        &ProjectsModel::loadErrorChanged})
        connect(&projects, signal, this, &RootView::scheduleUpdate);
    connect(&models_.terminals, &TerminalSessions::programNamesChanged, this, &RootView::scheduleUpdate);
    connect(&models_.terminals, &TerminalSessions::earlierLoginTerminalsChanged, this, &RootView::scheduleUpdate);
    connect(&models_.agents, &AgentMonitor::activitiesChanged, this, &RootView::scheduleUpdate);
    connect(&models_.agents, &AgentMonitor::runningAgentsChanged, this, &RootView::scheduleUpdate);
    connect(&models_.chats, &ChatsModel::chatSessionsChanged, this, &RootView::scheduleUpdate);
    connect(&models_.chats, &ChatsModel::focusRequestChanged, this, &RootView::scheduleUpdate);
    const WindowNeighbours& neighbours = models_.neighbours;
    for (auto signal : {&WindowDocuments::documentsChanged, &WindowDocuments::unsavedChanged,
                        &WindowDocuments::saveErrorChanged, &WindowDocuments::selectionRequestChanged,
                        &WindowDocuments::folderRequestChanged})
        connect(neighbours.documents.get(), signal, this, &RootView::scheduleUpdate);
    connect(neighbours.changes.get(), &WindowChanges::changesChanged, this, &RootView::scheduleUpdate);
    for (auto signal : {&WindowLinkedSessions::selectionChanged, &WindowLinkedSessions::sectionsChanged,
                        &WindowLinkedSessions::documentChanged})
        connect(neighbours.linked.get(), signal, this, &RootView::scheduleUpdate);
    if (RemoteMachineAccess* remote = projects.remote) {
        connect(remote, &RemoteMachineAccess::machinesChanged, this, &RootView::scheduleUpdate);
        connect(remote, &RemoteMachineAccess::stateChanged, this, &RootView::scheduleUpdate);
    }
    installHandlers();
    if (usesSampleData_) scheduleSampleStep();
}

RootView::~RootView() {
    sampleStepTimer_.cancel();
}

void RootView::installHandlers() {
    ProjectsModel& projects = models_.projects;
    WindowDocuments& documents = *models_.neighbours.documents;
    watch<QHash<QUuid, PaneLayout>>(
        1, false, [this] { return layouts_; },
        [this](const auto&, const auto& now) { setSceneValue(paneLayoutsKey, SceneLayouts::encodeLayouts(now)); });
    watch<std::optional<QUuid>>(
        2, false, [this] { return focusedPaneSession(); },
        [this](const auto&, const auto& now) {
            if (!now) return;
            QMetaObject::invokeMethod(
                this,
                [this, id = *now] {
                    if (const auto terminal = models_.terminals.session(id)) terminal->focus();
                },
                Qt::QueuedConnection);
        });
    watch<OpenTerminals>(
        3, false, [this] { return OpenTerminals{openTerminalIDs(sections()), models_.projects.canSave()}; },
        [this](const auto&, const auto& now) {
            models_.terminals.keepOnly(now.ids, now.isComplete);
            models_.agents.keepOnly(now.ids);
            models_.chats.keepOnly(now.ids);
        });
    watch<std::optional<QUuid>>(
        4, true, [this] { return appearsActive_ ? focusedSessionID() : std::nullopt; },
        [this](const auto&, const auto& now) { models_.agents.setFocusedSessionID(now); });
    watch<std::optional<DocumentSelectionRequest>>(
        5, false, [&documents] { return documents.selectionRequest(); },
        [this](const auto&, const auto& now) {
            if (now) reveal(now->document);
        });
    watch<std::optional<FolderRequest>>(
        6, false, [&documents] { return documents.folderRequest(); },
        [this](const auto&, const auto& now) {
            if (now) showFolder(*now);
        });
    watch<std::optional<SelectionRequest>>(
        7, false, [&projects] { return projects.selectionRequest(); },
        [this](const auto&, const auto& now) {
            if (!now) return;
            if (const auto session = models_.projects.session(now->sessionID)) select(session->id, session->parentID());
        });
    watch<QList<Session>>(
        8, false, [&projects] { return projects.sessions(); },
        [this](const auto& old, const auto& now) { followMovedSessions(old, now); });
    watch<bool>(9, true, [] { return true; }, [this](bool, bool) { models_.neighbours.linked->refresh(); });
    watch<bool>(10, true, [&projects] { return projects.isLoaded(); }, [this](bool, bool) { restoreSelection(); });
    watch<QList<Project>>(
        11, true, [this] { return usesSampleData_ ? QList<Project>() : watchedProjects(); },
        [this](const auto&, const auto& now) { models_.neighbours.changes->watch(now); });
    watch<QSet<QUuid>>(
        12, false, [this] { return liveWorkspaceIDs(); },
        [this](const auto&, const auto& now) {
            orphanedDocuments_.clear();
            for (const OpenDocument& kept : models_.neighbours.documents->closeDocuments(now))
                orphanedDocuments_ << kept.id;
            scheduleUpdate();
        });
    watch<QList<QUuid>>(
        13, false,
        [&documents] {
            QList<QUuid> ids;
            for (const OpenDocument& document : documents.documents()) ids << document.id;
            return ids;
        },
        [this](const auto&, const auto& now) { models_.neighbours.git->prune(QSet<QUuid>(now.begin(), now.end())); });
    // The sidebar shows itself when a search is asked for while it is hidden.
    watch<std::optional<QUuid>>(
        0, false, [&projects] { return projects.searchRequest(); },
        [this](const auto&, const auto&) {
            if (sidebarVisibility_ == ColumnVisibility::detailOnly) setSidebarVisibility(ColumnVisibility::all);
        });
}

void RootView::update() {
    if (updating_) {
        scheduleUpdate();
        return;
    }
    updating_ = true;
    updateScheduled_ = false;
    const bool first = !hasAppeared_;
    hasAppeared_ = true;
    for (const auto& handler : handlers_)
        if (handler->evaluate(first) && handler->number > 0 && onHandlerRun) onHandlerRun(handler->number);
    updating_ = false;
    emit changed();
}

void RootView::scheduleUpdate() {
    if (updateScheduled_) return;
    updateScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (updateScheduled_) update();
        },
        Qt::QueuedConnection);
}

void RootView::setAppearsActive(bool active) {
    if (appearsActive_ == active) return;
    appearsActive_ = active;
    scheduleUpdate();
}

// MARK: scene storage and selection

std::optional<QString> RootView::sceneValue(const QString& key) const {
    if (storage_) return storage_->value(key);
    const auto found = memoryScene_.constFind(key);
    if (found == memoryScene_.constEnd()) return std::nullopt;
    return *found;
}

void RootView::setSceneValue(const QString& key, const std::optional<QString>& value) {
    if (sceneValue(key) == value) return;
    if (storage_)
        storage_->setValue(key, value);
    else if (value)
        memoryScene_.insert(key, *value);
    else
        memoryScene_.remove(key);
    scheduleUpdate();
}

std::optional<QUuid> RootView::selectedWorkspace() const {
    if (models_.neighbours.linked->selection()) return std::nullopt;
    const auto text = sceneValue(selectedWorkspaceKey);
    return text ? JsonCoding::parseUuid(*text) : std::nullopt;
}

void RootView::setSelectedWorkspace(const std::optional<QUuid>& workspace) {
    setSceneValue(selectedWorkspaceKey, workspace ? std::optional(idText(*workspace)) : std::nullopt);
    if (workspace) models_.neighbours.linked->setSelection(std::nullopt);
}

void RootView::restoreSelection() {
    ProjectsModel& projects = models_.projects;
    if (!projects.isLoaded() || usesSampleData_) return;
    if (layouts_.isEmpty()) {
        layouts_ = SceneLayouts::decodeLayouts(sceneValue(paneLayoutsKey).value_or(QString()));
        legacyTabs_ = SceneLayouts::decodeLegacyTabs(sceneValue(legacyTabsKey).value_or(QString()));
    }
    if (const auto legacy = sceneValue(legacySelectedSessionKey)) {
        setSceneValue(legacySelectedSessionKey, std::nullopt);
        const auto id = JsonCoding::parseUuid(*legacy);
        const auto session = id ? projects.session(*id) : std::nullopt;
        if (!sceneValue(selectedWorkspaceKey) && session) {
            select(session->id, session->parentID());
            setSceneValue(selectedWorkspaceKey, idText(session->parentID()));
        }
    }
    if (const auto selected = selectedWorkspace(); selected && !projects.sessionsInTask(*selected).isEmpty()) return;
    for (const Project& project : projects.sidebarProjects()) {
        const QList<Session> sessions = projects.sessionsInProject(project.id);
        if (sessions.isEmpty()) continue;
        setSceneValue(selectedWorkspaceKey, idText(sessions.first().parentID()));
        return;
    }
}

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
    if (!list.isEmpty() && !list.first().heading)
        list.first().heading = MachineHeading{std::nullopt, tr("This Mac"), std::nullopt, false};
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
    for (const ProjectTask& task : tasks)
        if (std::none_of(listed.begin(), listed.end(), [&](const GitWorktree& tree) { return tree.path == task.path; }))
            worktrees.push_back(taskWorktree(task));

    QList<SidebarItem> items;
    for (const Session& session : projects.sessionsInProject(project.id)) {
        SidebarItem item = sessionItem(session);
        if (!item.agent) continue;
        const auto activity = models_.agents.activity(session.id);
        const QString directory = activity && activity->directory ? *activity->directory : session.directory;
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
    QList<QUuid> order;
    for (const RemoteMachine& machine : machines)
        if (std::any_of(sections.begin(), sections.end(),
                        [&](const SidebarSection& section) { return section.project.machine == machine.id; }))
            order << machine.id;
    for (const SidebarSection& section : sections)
        if (section.project.machine && !order.contains(*section.project.machine)) order << *section.project.machine;
    if (order.isEmpty()) return sections;

    QList<SidebarSection> result;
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
    appendGroup(std::nullopt, MachineHeading{std::nullopt, tr("This Mac"), std::nullopt, false});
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
    switch (target.kind) {
    case DocumentTarget::Kind::file:
        item.symbol = QStringLiteral("doc");
        item.fileIcon = target.path.mid(target.path.lastIndexOf(u'/') + 1);
        break;
    case DocumentTarget::Kind::allChanges: item.symbol = QStringLiteral("list.bullet.rectangle"); break;
    case DocumentTarget::Kind::commitFile:
    case DocumentTarget::Kind::commit:
    case DocumentTarget::Kind::log: item.symbol = QStringLiteral("clock.arrow.circlepath"); break;
    case DocumentTarget::Kind::workingTree: item.symbol = QStringLiteral("plusminus"); break;
    }
    item.isModified = models_.neighbours.documents->unsaved().contains(document.id);
    return item;
}

std::optional<SidebarItem> RootView::guestItem(const QUuid& tab, const QUuid& workspace) const {
    const auto owner = this->workspace(tab);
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
    if (!projects.sessionsInTask(owner.id).isEmpty()) entries.append({owner.id, {owner.id, owner.name}});
    for (const SidebarTask& task : section.tasks)
        if (!projects.sessionsInTask(task.task.id).isEmpty())
            entries.append({owner.id, {task.task.id, owner.name + QStringLiteral(" · ") + task.task.name}});
    return entries;
}

QString RootView::automaticTitle(const QUuid& id) const {
    auto session = models_.projects.session(id);
    if (!session) return {};
    session->name.reset();
    return sessionItem(*session).title;
}

std::function<void()> RootView::openToTheSide(const QUuid& id) {
    if (usesSampleData_) return {};
    const auto workspace = selectedWorkspace();
    if (!workspace || !models_.projects.session(id)) return {};
    QList<QUuid> tabs;
    for (const PaneLayout::Pane& pane : layout(*workspace).panes()) tabs += pane.tabs;
    if (tabs.isEmpty() || (tabs.size() == 1 && tabs.first() == id)) return {};
    return [self = QPointer(this), id, workspace = *workspace] {
        if (self) self->splitRight(id, workspace);
    };
}

// MARK: layouts and navigation

PaneLayout RootView::layout(const QUuid& workspace, const std::optional<QList<Session>>& sessions) const {
    ProjectsModel& projects = models_.projects;
    WindowDocuments& documents = *models_.neighbours.documents;
    const QList<Session> all = sessions.value_or(projects.sessions());
    QList<QUuid> ownSessions;
    if (sessions) {
        for (const Session& session : *sessions)
            if (session.parentID() == workspace) ownSessions << session.id;
    } else {
        for (const Session& session : projects.sessionsInTask(workspace)) ownSessions << session.id;
    }
    QList<QUuid> ownDocuments;
    for (const OpenDocument& document : documents.documents(workspace)) ownDocuments << document.id;

    std::optional<QUuid> selected;
    if (const auto legacy = legacyTabs_.constFind(workspace); legacy != legacyTabs_.constEnd())
        selected = *legacy;
    else if (!ownSessions.isEmpty())
        selected = ownSessions.last();
    else if (!ownDocuments.isEmpty())
        selected = ownDocuments.last();

    const auto saved = layouts_.constFind(workspace);
    const std::optional<PaneLayout> savedLayout =
        saved == layouts_.constEnd() ? std::nullopt : std::optional<PaneLayout>(*saved);
    QSet<QUuid> allowedGuests;
    if (savedLayout && !savedLayout->guests.isEmpty()) {
        for (const Session& session : all)
            if (session.parentID() != workspace) allowedGuests.insert(session.id);
        for (const OpenDocument& document : documents.documents())
            if (document.workspace != workspace) allowedGuests.insert(document.id);
    }
    return PaneLayout::reconciled(savedLayout, ownSessions + ownDocuments, allowedGuests, selected);
}

void RootView::storeLayout(const QUuid& workspace, PaneLayout layout) {
    layouts_.insert(workspace, std::move(layout));
    scheduleUpdate();
}

void RootView::setLayout(const QUuid& workspace, const PaneLayout& layout) {
    storeLayout(workspace, layout);
}

void RootView::select(const QUuid& tab, const QUuid& workspace) {
    PaneLayout derived = layout(workspace);
    derived.select(tab);
    storeLayout(workspace, std::move(derived));
}

void RootView::splitRight(const QUuid& tab, const QUuid& workspace) {
    PaneLayout derived = layout(workspace);
    derived.split(tab, derived.activePane, PaneLayout::Edge::trailing);
    storeLayout(workspace, std::move(derived));
}

void RootView::selectAdjacentTab(int offset, const QList<QUuid>& tabs, const std::optional<QUuid>& workspace) {
    if (!workspace || tabs.isEmpty()) return;
    const PaneLayout derived = layout(*workspace);
    const auto active = derived.pane(derived.activePane);
    const std::optional<QUuid> current = active ? active->selected : std::nullopt;
    const qsizetype count = tabs.size();
    const qsizetype found = current ? tabs.indexOf(*current) : -1;
    const qsizetype index = found < 0 ? count - 1 : found;
    select(tabs[((index + offset) % count + count) % count], *workspace);
}

void RootView::selectAdjacentPane(int offset, const std::optional<QUuid>& workspace) {
    if (!workspace) return;
    PaneLayout derived = layout(*workspace);
    derived.selectAdjacentPane(offset);
    storeLayout(*workspace, std::move(derived));
}

Platform::Async<> RootView::splitWithNewTerminal(PaneLayout::Edge edge, QUuid workspace) {
    QPointer<RootView> self = this;
    Platform::Async<Session> starting = models_.projects.newTerminal(workspace);
    const Session session = co_await starting;
    if (!self) co_return;
    const QUuid own = session.parentID();
    PaneLayout derived = layout(own);
    derived.split(session.id, derived.activePane, edge);
    storeLayout(own, std::move(derived));
}

std::optional<WorkspaceNavigation::Guest> RootView::guest(const QUuid& workspace,
                                                         const std::optional<PaneLayout>& layout) {
    if (!layout) return std::nullopt;
    const auto active = layout->pane(layout->activePane);
    if (!active || !active->selected || !layout->guests.contains(*active->selected)) return std::nullopt;
    const QUuid tab = *active->selected;
    const auto session = models_.projects.session(tab);
    if (!session) return std::nullopt;
    const auto origin = project(session->parentID());
    if (!origin) return std::nullopt;
    return WorkspaceNavigation::Guest{origin->name, [self = QPointer(this), tab, workspace] {
                                          if (self) self->dismissGuest(tab, workspace);
                                      }};
}

void RootView::dismissGuest(const QUuid& tab, const QUuid& workspace) {
    PaneLayout derived = layout(workspace);
    derived.remove(tab);
    storeLayout(workspace, std::move(derived));
}

void RootView::selectWorkspace(const QUuid& workspace, const NavigationEntries& entries) {
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& pair) { return pair.second.id == workspace; });
    if (entry != entries.end() && collapsedProjects_.remove(entry->first)) scheduleUpdate();
    setSelectedWorkspace(workspace);
}

std::optional<Session> RootView::firstSession(const QUuid& project) const {
    const QList<Session> sessions = models_.projects.sessionsInProject(project);
    if (sessions.isEmpty()) return std::nullopt;
    return sessions.first();
}

// MARK: reveal and requests

void RootView::reveal(const QUuid& tab) {
    const auto owner = workspace(tab);
    if (!owner) return;
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto& target = linked.selection()) {
        if (const auto shown = linked.presentation(*target); shown && shown->project.id == *owner) {
            linked.setDocument(tab);
            return;
        }
    }
    const auto selected = selectedWorkspace();
    if (!selected || *selected == *owner) {
        select(tab, *owner);
        return;
    }
    if (contextWorkspace(*selected) == *owner) {
        PaneLayout derived = layout(*selected);
        derived.open(tab);
        storeLayout(*selected, std::move(derived));
        return;
    }
    select(tab, *owner);
}

std::optional<QUuid> RootView::focusedSessionID() const {
    const auto selected = selectedWorkspace();
    if (!selected) return std::nullopt;
    if (usesSampleData_) return selected;
    const auto session = selectedSession(*selected);
    return session ? std::optional(session->id) : std::nullopt;
}

void RootView::showFolder(const FolderRequest& request) {
    const auto selected = selectedWorkspace();
    if (!selected) return;
    const QUuid context = contextWorkspace(*selected);
    if (context != request.workspace) return;
    const auto found = project(context);
    if (!found) return;
    const Project root = contextProject(*found, *selected);
    const QString folder = rootFolderText(root, *selected);
    if (!folder.isEmpty() && root.machine == request.machine) {
        std::optional<QString> relative;
        if (request.path == folder)
            relative = QString();
        else if (request.path.startsWith(folder + u'/'))
            relative = request.path.mid(folder.size() + 1);
        if (relative) {
            inspectorRequest_ = InspectorRequest{InspectorTab::files, relative, QUuid::createUuid()};
            setSceneValue(inspectorShownKey, QStringLiteral("true"));
            scheduleUpdate();
            return;
        }
    }
    if (!request.machine)
        Platform::FileManager::reveal(request.path);
    else
        QApplication::beep();
}

// The folder the inspector shows for a root project: a Terminals workspace shows the
// folder of its front tab; empty when there is none.
QString RootView::rootFolderText(const Project& root, const QUuid& workspace) const {
    if (!root.isTerminal()) return root.path;
    if (const auto session = selectedSession(workspace)) return session->directory;
    if (const auto document = selectedDocument(workspace)) return document->target.root;
    return {};
}

// MARK: sidebar selection

std::optional<QUuid> RootView::sidebarSelection() const {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto& target = linked.selection()) {
        const auto shown = linked.presentation(*target);
        if (!shown) return target->rowID();
        if (!shown->item.agent || collapsedProjects_.contains(shown->project.id)) return shown->project.id;
        return shown->item.id;
    }
    const auto workspace = selectedWorkspace();
    if (!workspace) return std::nullopt;
    if (usesSampleData_) return workspace;
    const auto task = models_.projects.task(*workspace);
    const QUuid owner = task ? task->projectID : *workspace;
    if (collapsedProjects_.contains(owner)) return owner;
    const auto session = selectedSession(*workspace);
    if (!session) return workspace;
    return sessionItem(*session).agent ? session->id : *workspace;
}

void RootView::setSidebarSelection(const std::optional<QUuid>& row) {
    if (!row) return;
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto target = linked.target(*row)) {
        linked.setSelection(target);
        return;
    }
    if (const auto item = linked.selectItem(*row)) {
        if (*item) linked.setSelection(*item);
        return;
    }
    if (usesSampleData_) {
        for (const SidebarSection& section : sections()) {
            if (section.project.id != *row) continue;
            setSelectedWorkspace(section.items.isEmpty() ? *row : section.items.first().id);
            return;
        }
        setSelectedWorkspace(*row);
        return;
    }
    ProjectsModel& projects = models_.projects;
    if (const auto session = projects.session(*row)) {
        const auto& request = projects.selectionRequest();
        const bool pending = request && request->isNew && request->sessionID == *row && request != adoptedRequest_;
        if (pending) adoptedRequest_ = request;
        const QUuid own = session->parentID();
        const auto selected = selectedWorkspace();
        if (selected && *selected != own && layout(*selected).paneContaining(*row)) {
            select(*row, *selected);
            return;
        }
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

// MARK: lookups on a workspace

std::optional<QUuid> RootView::workspace(const QUuid& tab) const {
    if (const auto session = models_.projects.session(tab)) return session->parentID();
    if (const auto document = models_.neighbours.documents->document(tab)) return document->workspace;
    return std::nullopt;
}

QUuid RootView::contextWorkspace(const QUuid& workspace) const {
    const PaneLayout derived = layout(workspace);
    const auto active = derived.pane(derived.activePane);
    if (!active || !active->selected) return workspace;
    return this->workspace(*active->selected).value_or(workspace);
}

std::optional<Session> RootView::selectedSession(const QUuid& workspace) const {
    const PaneLayout derived = layout(workspace);
    const auto active = derived.pane(derived.activePane);
    return active ? models_.projects.session(active->selected) : std::nullopt;
}

std::optional<OpenDocument> RootView::selectedDocument(const QUuid& workspace) const {
    const PaneLayout derived = layout(workspace);
    const auto active = derived.pane(derived.activePane);
    return active ? models_.neighbours.documents->document(active->selected) : std::nullopt;
}

std::optional<Project> RootView::worktreeProject(const Session& session, const Project& project) const {
    if (project.isTerminal()) return std::nullopt;
    const QHash<QUuid, GitChanges>& changes = models_.neighbours.changes->changes();
    const auto found = changes.constFind(project.id);
    if (found == changes.constEnd() || found->worktrees.size() <= 1) return std::nullopt;
    const auto activity = models_.agents.activity(session.id);
    const QString directory = activity && activity->directory ? *activity->directory : session.directory;
    const auto worktree = GitWorktrees::worktree(directory, project.path, found->worktrees);
    if (!worktree) return std::nullopt;
    return worktree->project(project);
}

Project RootView::contextProject(const Project& project, const QUuid& workspace) const {
    const auto session = selectedSession(workspace);
    const auto worktree = session ? worktreeProject(*session, project) : std::nullopt;
    return worktree.value_or(project);
}

// MARK: tab content

QList<SidebarItem> RootView::workspaceItems(const QUuid& workspace) const {
    QList<SidebarItem> items = sessionItems(workspace);
    for (const OpenDocument& document : models_.neighbours.documents->documents(workspace))
        items << documentItem(document);
    if (const auto saved = layouts_.constFind(workspace); saved != layouts_.constEnd())
        for (const QUuid& guest : saved->guests)
            if (auto item = guestItem(guest, workspace)) items << *item;
    return items;
}

RootView::TabContent RootView::tabContent(const QUuid& tab, const Project& workspaceProject) const {
    const auto owner = workspace(tab);
    const Project shown = (owner ? project(*owner) : std::nullopt).value_or(workspaceProject);
    TabContent content;
    if (const auto document = models_.neighbours.documents->document(tab)) {
        content.kind = TabContent::Kind::document;
        content.document = document;
        return content;
    }
    const auto session = models_.projects.session(tab);
    if (!session) return content;
    content.session = session;
    const auto activity = models_.agents.activity(session->id);
    if (models_.chats.isChat(session->id) && activity && supportsChat(activity->agent)) {
        content.kind = TabContent::Kind::chat;
        content.activity = activity;
        content.transcriptPath = activity->transcriptPath.value_or(QString());
        const QString folder = session->directoryURL().toLocalFile();
        QString trimmed = folder.endsWith(u'/') && folder.size() > 1 ? folder.chopped(1) : folder;
        content.chatFolder = trimmed == homeFolder() ? QStringLiteral("~") : trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
        if (!shown.isTerminal()) {
            const Project branchOf = worktreeProject(*session, shown).value_or(shown);
            const QHash<QUuid, GitChanges>& changes = models_.neighbours.changes->changes();
            if (const auto found = changes.constFind(branchOf.id); found != changes.constEnd())
                content.chatBranch = found->branch;
        }
        return content;
    }
    content.kind = TabContent::Kind::terminal;
    return content;
}

bool RootView::hasChatSwitch(const QUuid& tab) const {
    if (!models_.projects.session(tab)) return false;
    const auto activity = models_.agents.activity(tab);
    return activity && supportsChat(activity->agent);
}

void RootView::closeDocument(const QUuid& document) {
    if (models_.neighbours.documents->unsaved().contains(document)) {
        pendingDocumentClose_ = document;
        scheduleUpdate();
        return;
    }
    models_.neighbours.documents->close(document);
}

std::optional<QUuid> RootView::focusedPaneSession() const {
    if (usesSampleData_) return std::nullopt;
    const auto workspace = selectedWorkspace();
    if (!workspace) return std::nullopt;
    const PaneLayout derived = layout(*workspace);
    if (derived.panes().size() < 2) return std::nullopt;
    const auto active = derived.pane(derived.activePane);
    if (!active || !active->selected || !models_.projects.session(active->selected)) return std::nullopt;
    return active->selected;
}

// MARK: detail column

RootView::Detail RootView::detail(const QList<SidebarSection>& sections) const {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto& target = linked.selection()) {
        if (const auto shown = linked.presentation(*target))
            return {Detail::Kind::linkedSession, shown->project, shown->item, std::nullopt, std::nullopt};
        if (linked.isLinked(target->machine)) return {Detail::Kind::notConnected, {}, {}, {}, {}};
    }
    ProjectsModel& projects = models_.projects;
    if (usesSampleData_) {
        if (const auto sample = sampleSelection(sections))
            return {Detail::Kind::sample, sample->first, sample->second, std::nullopt, std::nullopt};
    } else if (const auto workspace = selectedWorkspace()) {
        if (const auto owner = project(*workspace)) {
            const PaneLayout derived = layout(*workspace);
            const auto active = derived.pane(derived.activePane);
            if (active && active->selected) {
                const QList<SidebarItem> items = workspaceItems(*workspace);
                const auto item = std::find_if(items.begin(), items.end(),
                                               [&](const SidebarItem& candidate) { return candidate.id == *active->selected; });
                if (item != items.end()) {
                    const Project frame = project(contextWorkspace(*workspace)).value_or(*owner);
                    return {Detail::Kind::workspace, frame, *item, *workspace, *owner};
                }
            }
        }
    }
    const bool nothing = usesSampleData_ ? std::all_of(sections.begin(), sections.end(),
                                                       [](const SidebarSection& section) { return section.items.isEmpty(); })
                                         : projects.sessions().isEmpty();
    if (projects.isLoaded() && nothing) return {Detail::Kind::welcome, {}, {}, {}, {}};
    return {Detail::Kind::noTerminal, {}, {}, {}, {}};
}

// MARK: upkeep

QSet<QUuid> RootView::openTerminalIDs(const QList<SidebarSection>& sections) const {
    QSet<QUuid> ids;
    if (usesSampleData_) {
        for (const SidebarSection& section : sections)
            for (const SidebarItem& item : section.items) ids.insert(item.id);
        return ids;
    }
    for (const Session& session : models_.projects.sessions()) ids.insert(session.id);
    return ids;
}

void RootView::followMovedSessions(const QList<Session>& before, const QList<Session>& after) {
    for (const Session& session : after) {
        const auto old = std::find_if(before.begin(), before.end(),
                                      [&](const Session& candidate) { return candidate.id == session.id; });
        if (old == before.end()) continue;
        const QUuid from = old->parentID();
        const QUuid to = session.parentID();
        if (from == to) continue;
        const PaneLayout previous = layout(from, before);
        const auto active = previous.pane(previous.activePane);
        if (!active || active->selected != session.id) continue;
        select(session.id, to);
        if (selectedWorkspace() == from) {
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
        for (const ProjectTask& task : projects.tasksInProject(owner.id))
            if (!projects.taskStates().contains(task.id)) worktrees << task.project(owner);
        const auto found = changes.constFind(owner.id);
        if (found == changes.constEnd() || found->worktrees.size() < 2) continue;
        for (const Session& session : projects.sessionsInProject(owner.id)) {
            if (session.task) continue;
            const auto activity = models_.agents.activity(session.id);
            const QString directory = activity && activity->directory ? *activity->directory : session.directory;
            const auto worktree = GitWorktrees::worktree(directory, owner.path, found->worktrees);
            if (!worktree) continue;
            if (std::any_of(worktrees.begin(), worktrees.end(),
                            [&](const Project& known) { return known.path == worktree->path; }))
                continue;
            worktrees << worktree->project(owner);
        }
    }
    QList<Project> linked;
    WindowLinkedSessions& links = *models_.neighbours.linked;
    if (const auto& target = links.selection())
        if (const auto shown = links.presentation(*target); shown && !shown->isTerminalsGroup) linked << shown->project;
    return listed + worktrees + linked;
}

QSet<QUuid> RootView::liveWorkspaceIDs() const {
    QSet<QUuid> ids = models_.neighbours.linked->sectionIDs();
    for (const Project& project : models_.projects.sidebarProjects()) ids.insert(project.id);
    for (const ProjectTask& task : models_.projects.tasks()) ids.insert(task.id);
    return ids;
}

// MARK: inspector

bool RootView::inspectorAvailable() const {
    if (models_.neighbours.linked->selection()) return true;
    if (usesSampleData_) return false;
    const auto workspace = selectedWorkspace();
    return workspace && project(contextWorkspace(*workspace)).has_value();
}

bool RootView::showsInspector() const {
    return sceneValue(inspectorShownKey).value_or(QStringLiteral("true")) != QStringLiteral("false");
}

bool RootView::inspectorPresented() const {
    return showsInspector() && inspectorReady_ && inspectorAvailable();
}

void RootView::setInspectorPresented(bool shown) {
    setSceneValue(inspectorShownKey, shown ? QStringLiteral("true") : QStringLiteral("false"));
}

void RootView::setInspectorReady() {
    if (inspectorReady_) return;
    inspectorReady_ = true;
    scheduleUpdate();
}

void RootView::setInspectorWidth(double width) {
    if (inspectorWidth_ == width) return;
    inspectorWidth_ = width;
    scheduleUpdate();
}

double RootView::titleStopWidth(double inspectorWidth) {
    return std::max(0.0, inspectorWidth - 44);
}

void RootView::showInspector(InspectorTab tab) {
    inspectorRequest_ = InspectorRequest{tab, std::nullopt, QUuid::createUuid()};
    setSceneValue(inspectorShownKey, QStringLiteral("true"));
    scheduleUpdate();
}

QString RootView::connectDescription(const std::optional<QUuid>& machine) const {
    QString name;
    if (RemoteMachineAccess* remote = models_.projects.remote; remote && machine)
        for (const RemoteMachine& candidate : remote->machines())
            if (candidate.id == *machine) name = candidate.name;
    return QStringLiteral("Connect ") + name + QStringLiteral(" to see its files and changes.");
}

RootView::Inspector RootView::inspector() {
    const auto workspace = usesSampleData_ ? std::nullopt : selectedWorkspace();
    const QUuid context = workspace ? contextWorkspace(*workspace) : QUuid();
    const auto found = workspace ? project(context) : std::nullopt;
    Inspector content;
    if (found) {
        RemoteMachineAccess* remote = models_.projects.remote;
        const auto state = found->machine && remote ? remote->state(*found->machine) : std::nullopt;
        if (found->machine && !(state && state->isConnected())) {
            content.kind = Inspector::Kind::notConnected;
            content.description = connectDescription(found->machine);
            content.connect = [remote = QPointer(remote), machine = *found->machine] {
                if (remote) remote->connectMachine(machine);
            };
            return content;
        }
        const Project root = contextProject(*found, *workspace);
        const QString folder = rootFolderText(root, *workspace);
        content.kind = Inspector::Kind::panel;
        content.rootFolder = folder.isEmpty() ? std::nullopt : std::optional(folder);
        content.hasTree = content.rootFolder && models_.neighbours.changes->hasHost(root);
        content.changes = root.isTerminal() ? ChangesState{ChangesState::Kind::unavailable, std::nullopt}
                                            : models_.neighbours.changes->state(root);
        content.project = root.isTerminal() ? std::nullopt : std::optional(root);
        content.actions = fileActions(context, root, content.rootFolder);
        return content;
    }
    content.kind = models_.neighbours.linked->selection() ? Inspector::Kind::linked : Inspector::Kind::noProject;
    return content;
}

RootView::FileActions RootView::fileActions(const QUuid& context, const Project& root,
                                            const std::optional<QString>& folder) {
    const QPointer<RootView> self = this;
    const auto opening = [self, context](bool keep) {
        return [self, context, keep](const DocumentTarget& target) -> std::optional<OpenDocument> {
            if (!self) return std::nullopt;
            WindowDocuments& documents = *self->models_.neighbours.documents;
            OpenDocument opened = keep ? documents.open(target, context) : documents.preview(target, context);
            self->reveal(opened.id);
            return opened;
        };
    };
    const auto fileTarget = [folder, root](const FileNode& node) -> std::optional<DocumentTarget> {
        if (!folder) return std::nullopt;
        return DocumentTarget{DocumentTarget::Kind::file, root.machine, *folder, node.path, {}, false, false, {}};
    };
    const auto changeTarget = [self, root](const LocalChange& change) -> std::optional<DocumentTarget> {
        if (!self) return std::nullopt;
        const ChangesState state = self->models_.neighbours.changes->state(root);
        if (state.kind != ChangesState::Kind::ready || !state.changes) return std::nullopt;
        return DocumentTarget{DocumentTarget::Kind::workingTree, root.machine, state.changes->root, change.path,
                              change.originalPath, change.isUntracked(), false, {}};
    };
    const auto previewing = opening(false);
    const auto keeping = opening(true);
    const auto match = [self, fileTarget](auto open, bool focus) {
        return [self, fileTarget, open, focus](const FileNode& node, const TextLocation& location) {
            const auto target = fileTarget(node);
            if (!target) return;
            const auto opened = open(*target);
            if (self && opened) self->models_.neighbours.documents->reveal(location, opened->id, focus);
        };
    };
    FileActions actions;
    actions.preview = [=](const FileNode& node) {
        if (const auto target = fileTarget(node)) previewing(*target);
    };
    actions.open = [=](const FileNode& node) {
        if (const auto target = fileTarget(node)) keeping(*target);
    };
    // The terminal belongs to the workspace's stored project: a worktree's derived project
    // names none, and its session would land among the plain terminals.
    actions.newTerminal = [self, context](const QString& path) {
        if (self) self->models_.projects.addSession(folderURL(path), context, std::nullopt, QUuid::createUuid());
    };
    actions.previewChange = [=](const LocalChange& change) {
        if (const auto target = changeTarget(change)) previewing(*target);
    };
    actions.openChange = [=](const LocalChange& change) {
        if (const auto target = changeTarget(change)) keeping(*target);
    };
    actions.openAllChanges = [=] {
        if (!self) return;
        const ChangesState state = self->models_.neighbours.changes->state(root);
        if (state.kind != ChangesState::Kind::ready || !state.changes) return;
        keeping(DocumentTarget{DocumentTarget::Kind::allChanges, root.machine, state.changes->root,
                               state.changes->prefix, {}, false, false, {}});
    };
    actions.previewDocument = [=](const DocumentTarget& target) { previewing(target); };
    actions.openDocument = [=](const DocumentTarget& target) { keeping(target); };
    actions.showHistory = [=](const QString& path, bool isFolder) {
        if (!self) return;
        if (const auto target = self->logTarget(path, !isFolder, root)) keeping(*target);
    };
    actions.previewMatch = match(previewing, false);
    actions.openMatch = match(keeping, true);
    return actions;
}

std::optional<DocumentTarget> RootView::logTarget(const std::optional<QString>& path, bool fileHistory,
                                                  const Project& project) const {
    const QHash<QUuid, GitChanges>& changes = models_.neighbours.changes->changes();
    const auto found = changes.constFind(project.id);
    if (found == changes.constEnd()) return std::nullopt;
    QStringList parts;
    if (!found->prefix.isEmpty()) parts << found->prefix;
    if (path && !path->isEmpty()) parts << *path;
    return DocumentTarget{DocumentTarget::Kind::log, project.machine, found->root, parts.join(u'/'),
                          {}, false, fileHistory, {}};
}

std::optional<QString> RootView::relativePath(const OpenDocument& document, const GitChanges& changes) {
    const DocumentTarget& target = document.target;
    if (target.kind != DocumentTarget::Kind::workingTree && target.kind != DocumentTarget::Kind::commitFile &&
        target.kind != DocumentTarget::Kind::file)
        return std::nullopt;
    const QString full = target.absolutePath();
    const QString base = DocumentTarget{DocumentTarget::Kind::file, {}, changes.root, changes.prefix,
                                        {}, false, false, {}}.absolutePath();
    if (!full.startsWith(base + u'/')) return std::nullopt;
    return full.mid(base.size() + 1);
}

std::optional<OpenDocument> RootView::linkedDocument() const {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    const auto& target = linked.selection();
    const auto shown = target ? linked.presentation(*target) : std::nullopt;
    if (!shown) return std::nullopt;
    const auto document = models_.neighbours.documents->document(linked.document());
    if (!document || document->workspace != shown->project.id) return std::nullopt;
    return document;
}

// MARK: sidebar column

void RootView::setSidebarVisibility(ColumnVisibility visibility) {
    if (sidebarVisibility_ == visibility) return;
    sidebarVisibility_ = visibility;
    scheduleUpdate();
}

void RootView::toggleSidebar() {
    setSidebarVisibility(sidebarVisibility_ == ColumnVisibility::detailOnly ? ColumnVisibility::all
                                                                            : ColumnVisibility::detailOnly);
}

// MARK: menu values

std::optional<QUuid> RootView::currentDocumentID() const {
    if (usesSampleData_) return std::nullopt;
    if (models_.neighbours.linked->selection()) {
        const auto document = linkedDocument();
        return document ? std::optional(document->id) : std::nullopt;
    }
    const auto workspace = selectedWorkspace();
    const auto document = workspace ? selectedDocument(*workspace) : std::nullopt;
    return document ? std::optional(document->id) : std::nullopt;
}

std::optional<DocumentAction> RootView::closeCurrentDocument() {
    const auto id = currentDocumentID();
    if (!id) return std::nullopt;
    return DocumentAction{[self = QPointer(this), id = *id] {
        if (self) self->closeDocument(id);
    }};
}

std::optional<DocumentAction> RootView::saveCurrentDocument() {
    const auto id = currentDocumentID();
    if (!id || !models_.neighbours.documents->isFileDocument(id)) return std::nullopt;
    return DocumentAction{[documents = models_.neighbours.documents, id = *id] { documents->save(id); }};
}

WorkspaceNavigation RootView::workspaceNavigation(const QList<SidebarSection>& sections) {
    NavigationEntries entries;
    for (const SidebarSection& section : sections) {
        if (usesSampleData_) {
            for (const SidebarItem& item : section.items) entries.append({section.project.id, {item.id, item.title}});
        } else {
            entries += navigationEntries(section);
        }
    }
    const auto workspace = selectedWorkspace();
    const std::optional<PaneLayout> derived =
        workspace && !usesSampleData_ ? std::optional(layout(*workspace)) : std::nullopt;
    const auto active = derived ? derived->pane(derived->activePane) : std::nullopt;
    const QList<QUuid> tabs = active ? active->tabs : QList<QUuid>();
    const QPointer<RootView> self = this;
    WorkspaceNavigation navigation;
    for (const auto& entry : entries) navigation.workspaces << entry.second;
    navigation.selectedWorkspace = workspace;
    navigation.selectWorkspace = [self, entries](const QUuid& id) {
        if (self) self->selectWorkspace(id, entries);
    };
    navigation.tabCount = int(tabs.size());
    navigation.selectAdjacentTab = [self, tabs, workspace](int offset) {
        if (self) self->selectAdjacentTab(offset, tabs, workspace);
    };
    navigation.paneCount = derived ? int(derived->panes().size()) : 1;
    navigation.selectAdjacentPane = [self, workspace](int offset) {
        if (self) self->selectAdjacentPane(offset, workspace);
    };
    if (!usesSampleData_ && workspace)
        navigation.splitWithNewTerminal = [self, workspace = *workspace](PaneEdge edge) {
            if (self) self->splitWithNewTerminal(PaneLayout::Edge(int(edge)), workspace);
        };
    if (workspace) navigation.guest = guest(*workspace, derived ? derived : std::optional(layout(*workspace)));
    return navigation;
}

std::optional<GitMenuActions> RootView::gitMenuActions() {
    if (usesSampleData_) return std::nullopt;
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    std::optional<Project> owner;
    QUuid documentsWorkspace;
    std::optional<OpenDocument> document;
    if (const auto& target = linked.selection()) {
        const auto shown = linked.presentation(*target);
        if (!shown || shown->isTerminalsGroup) return std::nullopt;
        owner = shown->project;
        documentsWorkspace = shown->project.id;
        document = linkedDocument();
    } else {
        const auto workspace = selectedWorkspace();
        if (!workspace) return std::nullopt;
        documentsWorkspace = contextWorkspace(*workspace);
        const auto found = project(documentsWorkspace);
        if (!found || found->isTerminal()) return std::nullopt;
        owner = contextProject(*found, *workspace);
        document = selectedDocument(*workspace);
    }
    const QHash<QUuid, GitChanges>& all = models_.neighbours.changes->changes();
    const auto found = all.constFind(owner->id);
    if (found == all.constEnd()) return std::nullopt;
    const GitChanges changes = *found;
    std::vector<LocalChange> candidates;
    for (const LocalChange& change : changes.localChanges())
        if (!change.isUntracked() && !change.isConflicted()) candidates.push_back(change);
    std::optional<LocalChange> current;
    if (document)
        for (const LocalChange& candidate : candidates)
            if (DocumentTarget{DocumentTarget::Kind::file, {}, changes.root, candidate.path, {}, false, false, {}}
                    .absolutePath() == document->target.absolutePath()) {
                current = candidate;
                break;
            }

    const QPointer<RootView> self = this;
    const std::shared_ptr<WindowGit> git = models_.neighbours.git;
    const Project project = *owner;
    const auto present = [git, project](GitDialog::Kind kind, std::vector<LocalChange> list = {},
                                        QString start = {}) {
        return [git, project, kind, list, start] { git->present(GitDialog{kind, project, list, start}); };
    };
    const auto openLog = [self, project, documentsWorkspace](std::optional<QString> path, bool fileHistory) {
        return [self, project, documentsWorkspace, path, fileHistory] {
            if (!self) return;
            const auto target = self->logTarget(path, fileHistory, project);
            if (!target) return;
            self->reveal(self->models_.neighbours.documents->open(*target, documentsWorkspace).id);
        };
    };
    GitMenuActions actions;
    actions.commit = [self, git] {
        if (self) self->showInspector(InspectorTab::changes);
        git->requestCommitFocus();
    };
    actions.push = present(GitDialog::Kind::push);
    if (changes.tracking.upstream) actions.update = present(GitDialog::Kind::update);
    actions.fetch = [git, project] { git->fetch(project); };
    if (!candidates.empty())
        actions.rollback = present(GitDialog::Kind::rollback,
                                   current ? std::vector<LocalChange>{*current} : candidates);
    actions.showLog = openLog(std::nullopt, false);
    if (const auto relative = document ? relativePath(*document, changes) : std::nullopt)
        actions.showHistory = openLog(relative, true);
    actions.newBranch = present(GitDialog::Kind::newBranch, {}, changes.branch.value_or(QStringLiteral("HEAD")));
    actions.checkoutRevision = present(GitDialog::Kind::checkoutRevision);
    return actions;
}

std::optional<ChatModeToggle> RootView::chatModeToggle() {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto& target = linked.selection()) {
        const auto shown = linked.presentation(*target);
        if (shown && shown->activity && supportsChat(shown->activity->agent)) {
            const bool isChat = linked.showsChat(*target);
            return ChatModeToggle{isChat, [linked = models_.neighbours.linked, target = *target] {
                                      linked->setDocument(std::nullopt);
                                      linked->setShowsChat(!linked->showsChat(target), target);
                                  }};
        }
    }
    const auto session = focusedSessionID();
    if (!session) return std::nullopt;
    const auto activity = models_.agents.activity(*session);
    if (!activity || !supportsChat(activity->agent)) return std::nullopt;
    ChatsModel& chats = models_.chats;
    return ChatModeToggle{chats.isChat(*session), [chats = QPointer(&chats), id = *session] {
                              if (chats) chats->setChat(!chats->isChat(id), id);
                          }};
}

InspectorNavigation RootView::inspectorNavigation() {
    const QPointer<RootView> self = this;
    return InspectorNavigation{showsInspector(),
                               [self](InspectorTab tab) {
                                   if (self) self->showInspector(tab);
                               },
                               [self] {
                                   if (self) self->setInspectorPresented(!self->showsInspector());
                               }};
}

// MARK: alerts

QList<RootView::Alert> RootView::alerts() const {
    using Role = AlertButton::Role;
    WindowDocuments& documents = *models_.neighbours.documents;
    const QString question = QStringLiteral("Do you want to save the changes you made to “");
    QList<Alert> list;
    if (pendingDocumentClose_) {
        const auto document = documents.document(pendingDocumentClose_);
        list << Alert{Alert::Kind::unsavedChanges, question + (document ? document->title() : QString()) + QStringLiteral("”?"),
                      QStringLiteral("Your changes will be lost if you don't save them."),
                      {{QStringLiteral("Save"), Role::none},
                       {QStringLiteral("Don't Save"), Role::destructive},
                       {QStringLiteral("Cancel"), Role::cancel}}};
    }
    if (!orphanedDocuments_.isEmpty() && !documents.saveError()) {
        const auto single = orphanedDocuments_.size() == 1 ? documents.document(orphanedDocuments_.first()) : std::nullopt;
        const QString title =
            single ? question + single->title() + QStringLiteral("”?")
                   : QStringLiteral("Do you want to save the changes you made to %1 files?").arg(orphanedDocuments_.size());
        list << Alert{Alert::Kind::orphanedDocuments, title,
                      QStringLiteral("The tabs were closed with their project. Your changes will be lost if you don't "
                                     "save them."),
                      {{QStringLiteral("Save"), Role::defaultAction}, {QStringLiteral("Don't Save"), Role::destructive}}};
    }
    if (const auto error = documents.saveError())
        list << Alert{Alert::Kind::saveFailed, *error, {}, {{QStringLiteral("OK"), Role::none}}};
    if (models_.terminals.earlierLoginTerminals() > 0)
        list << Alert{Alert::Kind::earlierLoginTerminals, QStringLiteral("Terminals From Before You Logged Out"),
                      QStringLiteral("These terminals kept running after you logged out, so programs in them can’t use "
                                     "the Keychain or the clipboard. Restart them to fix this; agents pick up their "
                                     "conversations again."),
                      {{QStringLiteral("Restart Terminals"), Role::none}, {QStringLiteral("Not Now"), Role::cancel}}};
    return list;
}

void RootView::answer(Alert::Kind kind, int button) {
    WindowDocuments& documents = *models_.neighbours.documents;
    const std::shared_ptr<WindowDocuments> held = models_.neighbours.documents;
    switch (kind) {
    case Alert::Kind::unsavedChanges: {
        const auto pending = std::exchange(pendingDocumentClose_, std::nullopt);
        scheduleUpdate();
        if (!pending) return;
        if (button == 0) {
            [](std::shared_ptr<WindowDocuments> owner, QUuid id) -> Platform::Async<> {
                Platform::Async<bool> saving = owner->save(id);
                const bool saved = co_await saving;
                if (saved) owner->close(id);
            }(held, *pending);
        } else if (button == 1) {
            documents.close(*pending);
        }
        return;
    }
    case Alert::Kind::orphanedDocuments: {
        const QList<QUuid> orphans = std::exchange(orphanedDocuments_, {});
        scheduleUpdate();
        if (button == 0) {
            saveOrphans(orphans);
        } else {
            for (const QUuid& id : orphans) documents.close(id);
        }
        return;
    }
    case Alert::Kind::saveFailed: documents.setSaveError(std::nullopt); return;
    case Alert::Kind::earlierLoginTerminals:
        if (button == 0)
            models_.terminals.restartEarlierLoginTerminals();
        else
            models_.terminals.dismissEarlierLoginTerminals();
        return;
    }
}

Platform::Async<> RootView::saveOrphans(QList<QUuid> orphans) {
    QPointer<RootView> self = this;
    const std::shared_ptr<WindowDocuments> documents = models_.neighbours.documents;
    QList<QUuid> failed;
    for (const QUuid& id : orphans) {
        Platform::Async<bool> saving = documents->save(id);
        const bool saved = co_await saving;
        if (saved)
            documents->close(id);
        else
            failed << id;
    }
    if (!self || failed.isEmpty()) co_return;
    self->orphanedDocuments_ += failed;
    self->scheduleUpdate();
}

void RootView::dismiss(Alert::Kind kind) {
    switch (kind) {
    case Alert::Kind::unsavedChanges:
        pendingDocumentClose_.reset();
        scheduleUpdate();
        return;
    // It goes away only through its buttons.
    case Alert::Kind::orphanedDocuments: return;
    case Alert::Kind::saveFailed: models_.neighbours.documents->setSaveError(std::nullopt); return;
    case Alert::Kind::earlierLoginTerminals: models_.terminals.dismissEarlierLoginTerminals(); return;
    }
}

// MARK: sample data

void RootView::scheduleSampleStep() {
    sampleStepTimer_ = executor_.schedule(sampleInterval, [this] {
        ++sampleStep_;
        scheduleUpdate();
        scheduleSampleStep();
    });
}

std::optional<std::pair<Project, SidebarItem>> RootView::sampleSelection(const QList<SidebarSection>& sections) const {
    const auto selected = selectedWorkspace();
    if (!selected) return std::nullopt;
    for (const SidebarSection& section : sections)
        for (const SidebarItem& item : section.items)
            if (item.id == *selected) return std::pair(section.project, item);
    return std::nullopt;
}
