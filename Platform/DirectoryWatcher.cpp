/*
 * Watches a folder tree through inotify and hands the changed folders to a handler in paced
 * batches. start() opens the descriptors and adds the first watches on the caller's thread, then
 * starts the thread that runs run(). There readChanges() turns events into folder paths and the
 * pacer decides when they go out. The folder map and the pacer have no lock: start() touches them
 * only before the thread exists, and afterwards the thread alone does. stop() reaches the thread
 * through an eventfd that is polled beside inotify.
 */
#include "Platform/DirectoryWatcher.h"

#include "Platform/Bundle.h"
#include "Platform/FileWatch.h"
#include "Platform/LogCategory.h"

#include <QDirIterator>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Platform {

namespace {

// The last two are not events but conditions on adding a watch: it fails for anything that isn't a
// folder, and a symbolic link is not followed.
constexpr uint32_t folderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_CLOSE_WRITE | IN_ONLYDIR | IN_DONT_FOLLOW;

const QLoggingCategory& filesLog() {
    static const LogCategory category(Bundle::main().identifier().value_or(Bundle::releaseIdentifier()), "files");
    return category.category();
}

void appendOnce(QStringList& list, const QStringList& folders) {
    for (const QString& folder : folders)
        if (!list.contains(folder)) list << folder;
}

}  // namespace

std::optional<QStringList> DeliveryPacer::add(const QStringList& folders, TimePoint now) {
    // With a latency of 500 ms, a change at 0 goes out at once, those at 100 and 300 are gathered
    // and fall due at 500. Taking them at 500 restarts the wait, so a change at 600 is held until
    // 1000. While anything is gathered, new folders join it even when it is overdue, so take()
    // delivers them together.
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
    // Folders are gathered only after a first delivery, so the time is set here; the fallback lies
    // in the past and would mean due at once.
    return lastDelivery_ ? *lastDelivery_ + latency_ : TimePoint{};
}

std::optional<QStringList> DeliveryPacer::take(TimePoint now) {
    const auto when = due();
    if (!when || now < *when) return std::nullopt;
    lastDelivery_ = now;
    return std::exchange(gathered_, {});
}

const QStringList& DirectoryWatcher::excludedNames() {
    static const QStringList names{"node_modules", ".build", "build", "dist", "target", ".next", ".venv", "__pycache__"};
    return names;
}

std::unique_ptr<DirectoryWatcher> DirectoryWatcher::start(const QString& path, std::chrono::milliseconds latency,
                                                          Handler handler) {
    // Without trailing slashes, joined paths have a single separator and the comparison with root_
    // in readChanges() holds. A lone "/" stays.
    QString root = path;
    while (root.size() > 1 && root.endsWith(u'/')) root.chop(1);
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) return nullptr;
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        ::close(inotify);
        return nullptr;
    }
    // The root's watch is the only one whose failure makes start() fail. It is added before the
    // folders are listed, so one created during the listing still raises an event.
    const int watch = ::inotify_add_watch(inotify, root.toUtf8().constData(), folderEvents);
    if (watch < 0) {
        ::close(inotify);
        ::close(wake);
        return nullptr;
    }
    std::unique_ptr<DirectoryWatcher> watcher(new DirectoryWatcher(inotify, wake, root, latency, std::move(handler)));
    watcher->folders_.emplace(watch, root);
    // Every folder there is now is watched before the owner goes on, as a stream's "from now on" promises.
    QDirIterator top(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    while (top.hasNext()) {
        const QString folder = top.next();
        if (!excludedNames().contains(top.fileName())) watcher->watchTree(folder);
    }
    // Started last, once the map is filled. The thread holds a plain pointer, which relies on the
    // destructor calling stop() first.
    watcher->thread_ = std::thread([raw = watcher.get()] { raw->run(); });
    return watcher;
}

