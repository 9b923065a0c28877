/*
 * Runs queued actions on the calling thread against a clock that only advance() moves on. post()
 * and schedule() fill one queue ordered by due time, and runPosted() and advance() drain it
 * through runNextDueBy().
 */
#include "TestSupport/FakeMainExecutor.h"

#include <algorithm>

namespace Platform {

FakeMainExecutor::~FakeMainExecutor() { retire(); }

FakeMainExecutor::Clock::time_point FakeMainExecutor::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void FakeMainExecutor::post(std::function<void()> action) { schedule(Duration::zero(), std::move(action)); }

ScheduledAction FakeMainExecutor::schedule(Duration delay, std::function<void()> action) {
    auto [handle, run] = guarded(std::move(action));
    std::lock_guard lock(mutex_);
    // A negative delay counts as zero, so nothing is queued as due in the past.
    const auto due = now_ + std::max(delay, Duration::zero());
    queue_.emplace(std::pair{due, sequence_++}, Entry{handle, std::move(run)});
    return handle;
}

bool FakeMainExecutor::runNextDueBy(Clock::time_point limit) {
    std::unique_lock lock(mutex_);
    if (queue_.empty() || queue_.begin()->first.first > limit) return false;
    auto node = queue_.extract(queue_.begin());
    now_ = std::max(now_, node.key().first);
    // Released first, as the action may itself post or schedule, which takes this mutex.
    lock.unlock();
    node.mapped().run();
    return true;
}

void FakeMainExecutor::runPosted() {
    while (runNextDueBy(now())) {}
}

void FakeMainExecutor::advance(Duration by) {
    // Fixed before the loop, since each action run moves now().
    const auto target = now() + std::max(by, Duration::zero());
    while (runNextDueBy(target)) {}
    std::lock_guard lock(mutex_);
    now_ = target;
}

std::size_t FakeMainExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return std::count_if(queue_.begin(), queue_.end(),
                         [](const auto& entry) { return entry.second.handle.isPending(); });
}

}  // namespace Platform
