/*
 * Queues actions by due time and runs them on the caller's thread against a clock that moves on as
 * the queue is driven: runPosted runs what is due now, advance also runs what falls due on the
 * way. The sequence number in the key keeps actions with equal due times in the order they were
 * scheduled.
 */
#include "Platform/FakeMainExecutor.h"

#include <algorithm>

namespace Platform {

void FakeMainExecutor::post(std::function<void()> action) {
    schedule(Duration::zero(), std::move(action));
}

ScheduledAction FakeMainExecutor::schedule(Duration delay, std::function<void()> action) {
    auto [handle, run] = guarded(std::move(action));
    const auto due = now_ + std::max(delay, Duration::zero());
    queue_.emplace(std::pair{due, sequence_++}, Entry{handle, std::move(run)});
    return handle;
}

bool FakeMainExecutor::runNextDueBy(Clock::time_point limit) {
    if (queue_.empty() || queue_.begin()->first.first > limit) return false;
    // Taken out before it runs, so an action may schedule more; one with zero delay still runs in
    // the same loop.
    auto node = queue_.extract(queue_.begin());
    now_ = std::max(now_, node.key().first);
    node.mapped().run();
    return true;
}

void FakeMainExecutor::runPosted() {
    while (runNextDueBy(now_)) {
    }
}

void FakeMainExecutor::advance(Duration by) {
    const auto target = now_ + std::max(by, Duration::zero());
    while (runNextDueBy(target)) {
    }
    now_ = target;
}

std::size_t FakeMainExecutor::pendingCount() const {
    return std::count_if(queue_.begin(), queue_.end(),
                         [](const auto& entry) { return entry.second.handle.isPending(); });
}

}  // namespace Platform
