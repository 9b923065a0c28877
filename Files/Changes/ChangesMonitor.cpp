/*
 * Keeps the last read Git changes of each watched project and signals when they differ. Requests
 * come from folder watchers, polling and refresh(); they pass through a timer to performRefresh(),
 * which puts the project in line, and startDueReads() starts reads while fewer than the limit are
 * running. The coroutine reading() stores the answer, frees its slot and makes up for requests
 * that came while it ran. The flags of each Watched entry merge repeated requests. Watcher
 * callbacks post to the executor, so the shared maps and the queue are changed there.
 */
#include "Files/Changes/ChangesMonitor.h"

#include "TolvaCore/Git/GitChangesReader.h"

#include <QGuiApplication>
#include <QPointer>

// Shared between the map and a read in flight, so the read can finish after the project is
// dropped. Its address also serves as identity: a project removed and watched again has a
// different entry.
struct ChangesMonitor::Watched {
    Project project;
    std::unique_ptr<Platform::DirectoryWatcher> watcher;
    // Kept when the watcher could not start, so it is not tried again for the same folder.
    std::optional<QString> watchedPath;
    // None: never read.
    std::optional<Platform::MainExecutor::Clock::time_point> lastRun;
    bool isRunning = false;
    bool isDue = false;  // in line for a read
    // An ordinary request came during the read, so another read is scheduled afterwards.
    bool isDirty = false;
    // refresh() was called during the read. This outranks isDirty and leads to a read that does
    // not wait for the minimum interval.
    bool isUrgent = false;
    Platform::ScheduledAction scheduled;
    // What the last read leaves the next, which then reads only what changed.
    std::shared_ptr<GitChangesReader::Memory> memory = std::make_shared<GitChangesReader::Memory>();

    void stopWatcher() {
        if (watcher) watcher->stop();
        watcher.reset();
    }
};

