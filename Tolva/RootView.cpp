/*
 * Runs a window's reactions to model changes as a list of watches, each pairing a value to read
 * with an action to take when it differs. Signals don't act directly: they call scheduleUpdate,
 * which queues one update for a whole burst. That update evaluates the watches in the order they
 * were installed, then emits changed. The first update records the starting values and runs only
 * the actions marked initial.
 */
#include "Tolva/RootView.h"

#include "Agents/AgentMonitor.h"
#include "Projects/ProjectsModel.h"
#include "Terminal/TerminalSessions.h"
#include "Tolva/ChatsModel.h"
#include "Tolva/SceneLayouts.h"

// MARK: change handlers

struct RootView::Watch {
    virtual ~Watch() = default;
    // Whether the handler ran.
    virtual bool evaluate(bool first) = 0;
    // Zero keeps the watch out of onHandlerRun.
    int number = 0;
};

namespace {

// The value type needs ==, since a change is found by comparing the fresh value with the last.
template <class T>
struct TypedWatch final : RootView::Watch {
    bool initial = false;
    std::function<T()> read;
    std::function<void(const T& old, const T& now)> act;
    std::optional<T> last;

    bool evaluate(bool first) override {
        T now = read();
        // The first evaluation has nothing to compare with, so an initial action gets the same
        // value as old and new. Without initial, reading 5, 5 and 7 runs the action once, at the
        // third, with 5 and 7.
        if (first || !last) {
            last = now;
            if (!initial) return false;
            act(*last, *last);
            return true;
        }
        if (now == *last) return false;
        // The new value is stored before the action runs, so the next evaluation compares with it
        // whatever the action does.
        T old = std::exchange(*last, std::move(now));
        act(old, *last);
        return true;
    }
};

}  // namespace

// T is spelled out at each call because it can't be deduced from a lambda.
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
    // Taken from the member, because the parameter has been moved from.
    ProjectsModel& projects = models_.projects;
    // A braced list has one element type, so each such loop holds signals of one class and
    // signature.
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
                        &WindowLinkedSessions::documentChanged, &WindowLinkedSessions::chatRowsChanged,
                        &WindowLinkedSessions::focusRequestChanged})
        connect(neighbours.linked.get(), signal, this, &RootView::scheduleUpdate);
    // Null when there is no remote access, and then there is nothing to listen to.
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
    // Not initial, so the layouts present at the first update are not written straight back.
    watch<QHash<QUuid, PaneLayout>>(
        1, false, [this] { return layouts_; },
        [this](const auto&, const auto& now) { setSceneValue(paneLayoutsKey, SceneLayouts::encodeLayouts(now)); });
    watch<std::optional<QUuid>>(
        2, false, [this] { return focusedPaneSession(); },
        [this](const auto&, const auto& now) {
            if (!now) return;
            // Focus moves after the current update has ended. The terminal is looked up only then,
            // by id, because it may have gone in the meantime.
            QMetaObject::invokeMethod(
                this,
                [this, id = *now] {
                    if (const auto terminal = models_.terminals.session(id)) terminal->focus();
                },
                Qt::QueuedConnection);
        });
    // The flag is read together with the ids, so keepOnly gets a pair from the same moment.
    watch<OpenTerminals>(
        3, false, [this] { return OpenTerminals{openTerminalIDs(sections()), models_.projects.canSave()}; },
        [this](const auto&, const auto& now) {
            models_.terminals.keepOnly(now.ids, now.isComplete);
            models_.agents.keepOnly(now.ids);
            models_.chats.keepOnly(now.ids);
        });
    // While the window doesn't appear active, the monitor is told that no session has the focus.
    watch<std::optional<QUuid>>(
        4, true, [this] { return appearsActive_ ? focusedSessionID() : std::nullopt; },
        [this](const auto&, const auto& now) { models_.agents.setFocusedSessionID(now); });
    // Clearing a request is a change too, so the action tests for a value; the next two watches do
    // the same.
    watch<std::optional<DocumentSelectionRequest>>(
        5, false, [&documents] { return documents.selectionRequest(); },
        [this](const auto&, const auto& now) {
            if (now) reveal(now->document.id);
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
    // The one action that uses the old value: it needs both lists to see what moved.
    watch<QList<Session>>(
        8, false, [&projects] { return projects.sessions(); },
        [this](const auto& old, const auto& now) { followMovedSessions(old, now); });
    // A constant never changes, so this runs exactly once, at the first update.
    watch<bool>(9, true, [] { return true; }, [this](bool, bool) { models_.neighbours.linked->refresh(); });
    // Runs at the first update and again whenever the loaded state changes.
    watch<bool>(10, true, [&projects] { return projects.isLoaded(); }, [this](bool, bool) { restoreSelection(); });
    // Sample data gives an empty list, so no project is watched for changes.
    watch<QList<Project>>(
        11, true, [this] { return usesSampleData_ ? QList<Project>() : watchedProjects(); },
        [this](const auto&, const auto& now) { models_.neighbours.changes->watch(now); });
    watch<QSet<QUuid>>(
        12, false, [this] { return liveWorkspaceIDs(); },
        [this](const auto&, const auto& now) {
            // Rebuilt from scratch: the documents that closeDocuments returns as kept are the
            // whole new set.
            orphanedDocuments_.clear();
            for (const OpenDocument& kept : models_.neighbours.documents->closeDocuments(now))
                orphanedDocuments_ << kept.id;
            // Watches already evaluated in this update haven't seen the new set, so another one is
            // queued.
            scheduleUpdate();
        });
    // Compared as a list, so a new order of the same documents also runs the action.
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
            // Any other visibility is left as it is.
            if (sidebarVisibility_ == ColumnVisibility::detailOnly) setSidebarVisibility(ColumnVisibility::all);
        });
}

void RootView::update() {
    // An action that calls update directly gets a later one instead, so the watches are never
    // evaluated inside each other.
    if (updating_) {
        scheduleUpdate();
        return;
    }
    updating_ = true;
    // Cleared before the watches run, so a change made by an action can queue another update;
    // cleared afterwards, that request would be lost.
    updateScheduled_ = false;
    const bool first = !hasAppeared_;
    hasAppeared_ = true;
    // A watch sees what earlier ones changed in the same update; changes that concern an earlier
    // watch wait for the next.
    for (const auto& handler : handlers_)
        if (handler->evaluate(first) && handler->number > 0 && onHandlerRun) onHandlerRun(handler->number);
    // Reset before the signal, so a listener may call update at once.
    updating_ = false;
    emit changed();
}

void RootView::scheduleUpdate() {
    if (updateScheduled_) return;
    updateScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct update in the meantime has cleared the flag and done the work, so the
            // queued call then does nothing.
            if (updateScheduled_) update();
        },
        Qt::QueuedConnection);
}

void RootView::setAppearsActive(bool active) {
    if (appearsActive_ == active) return;
    appearsActive_ = active;
    // The watch on the focused session reads the flag at the next update.
    scheduleUpdate();
}
