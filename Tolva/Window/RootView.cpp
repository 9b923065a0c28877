/*
 * Turns model signals and changes of the window's own state into passes. The constructor ties
 * signals to the handlers whose values they may move, and installHandlers() pairs each handler
 * with a reader and an action of the same type. A signal just marks and queues; the work happens
 * in runPass(), which runs the handlers, then the regions, then emits passEnded(). Two flags steer
 * this: passScheduled_ folds a burst of signals into one pass, and updating_ keeps a handler from
 * starting a pass inside the running one.
 */
#include "Tolva/Window/RootView.h"

#include "Agents/AgentMonitor.h"
#include "Projects/ProjectsModel.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/ChatsModel.h"
#include "Tolva/Window/Regions/WindowRegion.h"
#include "Tolva/Window/SceneLayouts.h"

// Marks the given handlers on each signal and asks for a pass. An empty list still brings the
// pass, so the regions read their values again though no handler is marked.
template <class Sender, class Signal>
void RootView::follow(Sender* sender, Signal signal, std::initializer_list<Handler> handlers) {
    // The handlers are copied into a QList because the array behind an initializer_list doesn't
    // outlive the call, while the connection does.
    connect(sender, signal, this, [this, marked = QList<Handler>(handlers)] {
        for (Handler handler : marked) handlers_.mark(int(handler));
        schedulePass();
    });
}

// Both member pointers share T, so a reader can't be paired with an action that takes another
// type. The action gets the old value as well as the new one.
template <class T>
void RootView::add(Handler handler, bool initial, T (RootView::*read)() const,
                   void (RootView::*act)(const T&, const T&)) {
    handlers_.add<T>(
        int(handler), initial, [this, read] { return (this->*read)(); },
        [this, act](const T& old, const T& now) { (this->*act)(old, now); });
}

RootView::RootView(Models models, Platform::SceneStorage* storage, bool usesSampleData,
                   Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), models_(std::move(models)), storage_(usesSampleData ? nullptr : storage),
      usesSampleData_(usesSampleData), executor_(executor) {
    ProjectsModel& projects = models_.projects;
    // Each signal marks the handlers whose value it may move; every one redraws the window.
    follow(&projects, &ProjectsModel::projectsChanged,
           {Handler::openTerminals, Handler::watchedProjects, Handler::closeOrphanedDocuments});
    // A closed project stays in the sidebar while it has sessions.
    follow(&projects, &ProjectsModel::sessionsChanged,
           {Handler::focusPaneSession, Handler::openTerminals, Handler::focusedSession, Handler::followMovedSessions,
            Handler::watchedProjects, Handler::closeOrphanedDocuments});
    follow(&projects, &ProjectsModel::tasksChanged,
           {Handler::focusPaneSession, Handler::openTerminals, Handler::focusedSession, Handler::watchedProjects,
            Handler::closeOrphanedDocuments});
    follow(&projects, &ProjectsModel::taskStatesChanged, {Handler::watchedProjects});
    // Loading and load errors mark openTerminals because its value carries canSave() beside the
    // ids.
    follow(&projects, &ProjectsModel::isLoadedChanged, {Handler::openTerminals, Handler::restoreSelection});
    follow(&projects, &ProjectsModel::selectionRequestChanged, {Handler::requestedSession});
    follow(&projects, &ProjectsModel::searchRequestChanged, {Handler::revealSidebarOnSearch});
    follow(&projects, &ProjectsModel::loadErrorChanged, {Handler::openTerminals});
    follow(&models_.terminals, &TerminalSessions::programNamesChanged, {});
    // A terminal's title names its row, its tab and the window.
    follow(&models_.terminals, &TerminalSessions::onTitleChange, {});
    follow(&models_.terminals, &TerminalSessions::earlierLoginTerminalsChanged, {});
    follow(&models_.terminals, &TerminalSessions::insideNoticeChanged, {});
    follow(&models_.agents, &AgentMonitor::activitiesChanged, {Handler::watchedProjects});
    follow(&models_.agents, &AgentMonitor::runningAgentsChanged, {});
    follow(&models_.chats, &ChatsModel::chatSessionsChanged, {});
    follow(&models_.chats, &ChatsModel::focusRequestChanged, {});
    WindowDocuments* documents = models_.neighbours.documents.get();
    follow(documents, &WindowDocuments::documentsChanged,
           {Handler::focusPaneSession, Handler::focusedSession, Handler::pruneGitLogs});
    follow(documents, &WindowDocuments::unsavedChanged, {});
    follow(documents, &WindowDocuments::saveErrorChanged, {});
    follow(documents, &WindowDocuments::selectionRequestChanged, {Handler::requestedDocument});
    follow(documents, &WindowDocuments::folderRequestChanged, {Handler::requestedFolder});
    // Connected directly rather than through follow: the request is handled while the signal is
    // delivered, not in a later pass.
    connect(documents, &WindowDocuments::closeAsked, this, &RootView::closeDocument);
    follow(models_.neighbours.changes.get(), &WindowChanges::changesChanged, {Handler::watchedProjects});
    WindowLinkedSessions* linked = models_.neighbours.linked.get();
    follow(linked, &WindowLinkedSessions::selectionChanged,
           {Handler::focusPaneSession, Handler::focusedSession, Handler::watchedProjects});
    follow(linked, &WindowLinkedSessions::sectionsChanged, {Handler::watchedProjects, Handler::closeOrphanedDocuments});
    // A linked session's presentation may name another project.
    for (auto signal : {&WindowLinkedSessions::documentChanged, &WindowLinkedSessions::chatRowsChanged,
                        &WindowLinkedSessions::focusRequestChanged})
        follow(linked, signal, {Handler::watchedProjects});
    // The remote access is optional; without it there are no machine signals to follow.
    if (RemoteMachineAccess* remote = projects.remote) {
        const auto listed = {Handler::openTerminals, Handler::watchedProjects, Handler::closeOrphanedDocuments};
        follow(remote, &RemoteMachineAccess::machinesChanged, listed);
        follow(remote, &RemoteMachineAccess::stateChanged, listed);
    }
    installHandlers();
    if (usesSampleData_) scheduleSampleStep();
}

