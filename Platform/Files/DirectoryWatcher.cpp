/*
 * Turns inotify events into paced lists of changed folders. start opens an inotify descriptor and
 * an eventfd, watches the root and starts a thread on run, which polls both descriptors until stop
 * writes to the eventfd. readChanges maps each event's watch descriptor to a path through
 * folders_, and the pacer decides whether the handler hears of it now or later. The pacer is used
 * on that thread alone, while the watch tables are shared with the owner's watchFolders calls
 * under mutex_.
 */
#include "Platform/Files/DirectoryWatcher.h"

#include "Platform/Bundle.h"
#include "Platform/Files/FileNameBytes.h"
#include "Platform/Files/FileWatch.h"
#include "Platform/LogCategory.h"
#include "base/folder_walk.h"

#include <QSet>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// The last two flags make inotify refuse a path that is not a folder or is a link, which also
// holds for the root.
constexpr uint32_t folderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_CLOSE_WRITE | IN_ONLYDIR | IN_DONT_FOLLOW;

const QLoggingCategory& filesLog() {
    static const LogCategory category(Bundle::main().identifier().value_or(Bundle::releaseIdentifier()), "files");
    return category.category();
}

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

void appendOnce(QStringList& list, const QStringList& folders) {
    for (const QString& folder : folders)
        if (!list.contains(folder)) list << folder;
}

}  // namespace

std::optional<QStringList> DeliveryPacer::add(const QStringList& folders, TimePoint now) {
    // With a latency of 100 ms, a change at 0 goes out at once, one at 30 waits until 100, and one
    // at 250, with nothing gathered, goes out at once again. While something is gathered, new
    // changes join it even when it is overdue, and take hands out the whole list.
    if (gathered_.isEmpty() && (!lastDelivery_ || now - *lastDelivery_ >= latency_)) {
        lastDelivery_ = now;
        QStringList once;
        appendOnce(once, folders);
        return once;
    }
    appendOnce(gathered_, folders);
    return std::nullopt;
}

std::optional<DeliveryPacer::TimePoint> DeliveryPacer::due() const {
    if (gathered_.isEmpty()) return std::nullopt;
    // add gathers only after a first delivery, so lastDelivery_ is set whenever something waits.
    return lastDelivery_ ? *lastDelivery_ + latency_ : TimePoint{};
}

std::optional<QStringList> DeliveryPacer::take(TimePoint now) {
    const auto when = due();
    if (!when || now < *when) return std::nullopt;
    lastDelivery_ = now;
    return std::exchange(gathered_, {});
}

const QStringList& DirectoryWatcher::excludedNames() {
    static const QStringList names{"node_modules", ".build", "build", "dist",
                                   "target",       ".next",  ".venv", "__pycache__"};
    return names;
}

std::unique_ptr<DirectoryWatcher> DirectoryWatcher::start(const QString& path, std::chrono::milliseconds latency,
                                                          Handler handler, Reach reach) {
    // Trailing slashes go because root_ is compared as text in watchFolders and readChanges; "/"
    // itself stays.
    QString root = path;
    while (root.size() > 1 && root.endsWith(u'/')) root.chop(1);
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) return nullptr;
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        ::close(inotify);
        return nullptr;
    }
    std::unique_ptr<DirectoryWatcher> watcher(
        new DirectoryWatcher(inotify, wake, root, latency, std::move(handler), reach));
    {
        const std::lock_guard lock(watcher->mutex_);
        // Watched before the thread starts, so the caller learns of a failure by the null result;
        // the destructor then closes both descriptors.
        if (!watcher->addWatch(encodedFileName(root))) return nullptr;
    }
    // The folders below are walked on the watcher's thread: a tree may be as big as the disk.
    watcher->walked_ = reach == Reach::folder;
    watcher->thread_ = std::thread([raw = watcher.get()] { raw->run(); });
    return watcher;
}

DirectoryWatcher::DirectoryWatcher(int inotify, int wake, QString root, std::chrono::milliseconds latency,
                                   Handler handler, Reach reach)
    : inotify_(inotify), wake_(wake), root_(std::move(root)), reach_(reach), pacer_(latency),
      handler_(std::move(handler)) {}

DirectoryWatcher::~DirectoryWatcher() {
    stop();
    ::close(inotify_);
    ::close(wake_);
}

void DirectoryWatcher::stop() {
    if (!thread_.joinable()) return;
    // The flag makes a tree walk in progress add no more watches, and the eventfd wakes the poll.
    // Its counter is never read back, so it stays readable and the wake-up cannot be missed.
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    // A handler that stops its own watcher returns before the thread can end.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void DirectoryWatcher::setWatchLimit(std::size_t limit) {
    const std::lock_guard lock(mutex_);
    watchLimit_ = limit;
}

bool DirectoryWatcher::watchFolders(const QStringList& folders) {
    QSet<QString> wanted(folders.begin(), folders.end());
    // Adding a watch for a folder already watched gives the same descriptor, so a named root would
    // lose its watch once the owner stopped naming it.
    wanted.remove(root_);
    const std::lock_guard lock(mutex_);
    for (auto named = named_.begin(); named != named_.end();) {
        if (wanted.contains(named.key())) {
            ++named;
            continue;
        }
        ::inotify_rm_watch(inotify_, named.value());
        // Forgotten at once, so events still queued for this descriptor find no folder in
        // readChanges and are dropped.
        folders_.erase(named.value());
        named = named_.erase(named);
    }
    bool all = true;
    // A folder refused for another reason, such as not existing, does not make the result false.
    // It stays out of named_ as well, so the next call that names it tries again.
    for (const QString& folder : wanted) {
        if (named_.contains(folder)) continue;
        const auto watch = addWatch(encodedFileName(folder));
        if (watch)
            named_.insert(folder, *watch);
        else if (watch.error() == ENOSPC)
            all = false;
    }
    return all;
}

