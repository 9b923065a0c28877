#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>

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

// Tells in which folders below a folder on this computer something changed, on a thread of
// its own; the handler runs there, one delivery after another. Build and dependency folders
// at the top of the watched folder are left out. Every folder gets its own inotify watch,
// added as folders appear; when the kernel drops events the watched folder itself is
// reported. Ending the watcher stops it; no delivery follows `stop()`.
class DirectoryWatcher {
public:
    using Handler = std::function<void(const QStringList& folders)>;

    // The top-level folder names left out, in order.
    static const QStringList& excludedNames();

    // Nothing when the folder cannot be watched.
    static std::unique_ptr<DirectoryWatcher> start(const QString& path, std::chrono::milliseconds latency,
                                                   Handler handler);
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    void stop();

private:
    DirectoryWatcher(int inotify, int wake, QString root, std::chrono::milliseconds latency, Handler handler);
    void run();
    // Watches the folder and every folder below it; false when the folder itself can't be watched.
    bool watchTree(const QString& folder);
    QStringList readChanges();

    int inotify_;
    int wake_;
    QString root_;
    DeliveryPacer pacer_;
    Handler handler_;
    std::unordered_map<int, QString> folders_;  // by watch descriptor
    bool budgetLogged_ = false;
    std::thread thread_;
};

}  // namespace Platform