RootView::~RootView() { sampleStepTimer_.cancel(); }

WindowItems RootView::items() const {
    return WindowItems(models_, usesSampleData_ ? std::optional(sampleStep_) : std::nullopt);
}

// The regions aren't owned. They must stay alive until another list replaces this one, which the
// destructor of WindowRegions does with an empty list.
void RootView::setRegions(std::vector<WindowRegion*> regions) { regions_ = std::move(regions); }

// In the window's order; the numbers are the handlers' places in it.
void RootView::installHandlers() {
    add(Handler::storeLayouts, false, &RootView::watchedLayouts, &RootView::storeLayouts);
    add(Handler::focusPaneSession, false, &RootView::focusedPaneSession, &RootView::focusPaneTerminal);
    add(Handler::openTerminals, false, &RootView::openTerminals, &RootView::keepOpenTerminals);
    // The true lets a handler act on its initial value at the first display; those with false wait
    // for a change.
    add(Handler::focusedSession, true, &RootView::activeFocusedSession, &RootView::followFocusedSession);
    add(Handler::requestedDocument, false, &RootView::documentSelectionRequest, &RootView::revealRequestedDocument);
    add(Handler::requestedFolder, false, &RootView::folderRequest, &RootView::showRequestedFolder);
    add(Handler::requestedSession, false, &RootView::sessionSelectionRequest, &RootView::selectRequestedSession);
    add(Handler::followMovedSessions, false, &RootView::sessions, &RootView::followMovedSessions);
    add(Handler::refreshLinkedSessions, true, &RootView::installedOnce, &RootView::refreshLinkedSessions);
    add(Handler::restoreSelection, true, &RootView::isLoaded, &RootView::restoreLoadedSelection);
    add(Handler::watchedProjects, true, &RootView::changesWatched, &RootView::watchChanges);
    add(Handler::closeOrphanedDocuments, false, &RootView::liveWorkspaceIDs, &RootView::closeOrphanedDocuments);
    add(Handler::pruneGitLogs, false, &RootView::documentIDs, &RootView::pruneGitLogs);
    // Added last, yet first in the window's order: its place is the enum's number, 0, not its
    // position among these calls.
    add(Handler::revealSidebarOnSearch, false, &RootView::searchRequest, &RootView::revealSidebarOnSearch);
}

