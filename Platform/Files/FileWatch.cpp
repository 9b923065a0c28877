/*
 * Turns inotify's events for one file into callbacks. The socket notifier wakes readEvents() when
 * the descriptor has something to read; that empties the queue, folds the events into two flags
 * and passes them on in one later call from the event loop.
 */
#include "Platform/Files/FileWatch.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

namespace Platform {

std::unique_ptr<FileWatch> FileWatch::open(const QString& path, std::function<void(Events)> onEvents) {
    const int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) return nullptr;
    if (::inotify_add_watch(descriptor, path.toUtf8().constData(), IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<FileWatch>(new FileWatch(descriptor, std::move(onEvents)));
}

FileWatch::FileWatch(int descriptor, std::function<void(Events)> onEvents)
    : descriptor_(descriptor), onEvents_(std::move(onEvents)),
      notifier_(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
}

FileWatch::~FileWatch() {
    // The notifier goes before its descriptor is closed. Calls still queued on it, which use this
    // object, are dropped with it.
    notifier_.reset();
    ::close(descriptor_);
}

// Ends when read() fails or returns nothing; with an empty queue that is EAGAIN, so a blocking
// descriptor would hang here.
void readInotifyEvents(int descriptor, const std::function<void(const inotify_event&)>& onEvent) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(descriptor, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            onEvent(*event);
            // Records vary in length: `len` counts the name bytes that follow the fixed part, and
            // is 0 when there is no name.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void FileWatch::readEvents() {
    Events events;
    readInotifyEvents(descriptor_, [&events](const inotify_event& event) {
        events.changed |= (event.mask & IN_MODIFY) != 0;
        // The kernel sends IN_IGNORED and IN_UNMOUNT without their being in the watch mask.
        events.replaced |= (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0;
    });
    // Queued, so the callback may drop this watch; a dropped watch tells nothing.
    if (events.changed || events.replaced)
        QMetaObject::invokeMethod(notifier_.get(), [this, events] { onEvents_(events); }, Qt::QueuedConnection);
}

}  // namespace Platform
