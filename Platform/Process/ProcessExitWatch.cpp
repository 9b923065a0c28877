/*
 * Waits for a process to end through a pidfd, which becomes readable at that moment, so the
 * process need not be a child of this one.
 */
#include "Platform/Process/ProcessExitWatch.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

ProcessExitWatch::ProcessExitWatch(qint32 pid, std::function<void()> onExit) : pid_(pid) {
    if (pid < 1) return;
    descriptor_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Without a descriptor, as when the process is already gone, `onExit` is never called;
    // isGone() can tell that case.
    if (descriptor_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [notifier = notifier_.get(), onExit = std::move(onExit)] {
                         // The descriptor stays readable after the exit, so the notifier would
                         // fire again and again.
                         notifier->setEnabled(false);
                         // Queued, so the callback may drop this watch; a dropped watch tells nothing.
                         QMetaObject::invokeMethod(notifier, onExit, Qt::QueuedConnection);
                     });
}

ProcessExitWatch::~ProcessExitWatch() {
    notifier_.reset();
    if (descriptor_ >= 0) ::close(descriptor_);
}

// Signal 0 only checks. EPERM means the process exists under another user, and a pid below 1 would
// address process groups.
bool ProcessExitWatch::isGone(qint32 pid) { return pid >= 1 && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace Platform
