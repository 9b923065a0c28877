#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace Platform {

// A handle on an action scheduled with a MainExecutor. Cancelling it before the
// action runs keeps the action from running; cancelling later does nothing.
class ScheduledAction {
public:
    ScheduledAction() = default;

    void cancel();
    // True until the action has run or was cancelled.
    bool isPending() const;

private:
    friend class MainExecutor;
    struct State;
    explicit ScheduledAction(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

class MainExecutor;

// An executor as work on other threads keeps it: once the executor is gone, what is posted
// through the handle is dropped instead of reaching freed memory.
class ExecutorHandle {
public:
    void post(std::function<void()> action) const;

private:
    friend class MainExecutor;
    struct Anchor;
    explicit ExecutorHandle(std::shared_ptr<Anchor> anchor);
    std::shared_ptr<Anchor> anchor_;
};

// The main thread's clock and scheduler. Models take one so that tests can
// advance time instead of sleeping (see FakeMainExecutor).
class MainExecutor {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::nanoseconds;

    MainExecutor();
    virtual ~MainExecutor() = default;

    virtual Clock::time_point now() const = 0;
    // Runs the action on the main thread soon, after the work already queued.
    virtual void post(std::function<void()> action) = 0;
    // Runs the action on the main thread once the delay has passed.
    virtual ScheduledAction schedule(Duration delay, std::function<void()> action) = 0;

    // The executor of the Qt event loop of the running QCoreApplication.
    static MainExecutor& main();

    ExecutorHandle handle() const;

protected:
    // Wraps an action so that it runs at most once and not after a cancel.
    static std::pair<ScheduledAction, std::function<void()>> guarded(std::function<void()> action);
    // Detaches the handles; an executor that can go away calls it first in its destructor,
    // before anything posting relies on is destroyed.
    void retire();

private:
    std::shared_ptr<ExecutorHandle::Anchor> anchor_;
};

}  // namespace Platform
