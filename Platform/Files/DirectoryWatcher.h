#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Platform {

// Paces deliveries of changed folders: the first change after a quiet spell goes out at
// once, later ones are gathered until the latency has passed since the last delivery.
class DeliveryPacer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit DeliveryPacer(std::chrono::milliseconds latency) : latency_(latency) {}

    // The folders to deliver now, or none when they wait for `due()`.
    std::optional<QStringList> add(const QStringList& folders, TimePoint now);
    // When the gathered folders are to go out; none while nothing waits.
    std::optional<TimePoint> due() const;
    // The gathered folders once they are due.
    std::optional<QStringList> take(TimePoint now);

private:
    std::chrono::milliseconds latency_;
    std::optional<TimePoint> lastDelivery_;
    QStringList gathered_;
};

// Tells in which watched folders on this computer something changed, on a thread of its own;
// the handler runs there, one delivery after another. Every folder has its own inotify watch,
// so a watcher follows either its folder and the folders its owner names (`watchFolders`), or
// its folder and every folder below it, walked on its own thread and followed as folders
// appear; build and dependency folders at the top are left out. When the kernel drops events
// the watcher's folder itself is reported. Names are taken by their bytes. Ending the watcher
// stops it; no delivery follows `stop()`.
class DirectoryWatcher {
public:
    using Handler = std::function<void(const QStringList& folders)>;
    enum class Reach { folder, tree };

    // The top-level folder names left out, in order.
    static const QStringList& excludedNames();

    // Nothing when the folder cannot be watched.
    static std::unique_ptr<DirectoryWatcher> start(const QString& path, std::chrono::milliseconds latency,
                                                   Handler handler, Reach reach = Reach::folder);
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    // The folders followed besides the watcher's own become these (absolute paths). False when
    // the watch limit left some of them unwatched; they are tried again at the next call.
    bool watchFolders(const QStringList& folders);
    // The most watches this watcher takes, below the system's own limit; from the next watch on.
    void setWatchLimit(std::size_t limit);
    // Whether the walk of a tree has reached every folder there was.
    bool hasWalked() const { return walked_.load(); }
    void stop();

private:
    DirectoryWatcher(int inotify, int wake, QString root, std::chrono::milliseconds latency, Handler handler,
                     Reach reach);
    void run();
    // One watch, or the error that refused it (ENOSPC past the limit); the caller holds the lock.
    std::expected<int, int> addWatch(const QByteArray& folder);
    // Watches every folder below `folder`, links left out; when `leavingOut`, none of the
    // excluded names among its own.
    void watchFoldersBelow(const QByteArray& folder, bool leavingOut);
    QStringList readChanges();

    int inotify_;
    int wake_;
    QString root_;
    const Reach reach_;
    DeliveryPacer pacer_;
    Handler handler_;
    std::mutex mutex_;  // guards folders_, named_ and watchLimit_ between the owner and the thread
    std::size_t watchLimit_ = std::numeric_limits<std::size_t>::max();
    std::unordered_map<int, QString> folders_;  // by watch descriptor
    QHash<QString, int> named_;                 // the owner's folders, with their watches
    bool limitLogged_ = false;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> walked_ = false;
    std::thread thread_;
};

}  // namespace Platform