// MARK: watched values

QHash<QUuid, PaneLayout> RootView::watchedLayouts() const { return layouts_; }

// The ids of the sessions that still exist, or of the sample rows, with canSave() beside them. As
// the flag is part of the value, a change in it alone runs keepOpenTerminals again with the same
// ids.
RootView::OpenTerminals RootView::openTerminals() const {
    QSet<QUuid> ids;
    if (usesSampleData_) {
        for (const SidebarSection& section : items().sections())
            for (const SidebarItem& item : section.items) ids.insert(item.id);
    } else {
        for (const Session& session : models_.projects.sessions()) ids.insert(session.id);
    }
    return {ids, models_.projects.canSave()};
}

// An inactive window counts as having no focused session. With session A in front, losing activity
// moves the value from A to none, and regaining it moves it back to A, so the agent monitor hears
// of both.
std::optional<QUuid> RootView::activeFocusedSession() const {
    return appearsActive_ ? focusedSessionID() : std::nullopt;
}

std::optional<DocumentSelectionRequest> RootView::documentSelectionRequest() const {
    return models_.neighbours.documents->selectionRequest();
}

std::optional<FolderRequest> RootView::folderRequest() const { return models_.neighbours.documents->folderRequest(); }

std::optional<SelectionRequest> RootView::sessionSelectionRequest() const {
    return models_.projects.selectionRequest();
}

QList<Session> RootView::sessions() const { return models_.projects.sessions(); }

// The value is constant, so its handler, added with the initial value, acts at the first display
// and not again.
bool RootView::installedOnce() const { return true; }

bool RootView::isLoaded() const { return models_.projects.isLoaded(); }

// An empty list in sample mode keeps the window from watching real projects.
QList<Project> RootView::changesWatched() const { return usesSampleData_ ? QList<Project>() : watchedProjects(); }

// Kept as a list, so a new order of the same documents also counts as a change; pruneGitLogs makes
// a set of it.
QList<QUuid> RootView::documentIDs() const {
    QList<QUuid> ids;
    for (const OpenDocument& document : models_.neighbours.documents->documents()) ids << document.id;
    return ids;
}

std::optional<QUuid> RootView::searchRequest() const { return models_.projects.searchRequest(); }

// MARK: handlers

void RootView::storeLayouts(const QHash<QUuid, PaneLayout>&, const QHash<QUuid, PaneLayout>& now) {
    setSceneValue(paneLayoutsKey, SceneLayouts::encodeLayouts(now));
}

void RootView::focusPaneTerminal(const std::optional<QUuid>&, const std::optional<QUuid>& now) {
    if (!now) return;
    // Queued so that focus moves after the running pass, when the regions have refreshed. With
    // this object as context, Qt drops the call if the root view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, id = *now] {
            // Looked up by id at this late point, since the terminal may have gone since the call
            // was queued.
            if (const auto terminal = models_.terminals.session(id)) terminal->focus();
        },
        Qt::QueuedConnection);
}

// Terminals, agents and chats are narrowed to the same ids, so none keeps state for a session the
// others have dropped. The terminals are also told whether the list is complete.
void RootView::keepOpenTerminals(const OpenTerminals&, const OpenTerminals& now) {
    models_.terminals.keepOnly(now.ids, now.isComplete);
    models_.agents.keepOnly(now.ids);
    models_.chats.keepOnly(now.ids);
}

void RootView::followFocusedSession(const std::optional<QUuid>&, const std::optional<QUuid>& now) {
    models_.agents.setFocusedSessionID(now);
}

