#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace Platform {

// Tells once, on the main thread's event loop, that a process of this machine has ended.
// A process that is already gone is never reported here: ask isGone() after arming.
class ProcessExitWatch {
public:
    ProcessExitWatch(qint32 pid, std::function<void()> onExit);
    ~ProcessExitWatch();
    ProcessExitWatch(const ProcessExitWatch&) = delete;
    ProcessExitWatch& operator=(const ProcessExitWatch&) = delete;

    qint32 processID() const { return pid_; }

    // The probe with signal 0 says there is no such process (not merely "not ours").
    static bool isGone(qint32 pid);

private:
    qint32 pid_;
    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace Platform
