/*
 * Counts running threads and live child process groups in one registry, guarded by its mutex.
 * startThread() raises the count and threadReturned() lowers it, waking waitForThreads() at zero.
 * begin() sets a flag that noteChild() checks under the same lock, so a group is either in the set
 * when the kill goes out or refused afterwards.
 */
#include "Platform/Async/ProgramEnd.h"

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace Platform::ProgramEnd {

namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable threadsReturned;
    int threads = 0;
    std::set<pid_t> children;
    bool ending = false;
};

// Never destroyed: the threads it counts may return while the program's statics go.
Registry& registry() {
    static auto* const shared = new Registry;
    return *shared;
}

void threadReturned() {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (--shared.threads == 0) shared.threadsReturned.notify_all();
}

}  // namespace

void begin() {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.ending = true;
    // A negative id signals the whole process group.
    for (const pid_t group : shared.children) ::kill(-group, SIGKILL);
}

bool waitForThreads(std::chrono::milliseconds bound) {
    Registry& shared = registry();
    std::unique_lock lock(shared.mutex);
    return shared.threadsReturned.wait_for(lock, bound, [&] { return shared.threads == 0; });
}

void endNow(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

void startThread(std::move_only_function<void()> body) {
    {
        Registry& shared = registry();
        std::lock_guard lock(shared.mutex);
        // Counted before the thread exists, so a wait starting now cannot see zero and miss it.
        ++shared.threads;
    }
    try {
        std::thread([body = std::move(body)]() mutable {
            body();
            // Frees the captures before the count drops, since their destructors may still use
            // static objects.
            body = nullptr;
            threadReturned();
        }).detach();
    } catch (...) {
        // No thread will lower the count when creating it throws.
        threadReturned();
        throw;
    }
}

bool noteChild(pid_t group) {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (shared.ending) {
        ::kill(-group, SIGKILL);
        return false;
    }
    shared.children.insert(group);
    return true;
}

void forgetChild(pid_t group) {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.children.erase(group);
}

}  // namespace Platform::ProgramEnd
