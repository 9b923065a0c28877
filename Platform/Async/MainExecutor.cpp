#include "Platform/Async/MainExecutor.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace Platform {

struct ScheduledAction::State {
    std::atomic<bool> pending{true};
};

ScheduledAction::ScheduledAction(std::shared_ptr<State> state) : state_(std::move(state)) {}

void ScheduledAction::cancel() {
    if (state_) state_->pending = false;
}

bool ScheduledAction::isPending() const { return state_ && state_->pending; }

struct ExecutorHandle::Anchor {
    explicit Anchor(MainExecutor* owner) : executor(owner) {}
    // Recursive: an action dropped while posting may, as it is destroyed, post again.
    std::recursive_mutex mutex;
    MainExecutor* executor;
};

ExecutorHandle::ExecutorHandle(std::shared_ptr<Anchor> anchor) : anchor_(std::move(anchor)) {}

void ExecutorHandle::post(std::function<void()> action) const {
    // Held while posting, so the executor cannot retire halfway.
    std::lock_guard lock(anchor_->mutex);
    if (anchor_->executor) anchor_->executor->post(std::move(action));
}

MainExecutor::MainExecutor() : anchor_(std::make_shared<ExecutorHandle::Anchor>(this)) {}

ExecutorHandle MainExecutor::handle() const { return ExecutorHandle(anchor_); }

void MainExecutor::retire() {
    std::lock_guard lock(anchor_->mutex);
    anchor_->executor = nullptr;
}

std::pair<ScheduledAction, std::function<void()>> MainExecutor::guarded(std::function<void()> action) {
    auto state = std::make_shared<ScheduledAction::State>();
    auto run = [state, action = std::move(action)] {
        if (state->pending.exchange(false)) action();
    };
    return {ScheduledAction(state), std::move(run)};
}

namespace {

class QtMainExecutor final : public MainExecutor {
public:
    // A detached worker may finish while the program's statics go: its post is then dropped.
    ~QtMainExecutor() override { retire(); }

    Clock::time_point now() const override { return Clock::now(); }

    void post(std::function<void()> action) override {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        // An action still queued when the application goes is destroyed by Qt under its event
        // lock; letting its captures go there (a promise finishing its future) may post again and
        // wait on that lock for ever. Such an action is kept to the end of the process instead.
        std::shared_ptr<std::function<void()>> queued(new std::function<void()>(std::move(action)),
                                                      [](std::function<void()>* unrun) {
                                                          if (!*unrun) delete unrun;
                                                      });
        QMetaObject::invokeMethod(
            application,
            [queued] {
                if (const auto run = std::exchange(*queued, nullptr)) run();
            },
            Qt::QueuedConnection);
    }

    ScheduledAction schedule(Duration delay, std::function<void()> action) override {
        auto [handle, run] = guarded(std::move(action));
        // Round up, so an action never runs before its delay has passed.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
        auto start = [ms, run = std::move(run)] {
            QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), run);
        };
        // A timer must be started on the thread whose event loop runs it.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            start();
        else
            post(std::move(start));
        return handle;
    }
};

}  // namespace

MainExecutor& MainExecutor::main() {
    static QtMainExecutor executor;
    return executor;
}

}  // namespace Platform
