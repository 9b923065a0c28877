/*
 * Keeps a lazily filled tree whose members are keyed by paths relative to the root, the empty path
 * being the root itself. A listing comes in through load(), which asks the host, sorts and cuts
 * the entries, stores them in children_ or marks the folder in unreadable_, and after a success
 * has the ignore marks checked; rows() flattens what is stored. Reports from the watcher and
 * rounds of polling meet in noteChanges(), which gathers folders in pendingReload_ for one delayed
 * reloading(). These tasks interleave at their waits, so loading_, reloadScheduled_ and
 * pollGeneration_ keep them apart.
 */
#include "Files/FileTree/FileTreeModel.h"

#include "Platform/Async/Background.h"
#include "TolvaCore/LocalizedText.h"

#include <QPointer>

#include <algorithm>

using namespace std::chrono_literals;

const QSet<QString>& FileTreeModel::alwaysHiddenNames() {
    static const QSet<QString> names = {QStringLiteral(".git"), QStringLiteral("node_modules"),
                                        QStringLiteral(".DS_Store")};
    return names;
}

// These names only keep walkProjectFiles() out of such folders; the tree itself still lists them,
// unlike the names above.
const QSet<QString>& FileTreeModel::heavyFolderNames() {
    static const QSet<QString> names = {
        QStringLiteral(".build"), QStringLiteral("build"), QStringLiteral("DerivedData"), QStringLiteral("dist"),
        QStringLiteral("target"), QStringLiteral(".venv"), QStringLiteral("venv"),        QStringLiteral("__pycache__"),
        QStringLiteral("Pods"),   QStringLiteral(".next"), QStringLiteral(".cache")};
    return names;
}

// Given to polling(), which waits before each try, they place the tries about 1, 3, 7, 15 and 31
// seconds after the failure, listing time not counted.
const std::vector<FileTreeModel::Duration>& FileTreeModel::rootRetryDelays() {
    static const std::vector<Duration> delays = {1s, 2s, 4s, 8s, 16s};
    return delays;
}

FileTreeModel::FileTreeModel(QString root, std::optional<QUuid> machine, std::shared_ptr<WorkspaceHost> host,
                             bool isLocal, Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), root_(std::move(root)), machine_(machine), host_(std::move(host)), executor_(executor),
      pollsForChanges_(!isLocal), search_(root_, host_, executor) {
    if (isLocal) {
        watcher_ = Platform::DirectoryWatcher::start(
            root_, watcherLatency, [self = QPointer(this), root = root_, &executor](const QStringList& folders) {
                // The model is looked at only in the posted part, which may run after it is gone;
                // hence the guarded pointer and the copied root.
                executor.post([self, paths = treePaths(root, folders)] {
                    if (self) self->noteChanges(paths);
                });
            });
        // Every change of what is listed or open may change what is followed.
        if (watcher_) connect(this, &FileTreeModel::changed, this, &FileTreeModel::followShownFolders);
    }
    Platform::launch(this, load(QString()));
}

FileTreeModel::~FileTreeModel() {
    // Nothing is delivered once it has stopped.
    watcher_.reset();
}

bool FileTreeModel::hasLoadedRoot() const { return children_.contains(QString()) || unreadable_.contains(QString()); }

QList<FileTreeRow> FileTreeModel::rows() const {
    QList<FileTreeRow> out;
    appendRows(QString(), 0, false, out);
    return out;
}

void FileTreeModel::appendRows(const QString& folder, int depth, bool inheritsIgnored, QList<FileTreeRow>& out) const {
    const auto listing = children_.constFind(folder);
    if (listing == children_.constEnd()) return;
    for (const FileNode& node : *listing) {
        FileTreeRow row{node, depth, node.isDirectory && expanded_.contains(node.path),
                        inheritsIgnored || ignored_.contains(node.path), FileTreeRow::Contents::shown};
        // An open folder without a listing either failed or is still awaited. load() drops the old
        // listing when it fails, so stale rows do not hide the failure.
        if (row.isExpanded && !children_.contains(node.path))
            row.contents =
                unreadable_.contains(node.path) ? FileTreeRow::Contents::unreadable : FileTreeRow::Contents::loading;
        out.append(row);
        if (row.isExpanded) appendRows(node.path, depth + 1, row.isIgnored, out);
    }
}

std::optional<FileNode> FileTreeModel::node(const QString& path) const {
    const auto listing = children_.constFind(TreePath::parent(path));
    if (listing == children_.constEnd()) return std::nullopt;
    for (const FileNode& node : *listing)
        if (node.path == path) return node;
    return std::nullopt;
}

QString FileTreeModel::absolutePath(const QString& path) const {
    if (path.isEmpty()) return root_;
    return root_.endsWith(QLatin1Char('/')) ? root_ + path : root_ + QLatin1Char('/') + path;
}

