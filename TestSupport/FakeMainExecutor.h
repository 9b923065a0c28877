#pragma once

#include "Platform/Async/MainExecutor.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace Platform {

// A MainExecutor for tests: time stands still until the test advances it, and
// actions run only inside advance() and runPosted(), on the calling thread. Like the
// real one it takes posts and schedules from any thread.
class FakeMainExecutor final : public MainExecutor {
public:
    // Work that finishes later, on another thread, is dropped rather than queued here.
    ~FakeMainExecutor() override;

    Clock::time_point now() const override;
    void post(std::function<void()> action) override;
    ScheduledAction schedule(Duration delay, std::function<void()> action) override;

    // Runs every posted action, including those posted while running them.
    void runPosted();
    // Moves the clock forward, running posted actions and every scheduled action
    // that falls due, in time order, each with the clock set to its due time.
    void advance(Duration by);
    // Actions waiting, scheduled or posted, not counting cancelled ones.
    std::size_t pendingCount() const;

private:
    struct Entry {
        ScheduledAction handle;
        std::function<void()> run;
    };
    mutable std::mutex mutex_;
    Clock::time_point now_{};
    std::uint64_t sequence_ = 0;
    // Keyed by due time, then by order of scheduling; posted actions are due now.
    std::map<std::pair<Clock::time_point, std::uint64_t>, Entry> queue_;

    bool runNextDueBy(Clock::time_point limit);
};

}  // namespace Platform