DirectoryWatcher::DirectoryWatcher(int inotify, int wake, QString root, std::chrono::milliseconds latency,
                                   Handler handler)
    : inotify_(inotify), wake_(wake), root_(std::move(root)), pacer_(latency), handler_(std::move(handler)) {}

DirectoryWatcher::~DirectoryWatcher() {
    stop();
    ::close(inotify_);
    ::close(wake_);
}

void DirectoryWatcher::stop() {
    // A second stop(), or one before the thread was started, does nothing.
    if (!thread_.joinable()) return;
    // An eventfd takes eight-byte writes. The count is not read back, so the descriptor stays
    // readable and a wake sent before poll() begins isn't lost.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    // A handler that stops its own watcher returns before the thread can end.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void DirectoryWatcher::run() {
    for (;;) {
        const auto due = pacer_.due();
        int timeout = -1;
        if (due) {
            // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the due time. An
            // overdue delivery is raised to 0, because a negative timeout makes poll() wait
            // without limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
            timeout = int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        pollfd descriptors[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(descriptors, 2, timeout) < 0 && errno != EINTR) return;
        // Checked before the changes are read: once a stop is seen, pending events and gathered
        // folders are dropped undelivered.
        if (descriptors[1].revents) return;
        if (descriptors[0].revents) {
            const QStringList changed = readChanges();
            if (!changed.isEmpty())
                if (const auto now = pacer_.add(changed, std::chrono::steady_clock::now())) handler_(*now);
        }
        // Tried on every pass, not only after a timeout, so a steady stream of events can't put
        // off gathered folders.
        if (const auto gathered = pacer_.take(std::chrono::steady_clock::now())) handler_(*gathered);
    }
}

bool DirectoryWatcher::watchTree(const QString& folder) {
    const int watch = ::inotify_add_watch(inotify_, folder.toUtf8().constData(), folderEvents);
    if (watch < 0) {
        // Logged once per watcher, since a spent budget would fail again for each further folder.
        if (errno == ENOSPC && !budgetLogged_) {
            budgetLogged_ = true;
            qCWarning(filesLog) << "The inotify watch budget is spent; folders below" << root_
                                << "are no longer all watched (fs.inotify.max_user_watches)";
        }
        return false;
    }
    // Adding a watch for a folder already watched gives the same descriptor. Assigning therefore
    // replaces the old path when a folder is moved within the tree, and the recursion does the
    // same for those below it.
    folders_[watch] = folder;
    QDirIterator children(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    while (children.hasNext()) watchTree(children.next());
    return true;
}

QStringList DirectoryWatcher::readChanges() {
    QStringList changed;
    QStringList appeared;
    bool overflowed = false;
    readInotifyEvents(inotify_, [&](const inotify_event& event) {
        // The overflow event carries no valid watch descriptor, so it has to be caught before the
        // lookup.
        if (event.mask & IN_Q_OVERFLOW) {
            overflowed = true;
            return;
        }
        const auto found = folders_.find(event.wd);
        if (found == folders_.end()) return;
        const QString folder = found->second;
        // The kernel has already removed this watch, for instance because the folder was deleted;
        // only the map entry is left to drop.
        if (event.mask & IN_IGNORED) {
            folders_.erase(found);
            return;
        }
        if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)) && event.len > 0) {
            const QString name = QString::fromUtf8(event.name);
            // Names are excluded directly below the root only: with root /w, /w/build is skipped
            // but /w/src/build is watched.
            if (folder != root_ || !excludedNames().contains(name)) appeared << folder + u'/' + name;
        }
        if (!changed.contains(folder)) changed << folder;
    });
    // Things written into a new folder before its watch was added are told by the folder itself.
    for (const QString& folder : appeared)
        if (watchTree(folder) && !changed.contains(folder)) changed << folder;
    // Lost events could belong to any folder, so the root stands for them all and the partial list
    // is discarded. Folders that did appear have been watched above.
    if (overflowed) return {root_};
    return changed;
}

}  // namespace Platform