// False without a GUI application, in which case remote projects are not polled.
bool ChangesMonitor::Activity::isActive() const {
    return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

const ChangesMonitor::Activity& ChangesMonitor::Activity::application() {
    static const Activity activity;
    return activity;
}

ChangesMonitor::ChangesMonitor(const WorkspaceHosts& hosts, Platform::MainExecutor& executor, const Activity& activity,
                               QObject* parent)
    : QObject(parent), hosts_(hosts), executor_(executor), activity_(activity) {
    startPolling();
}

// A read in flight may hold its entry beyond the map's life, so timers and watchers are stopped
// outright instead of being left to the entry's destruction.
ChangesMonitor::~ChangesMonitor() {
    poll_.cancel();
    for (const auto& entry : std::as_const(watched_)) {
        entry->scheduled.cancel();
        entry->stopWatcher();
    }
}

// Each run schedules the next, so poll_ holds the newest timer and cancelling it ends the chain.
void ChangesMonitor::startPolling() {
    poll_ = executor_.schedule(pollInterval, [self = QPointer(this)] {
        if (!self) return;
        self->pollRemote();
        self->startPolling();
    });
}

// Held changes mean ready, and a finished read that found none means unavailable. Anything else is
// loading, including a project that is not watched.
ChangesState ChangesMonitor::state(const QUuid& project) const {
    if (const auto found = changes_.constFind(project); found != changes_.constEnd())
        return {ChangesState::Kind::ready, *found};
    return {checked_.contains(project) ? ChangesState::Kind::unavailable : ChangesState::Kind::loading, std::nullopt};
}

std::optional<Project> ChangesMonitor::project(const QUuid& id) const {
    const auto found = watched_.constFind(id);
    if (found == watched_.constEnd()) return std::nullopt;
    return (*found)->project;
}

bool ChangesMonitor::isReading(const QUuid& id) const {
    const auto found = watched_.constFind(id);
    return found != watched_.constEnd() && (*found)->isRunning;
}

// Drops the projects no longer given, then adds new ones and updates those that differ. An
// unchanged project keeps its entry, timer and watcher untouched; an updated one goes on showing
// its held changes until the next read.
void ChangesMonitor::watch(const QList<Project>& projects) {
    QSet<QUuid> given;
    for (const Project& project : projects) given.insert(project.id);
    bool dropped = false;
    for (auto entry = watched_.begin(); entry != watched_.end();) {
        if (given.contains(entry.key())) {
            ++entry;
            continue;
        }
        // A read in flight finishes unseen: it no longer finds this entry.
        (*entry)->stopWatcher();
        (*entry)->scheduled.cancel();
        // The removal stands left of the "or" on purpose: with dropped first, a true value would
        // short-circuit and leave this project's state behind.
        dropped = changes_.remove(entry.key()) > 0 || dropped;
        dropped = checked_.remove(entry.key()) || dropped;
        entry = watched_.erase(entry);
    }
    for (const Project& project : projects) {
        const auto found = watched_.constFind(project.id);
        if (found != watched_.constEnd()) {
            Watched& entry = **found;
            if (entry.project == project) continue;
            entry.project = project;
            entry.stopWatcher();
            // Forgotten so that updateWatcher() starts a watcher again even when the path turns
            // out to be the same.
            entry.watchedPath.reset();
            scheduleRefresh(project.id, Duration::zero());
            continue;
        }
        auto entry = std::make_shared<Watched>();
        entry->project = project;
        watched_.insert(project.id, entry);
        scheduleRefresh(project.id, Duration::zero());
    }
    if (dropped) emit changesChanged();
}

// Replaces a pending timer and skips the minimum interval. During a read it only leaves a mark,
// and reading() calls it again at the end.
void ChangesMonitor::refresh(const QUuid& project) {
    const auto found = watched_.constFind(project);
    if (found == watched_.constEnd()) return;
    Watched& entry = **found;
    if (entry.isRunning) {
        entry.isUrgent = true;
        return;
    }
    entry.scheduled.cancel();
    entry.scheduled = executor_.schedule(Duration::zero(), [self = QPointer(this), project] {
        if (self) self->performRefresh(project, true);
    });
}

void ChangesMonitor::scheduleRefresh(const QUuid& project, Duration delay) {
    const auto found = watched_.constFind(project);
    if (found != watched_.constEnd()) schedule(*found, delay);
}

void ChangesMonitor::schedule(const std::shared_ptr<Watched>& entry, Duration delay) {
    if (entry->isRunning) {
        entry->isDirty = true;
        return;
    }
    // A pending read keeps its time, even when this one would be sooner.
    if (entry->scheduled.isPending() || entry->isDue) return;
    Duration wait = delay;
    // The interval counts from the start of the last read. If it were 2 s and that read began 0.5
    // s ago, a zero delay would become 1.5 s; after 5 s the difference is negative and the given
    // delay stands.
    if (entry->lastRun) wait = std::max(wait, Duration(*entry->lastRun + minimumInterval - executor_.now()));
    entry->scheduled =
        executor_.schedule(std::max(wait, Duration::zero()), [self = QPointer(this), id = entry->project.id] {
            if (self) self->performRefresh(id);
        });
}

void ChangesMonitor::pollAll() {
    for (const auto& entry : std::as_const(watched_)) schedule(entry, settleDelay);
}

// Remote projects get no folder watcher, so this poll is what notices their changes. It rests
// while the application is not active.
void ChangesMonitor::pollRemote() {
    if (!activity_.isActive()) return;
    for (const auto& entry : std::as_const(watched_))
        if (entry->project.isRemote()) schedule(entry, settleDelay);
}

// Moves a project from its timer into the line. An urgent one goes to the front, leaving its old
// place first; an ordinary one already in line keeps its place.
void ChangesMonitor::performRefresh(const QUuid& id, bool urgent) {
    const auto found = watched_.constFind(id);
    if (found == watched_.constEnd()) return;
    Watched& entry = **found;
    entry.scheduled = {};
    if (urgent) {
        if (entry.isDue) std::erase(due_, id);
        due_.push_front(id);
    } else if (!entry.isDue) {
        due_.push_back(id);
    }
    entry.isDue = true;
    startDueReads();
}

void ChangesMonitor::startDueReads() {
    while (reading_ < concurrentReads && !due_.empty()) {
        const QUuid id = due_.front();
        due_.pop_front();
        const auto found = watched_.constFind(id);
        // The line may still hold the id of a dropped project, or a second one from before it was
        // watched again; the flag lets only a wanted read through.
        if (found == watched_.constEnd() || !(*found)->isDue) continue;
        const std::shared_ptr<Watched> entry = *found;
        entry->isDue = false;
        std::shared_ptr<WorkspaceHost> reached = hosts_.host(entry->project);
        // Nothing recorded: the next request is not slowed by this one.
        if (!reached) continue;
        entry->isRunning = true;
        entry->lastRun = executor_.now();
        ++reading_;
        Platform::launch(this, reading(id, entry, std::move(reached)));
    }
}

// The arguments are taken by value: the coroutine's frame keeps them across the await, when the
// map may already have let go of the entry.
Platform::Task<> ChangesMonitor::reading(QUuid id, std::shared_ptr<Watched> entry,
                                         std::shared_ptr<WorkspaceHost> host) {
    // Non-trivial temporaries stay out of co_await expressions: g++ 12 destroys them twice.
    const QFuture<std::optional<GitChanges>> read =
        Platform::launch(this, GitChangesReader::read(entry->project.path, host, entry->memory));
    auto answer = Platform::awaited(executor_, read, std::optional<GitChanges>());
    const std::optional<GitChanges> result = co_await answer;
    // The slot is given back before the entry is checked, so the read of a dropped project does
    // not hold up the others.
    entry->isRunning = false;
    --reading_;
    startDueReads();
    // Removed, or removed and watched again, while it read.
    if (watched_.value(id) != entry) co_return;
    bool changed = false;
    const auto held = changes_.constFind(id);
    if (result && (held == changes_.constEnd() || *held != *result)) {
        changes_.insert(id, *result);
        changed = true;
    } else if (!result && held != changes_.constEnd()) {
        changes_.remove(id);
        changed = true;
    }
    // The first finished read counts as a change even when it found nothing, because the state
    // goes from loading to unavailable.
    if (!checked_.contains(id)) {
        checked_.insert(id);
        changed = true;
    }
    if (!entry->project.isRemote()) updateWatcher(*entry, result ? std::optional(result->root) : std::nullopt);
    if (changed) emit changesChanged();
    // One urgent read also covers the ordinary request, so both marks are cleared.
    if (entry->isUrgent) {
        entry->isUrgent = false;
        entry->isDirty = false;
        refresh(id);
    } else if (entry->isDirty) {
        entry->isDirty = false;
        scheduleRefresh(id, settleDelay);
    }
}

void ChangesMonitor::updateWatcher(Watched& entry, const std::optional<QString>& root) {
    // A folder in no work tree is watched itself, not below, so a repository made there is
    // noticed and a home folder is not walked.
    const QString path = root.value_or(entry.project.path);
    if (entry.watchedPath == path) return;
    entry.stopWatcher();
    // The callback only posts; the monitor is tested and used inside the posted work, on the
    // executor. A burst of file events ends in one read, since schedule() ignores requests while
    // one is pending.
    const Platform::ExecutorHandle main = executor_.handle();
    const auto reach = root ? Platform::DirectoryWatcher::Reach::tree : Platform::DirectoryWatcher::Reach::folder;
    entry.watcher = Platform::DirectoryWatcher::start(
        path, watcherLatency,
        [main, self = QPointer(this), id = entry.project.id](const QStringList&) {
            main.post([self, id] {
                if (self) self->scheduleRefresh(id, settleDelay);
            });
        },
        reach);
    entry.watchedPath = path;
}