void DirectoryWatcher::run() {
    if (reach_ == Reach::tree) {
        watchFoldersBelow(encodedFileName(root_), true);
        walked_ = true;
    }
    for (;;) {
        const auto due = pacer_.due();
        int timeout = -1;
        if (due) {
            // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the delivery is
            // due.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
            timeout = int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        pollfd descriptors[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(descriptors, 2, timeout) < 0 && errno != EINTR) return;
        // Looked at before the inotify descriptor, so a stop drops the changes that still wait.
        if (descriptors[1].revents) return;
        if (descriptors[0].revents) {
            const QStringList changed = readChanges();
            if (!changed.isEmpty())
                if (const auto now = pacer_.add(changed, std::chrono::steady_clock::now())) handler_(*now);
        }
        // Tried on every turn, also right after new events, so a steady stream of changes cannot
        // hold back a due delivery. mutex_ is free while the handler runs, so the handler may call
        // watchFolders.
        if (const auto gathered = pacer_.take(std::chrono::steady_clock::now())) handler_(*gathered);
    }
}

std::expected<int, int> DirectoryWatcher::addWatch(const QByteArray& folder) {
    // The watcher's own limit sets the same error as the kernel's, so callers handle both alike.
    const int watch = folders_.size() < watchLimit_ ? ::inotify_add_watch(inotify_, folder.constData(), folderEvents)
                                                    : (errno = ENOSPC, -1);
    if (watch < 0) {
        // Kept before logging, which may change errno.
        const int error = errno;
        if (error == ENOSPC && !limitLogged_) {
            limitLogged_ = true;
            qCWarning(filesLog) << "The inotify watch limit is reached; folders of" << root_
                                << "are no longer all watched (fs.inotify.max_user_watches)";
        }
        return std::unexpected(error);
    }
    folders_[watch] = decodedFileName(folder);
    return watch;
}

void DirectoryWatcher::watchFoldersBelow(const QByteArray& folder, bool leavingOut) {
    // Each folder is listed after its watch is added, so no folder made meanwhile goes unseen.
    base::FolderWalk(base::whole_tree_entries)
        .walk(folder.constData(), base::whole_tree_depth, base::Links::refused, [&](const base::WalkEntry& entry) {
            if (!entry.folder || stopping_) return false;
            // Depth 0 means an entry directly in the walked folder: "build" in the root is left
            // out, "src/build" is not.
            if (leavingOut && entry.depth == 0 && excludedNames().contains(decodedFileName(entry.relative.c_str())))
                return false;
            // Locked for each folder and not for the whole walk, so the owner's calls get their
            // turn during a long one.
            const std::lock_guard lock(mutex_);
            return addWatch(entry.path.c_str()).has_value();
        });
}

QStringList DirectoryWatcher::readChanges() {
    QStringList changed;
    std::vector<QByteArray> appeared;
    bool overflowed = false;
    {
        const std::lock_guard lock(mutex_);
        readInotifyEvents(inotify_, [&](const inotify_event& event) {
            // An overflow event belongs to no watch, so it is handled before the lookup. New
            // folders found in the same batch are still watched below, although only the root is
            // reported.
            if (event.mask & IN_Q_OVERFLOW) {
                overflowed = true;
                return;
            }
            const auto found = folders_.find(event.wd);
            if (found == folders_.end()) return;
            const QString folder = found->second;
            // The kernel has ended this watch, for example because the folder was deleted. Both
            // tables forget it, so watchFolders can add the folder afresh if it comes back.
            if (event.mask & IN_IGNORED) {
                folders_.erase(found);
                named_.removeIf([&](const auto& named) { return named.value() == event.wd; });
                return;
            }
            const bool isNewFolder =
                (event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)) && event.len > 0;
            // Only collected here: adding the watches takes mutex_ again, which this thread
            // already holds.
            if (reach_ == Reach::tree && isNewFolder) {
                const QByteArray name(event.name);
                if (folder != root_ || !excludedNames().contains(decodedFileName(name)))
                    appeared.push_back(joined(encodedFileName(folder), name));
            }
            if (!changed.contains(folder)) changed << folder;
        });
    }
    // Things written into a new folder before its watch was added are told by the folder itself.
    for (const QByteArray& folder : appeared) {
        bool watched = false;
        {
            const std::lock_guard lock(mutex_);
            watched = addWatch(folder).has_value();
        }
        // After "mkdir -p a/b", b may exist before a is watched and so bring no event; the walk
        // finds it. A folder met both by the walk and by an event keeps one descriptor, so nothing
        // is doubled.
        if (watched) watchFoldersBelow(folder, false);
        const QString name = decodedFileName(folder);
        if (!changed.contains(name)) changed << name;
    }
    if (overflowed) return {root_};
    return changed;
}

}  // namespace Platform
