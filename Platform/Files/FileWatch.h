#pragma once

#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;
struct inotify_event;

namespace Platform {

// Reads every event waiting on a non-blocking inotify descriptor.
void readInotifyEvents(int descriptor, const std::function<void(const inotify_event&)>& onEvent);

// Tells on the main thread's event loop when a file changes or stops being at its path.
// The watch follows the file it opened, not the path: after `replaced` it sees nothing more.
class FileWatch {
public:
    struct Events {
        bool changed = false;   // written or extended
        bool replaced = false;  // deleted, renamed or unmounted
    };
    // Nothing when the file cannot be watched (it does not exist, say).
    static std::unique_ptr<FileWatch> open(const QString& path, std::function<void(Events)> onEvents);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

private:
    FileWatch(int descriptor, std::function<void(Events)> onEvents);
    void readEvents();

    int descriptor_;
    std::function<void(Events)> onEvents_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace Platform