// Uses no member state, so load() can run it away from the main thread. It sorts pointers, which
// spares moving the entries themselves.
FileTreeModel::Listing FileTreeModel::sortedNodes(const QString& folder, const std::vector<DirectoryEntry>& entries) {
    std::vector<const DirectoryEntry*> shown;
    shown.reserve(entries.size());
    for (const DirectoryEntry& entry : entries)
        if (!alwaysHiddenNames().contains(entry.name)) shown.push_back(&entry);
    const auto less = [](const DirectoryEntry* a, const DirectoryEntry* b) {
        return nodeLess({{}, a->name, a->isDirectory}, {{}, b->name, b->isDirectory});
    };
    // With 20,005 shown entries, kept lies 20,000 places in and leftOut becomes 5; hidden names
    // are not counted.
    const auto kept = shown.begin() + qsizetype(std::min(shown.size(), std::size_t(listingLimit)));
    // Of a larger folder, only the entries kept are put in order.
    if (kept != shown.end()) std::nth_element(shown.begin(), kept, shown.end(), less);
    std::stable_sort(shown.begin(), kept, less);
    Listing listing{{}, shown.end() - kept};
    listing.nodes.reserve(kept - shown.begin());
    for (auto entry = shown.begin(); entry != kept; ++entry)
        listing.nodes.append({TreePath::child(folder, (*entry)->name), (*entry)->name, (*entry)->isDirectory});
    return listing;
}

bool FileTreeModel::nodeLess(const FileNode& a, const FileNode& b) {
    if (a.isDirectory != b.isDirectory) return a.isDirectory;
    return LocalizedText::standardLess(a.name, b.name);
}

Platform::Task<> FileTreeModel::load(QString path) {
    // A listing of this folder is running: wait for it, then list again ourselves.
    while (loading_.contains(path)) co_await Platform::pause(executor_, listingWait);
    // No wait lies between the last check and this insert, so of several waiters only one goes on.
    // Each way out must remove the path again, or later loads of it would wait forever.
    loading_.insert(path);
    auto listing = co_await Platform::awaited(executor_, host_->list(absolutePath(path)),
                                              std::optional<std::vector<DirectoryEntry>>());
    if (!listing) {
        unreadable_.insert(path);
        children_.remove(path);
        leftOut_.remove(path);
        loading_.remove(path);
        emit changed();
        co_return;
    }
    // A folder of many entries is sorted away from the main thread, and let go there.
    Listing sorted;
    if (qsizetype(listing->size()) <= mainThreadSortLimit) {
        sorted = sortedNodes(path, *listing);
    } else {
        const QFuture<Listing> sorting =
            Platform::inBackground([path, entries = std::move(*listing)] { return sortedNodes(path, entries); });
        sorted = co_await Platform::awaited(executor_, sorting, Listing());
    }
    QList<FileNode>& nodes = sorted.nodes;
    const bool wasUnreadable = unreadable_.remove(path);
    if (path.isEmpty()) setRetriesExhausted(false);
    const bool cutChanged = leftOut_.value(path) != sorted.leftOut;
    if (sorted.leftOut > 0)
        leftOut_.insert(path, sorted.leftOut);
    else
        leftOut_.remove(path);
    const auto stored = children_.constFind(path);
    // An unchanged listing is not signalled, so reloading a quiet folder does not stir the views
    // unless it had been unreadable or its cut changed.
    if (stored == children_.constEnd() || *stored != nodes) {
        children_.insert(path, nodes);
        emit changed();
    } else if (wasUnreadable || cutChanged) {
        emit changed();
    }
    // The rows have been signalled by now and the marks follow. The path stays in loading_ until
    // they are done, so the next load of this folder waits for them too.
    co_await checkIgnored(nodes, path);
    loading_.remove(path);
}

void FileTreeModel::toggle(const QString& folder) {
    if (expanded_.remove(folder)) {
        emit changed();
        return;
    }
    expanded_.insert(folder);
    emit changed();
    // Closing keeps the listing, so reopening shows it at once. A folder that failed has none and
    // is tried again.
    if (!children_.contains(folder)) Platform::launch(this, load(folder));
}

// Opens the folders above the path, outer ones first, but not the path itself: "a/b/c.txt" opens
// "a", then "a/b".
Platform::Task<> FileTreeModel::reveal(QString path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    QString folder;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder = TreePath::child(folder, parts[i]);
        expanded_.insert(folder);
        emit changed();
        if (!children_.contains(folder)) co_await load(folder);
    }
}

