#pragma once

#include "Platform/Async/FutureWatch.h"
#include "Platform/Async/MainExecutor.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Main-thread coroutines.
// A Task runs when awaited or launched; it suspends only in pause(), awaited() and
// awaitedOrDropped(). A launched task belongs to an owner: when the owner is gone by the time
// the task would resume, the whole task is dropped instead, so a task never touches a destroyed
// owner. Launching runs the task at once up to its first suspension and hands out a future, so
// an operation callers start and forget, or whose future they keep, returns its launched task's.

namespace Platform {

namespace detail {

// A started promise shared by a coroutine and the future it hands out.
template <class T>
std::shared_ptr<QPromise<T>> startedPromise() {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

template <class T>
void fulfil(QPromise<T>& promise, auto&&... result) {
    (promise.addResult(std::forward<decltype(result)>(result)), ...);
    promise.finish();
}

struct TaskRoot {
    std::coroutine_handle<> frame;
    QPointer<QObject> owner;
};

struct PromiseBase {
    TaskRoot* root = nullptr;
    std::coroutine_handle<> continuation;
    [[noreturn]] void unhandled_exception() { std::terminate(); }
};

// Resumes a suspended coroutine later, or drops its whole task when the owner went away.
// Once the executor itself is gone the task is left suspended: nothing may run it any more.
inline void resumeLater(const ExecutorHandle& executor, TaskRoot* root, std::coroutine_handle<> suspended) {
    executor.post([root, suspended] {
        if (root->owner)
            suspended.resume();
        else
            root->frame.destroy();
    });
}

struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept {
        const auto next = done.promise().continuation;
        return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
};

template <class T>
struct ValuePromise : PromiseBase {
    std::optional<T> value;
    void return_value(T result) { value = std::move(result); }
    T take() { return std::move(*value); }
};

struct VoidPromise : PromiseBase {
    void return_void() {}
    void take() {}
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : std::conditional_t<std::is_void_v<T>, detail::VoidPromise, detail::ValuePromise<T>> {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        detail::FinalAwaiter final_suspend() noexcept { return {}; }
    };

    Task(Task&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
    Task& operator=(Task&&) = delete;
    ~Task() {
        if (frame_) frame_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> caller) noexcept {
        frame_.promise().root = caller.promise().root;
        frame_.promise().continuation = caller;
        return frame_;
    }
    T await_resume() { return frame_.promise().take(); }

private:
    explicit Task(std::coroutine_handle<promise_type> frame) : frame_(frame) {}
    std::coroutine_handle<promise_type> frame_;
};

namespace detail {

// The outermost frame of a launched task; it frees itself at its end.
struct Launched {
    struct promise_type : PromiseBase {
        TaskRoot own;
        promise_type() {
            own.frame = std::coroutine_handle<promise_type>::from_promise(*this);
            root = &own;
        }
        Launched get_return_object() { return {&own}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
    };
    TaskRoot* root;
};

template <class T, class Fulfil>
Launched run(Task<T> task, Fulfil fulfil) {
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        fulfil();
    } else {
        fulfil(co_await std::move(task));
    }
}

}  // namespace detail

// Runs the task now, up to its first suspension; the future finishes with its result,
// or is cancelled when the owner goes away first.
template <class T>
QFuture<T> launch(QObject* owner, Task<T> task) {
    const auto promise = detail::startedPromise<T>();
    QFuture<T> future = promise->future();
    auto finish = [promise](auto... result) { detail::fulfil(*promise, std::move(result)...); };
    const detail::Launched launched = detail::run(std::move(task), std::move(finish));
    launched.root->owner = owner;
    launched.root->frame.resume();
    return future;
}

// Suspends the task for a while on the executor's clock.
struct Pause {
    MainExecutor& executor;
    MainExecutor::Duration delay;
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> suspended) {
        detail::TaskRoot* root = suspended.promise().root;
        executor.schedule(delay, [this, root, suspended] { detail::resumeLater(executor.handle(), root, suspended); });
    }
    void await_resume() const noexcept {}
};

inline Pause pause(MainExecutor& executor, MainExecutor::Duration delay) { return {executor, delay}; }

// Suspends the task until the future finishes and gives its result; a cancelled future
// (its producer went away) gives the fallback.
template <class T>
struct Awaited {
    QFuture<T> future;
    MainExecutor& executor;
    T fallback;
    std::optional<T> result = {};

    bool await_ready() const noexcept { return false; }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> suspended) {
        detail::TaskRoot* root = suspended.promise().root;
        // The future may finish on another thread after the executor is gone.
        const ExecutorHandle resumer = executor.handle();
        // A finished future's result is taken here: a continuation attached while the producer
        // is still inside finishing runs twice (Qt 6.4), the second time on a spent promise.
        if (future.isFinished()) {
            result = future.isCanceled() ? fallback : future.result();
            detail::resumeLater(resumer, root, suspended);
            return;
        }
        future
            .then(QtFuture::Launch::Sync,
                  [this, root, suspended, resumer](QFuture<T> done) {
                      result = done.result();
                      detail::resumeLater(resumer, root, suspended);
                  })
            .onCanceled([this, root, suspended, resumer] {
                result = fallback;
                detail::resumeLater(resumer, root, suspended);
            });
    }
    T await_resume() { return std::move(*result); }
};

template <class T>
Awaited<T> awaited(MainExecutor& executor, QFuture<T> future, T fallback) {
    return {std::move(future), executor, std::move(fallback)};
}

// Suspends the task until the future finishes and gives its result: at once when it has
// finished already, else on the awaiting thread's event loop (the main thread's, for models).
// A cancelled future (its producer went away) leaves nothing to go on with: the whole task is
// dropped instead, which cancels its launched future for whoever awaits that.
template <class T>
struct AwaitedOrDropped {
    QFuture<T> future;

    bool await_ready() const { return future.isFinished() && !future.isCanceled(); }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> suspended) {
        detail::TaskRoot* root = suspended.promise().root;
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, root, suspended] {
            watcher->deleteLater();
            if (root->owner && !watcher->future().isCanceled())
                suspended.resume();
            else
                root->frame.destroy();
        });
        watcher->setFuture(future);
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>) return future.result();
    }
};

template <class T>
AwaitedOrDropped<T> awaitedOrDropped(QFuture<T> future) {
    return {std::move(future)};
}

}  // namespace Platform