void RootView::revealRequestedDocument(const std::optional<DocumentSelectionRequest>&,
                                       const std::optional<DocumentSelectionRequest>& now) {
    // A request that has been cleared also counts as a change; it arrives here as none and leads
    // nowhere.
    if (now) reveal(now->document.id);
}

void RootView::showRequestedFolder(const std::optional<FolderRequest>&, const std::optional<FolderRequest>& now) {
    if (now) showFolder(*now);
}

void RootView::selectRequestedSession(const std::optional<SelectionRequest>&,
                                      const std::optional<SelectionRequest>& now) {
    if (!now) return;
    // The session may have gone since the request was made, and then the selection stays. Its
    // parent is the workspace it is selected in.
    if (const auto session = models_.projects.session(now->sessionID)) select(session->id, session->parentID());
}

void RootView::refreshLinkedSessions(const bool&, const bool&) { models_.neighbours.linked->refresh(); }

void RootView::restoreLoadedSelection(const bool&, const bool&) { restoreSelection(); }

void RootView::watchChanges(const QList<Project>&, const QList<Project>& now) {
    models_.neighbours.changes->watch(now);
}

void RootView::closeOrphanedDocuments(const QSet<QUuid>&, const QSet<QUuid>& now) {
    // The list is built anew from what closeDocuments returns, so a document reported earlier
    // stays listed only if it is returned again.
    orphanedDocuments_.clear();
    for (const OpenDocument& kept : models_.neighbours.documents->closeDocuments(now)) orphanedDocuments_ << kept.id;
    // No signal follows orphanedDocuments_, so this asks for another pass to let the regions see
    // the new list.
    scheduleUpdate();
}

void RootView::pruneGitLogs(const QList<QUuid>&, const QList<QUuid>& now) {
    models_.neighbours.git->prune(QSet<QUuid>(now.begin(), now.end()));
}

// The sidebar shows itself when a search is asked for while it is hidden.
void RootView::revealSidebarOnSearch(const std::optional<QUuid>&, const std::optional<QUuid>&) {
    // Only a hidden sidebar is touched; the automatic setting is left as it is.
    if (sidebarVisibility_ == ColumnVisibility::detailOnly) setSidebarVisibility(ColumnVisibility::all);
}

// MARK: passes

void RootView::update() {
    // Marks all handlers and runs the pass before returning, unless a handler made the call: then
    // runPass queues it instead.
    handlers_.markAll();
    runPass();
}

void RootView::runPass() {
    // A pass asked for by a handler waits for the event loop, so handlers_.run() isn't entered a
    // second time while it is working.
    if (updating_) {
        schedulePass();
        return;
    }
    updating_ = true;
    // Cleared before the handlers run, so that a signal they cause can queue a further pass.
    // Cleared afterwards, it would wipe out that request and leave its marks waiting.
    passScheduled_ = false;
    handlers_.run();
    updating_ = false;
    // The regions come after the handlers, so they read the selection, layouts and documents as
    // the handlers left them.
    for (WindowRegion* region : regions_) region->refresh();
    emit passEnded();
}

// Marks the handlers that depend on the layouts, the selection or the window's activity, for which
// no model signal may come.
void RootView::scheduleUpdate() {
    for (Handler handler :
         {Handler::storeLayouts, Handler::focusPaneSession, Handler::openTerminals, Handler::focusedSession})
        handlers_.mark(int(handler));
    schedulePass();
}

void RootView::schedulePass() {
    // Three signals in a row mark their handlers three times but queue one call: the first sets
    // the flag and the others return here.
    if (passScheduled_) return;
    passScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // An update() in the meantime has already done the work and cleared the flag, so the
            // queued call then finds nothing to do.
            if (passScheduled_) runPass();
        },
        Qt::QueuedConnection);
}

void RootView::setAppearsActive(bool active) {
    // Without a change there is no pass; with one, activeFocusedSession gives another answer
    // whenever a session is focused.
    if (appearsActive_ == active) return;
    appearsActive_ = active;
    scheduleUpdate();
}