void FileTreeModel::noteChanges(const QStringList& paths) {
    if (fileList_) {
        // Each further change renews the delayed refresh, since loadFileList() overtakes the one
        // before. Without a filter nothing here needs the list; the next filter loads it again.
        if (hasFilterTerms()) {
            loadFileList(fileListRefreshDelay);
        } else {
            // A list of a million paths is freed away from the main thread.
            Platform::letGoInBackground(std::exchange(fileList_, std::nullopt));
            emit changed();
        }
    }
    for (const QString& path : paths)
        if (children_.contains(path) || unreadable_.contains(path)) pendingReload_.insert(path);
    if (pendingReload_.isEmpty() || reloadScheduled_) return;
    reloadScheduled_ = true;
    Platform::launch(this, reloading());
}

Platform::Task<> FileTreeModel::reloading() {
    co_await Platform::pause(executor_, reloadDelay);
    QStringList paths(pendingReload_.begin(), pendingReload_.end());
    pendingReload_.clear();
    // Reset ahead of the loads, so a change reported while they run schedules another round
    // instead of being lost.
    reloadScheduled_ = false;
    // Plain order puts a folder before the folders inside it.
    std::sort(paths.begin(), paths.end());
    for (const QString& path : paths) co_await load(path);
}

void FileTreeModel::reloadLoadedFolders() { noteChanges(children_.keys()); }

void FileTreeModel::reloadExpandedFolders() {
    QStringList paths{QString()};
    for (const QString& folder : expanded_) paths.append(folder);
    noteChanges(paths);
}

// Excluded names count only directly under the root: "build/x" is judged by "build", "src/build"
// by "src".
bool FileTreeModel::isFollowed(const QString& path) {
    return !path.isEmpty() && !Platform::DirectoryWatcher::excludedNames().contains(path.section(u'/', 0, 0));
}

void FileTreeModel::setWatchLimit(std::size_t limit) {
    if (!watcher_) return;
    watcher_->setWatchLimit(limit);
    followShownFolders();
}

void FileTreeModel::followShownFolders() {
    // The folders opened so far, whose listings are kept, and no folder below them.
    QSet<QString> shown = expanded_;
    for (auto listing = children_.keyBegin(); listing != children_.keyEnd(); ++listing) shown.insert(*listing);
    QStringList folders;
    for (const QString& path : std::as_const(shown))
        if (isFollowed(path)) folders.append(absolutePath(path));
    const bool reached = !watcher_->watchFolders(folders);
    if (reached == watchLimitReached_) return;
    // Stored before the signal, because changed() leads straight back here; a second pass with the
    // same answer stops above.
    watchLimitReached_ = reached;
    emit changed();
}

QStringList FileTreeModel::treePaths(const QString& root, const QStringList& absolutePaths) {
    // The separator in the prefix keeps siblings out: for the root "/p", "/p/src/" gives "src",
    // "/p" gives the empty path, and "/pq/a" is dropped.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    QStringList paths;
    for (QString path : absolutePaths) {
        if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
        if (path == root)
            paths.append(QString());
        else if (path.startsWith(prefix))
            paths.append(path.mid(prefix.size()));
    }
    return paths;
}

void FileTreeModel::startPolling(Duration interval, std::vector<Duration> retryDelays) {
    const quint64 generation = ++pollGeneration_;
    Platform::launch(this, polling(interval, std::move(retryDelays), generation));
}

// A running poll sees the new number after its current pause or load and ends.
void FileTreeModel::stopPolling() { ++pollGeneration_; }

Platform::Task<> FileTreeModel::polling(Duration interval, std::vector<Duration> retryDelays, quint64 generation) {
    while (!pollCancelled(generation)) {
        if (!unreadable_.contains(QString())) {
            co_await Platform::pause(executor_, interval);
            // Goes through noteChanges(), so a round also refreshes or drops the stored file list,
            // and its listings run after this call returns.
            if (!pollCancelled(generation)) reloadExpandedFolders();
            continue;
        }
        bool recovered = false;
        for (const Duration delay : retryDelays) {
            co_await Platform::pause(executor_, delay);
            if (pollCancelled(generation)) co_return;
            co_await load(QString());
            if (pollCancelled(generation)) co_return;
            if (!unreadable_.contains(QString())) {
                recovered = true;
                break;
            }
        }
        // With no delays given this is reached at once. The poll ends here; retryAfterFailure()
        // lists the root once more, but polling again takes a new startPolling().
        if (!recovered) {
            setRetriesExhausted(true);
            co_return;
        }
    }
}

void FileTreeModel::retryAfterFailure() {
    setRetriesExhausted(false);
    Platform::launch(this, load(QString()));
}

void FileTreeModel::setRetriesExhausted(bool exhausted) {
    if (retriesExhausted_ == exhausted) return;
    retriesExhausted_ = exhausted;
    emit changed();
}
