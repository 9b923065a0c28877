#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Awaiting a future inside a coroutine: the coroutine goes on at once when the future has
// finished, else later on the awaiting thread's event loop (the main thread's, for models).
// A future cancelled without a result (its producer went away) has nothing to go on with:
// the coroutine is dropped instead, which cancels its own future for whoever awaits it.
template <class T>
auto operator co_await(QFuture<T> future) {
    struct Awaiter {
        QFuture<T> future;
        bool await_ready() const { return future.isFinished() && !future.isCanceled(); }
        void await_suspend(std::coroutine_handle<> waiting) {
            auto* watcher = new QFutureWatcher<T>();
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
                watcher->deleteLater();
                if (watcher->future().isCanceled())
                    waiting.destroy();
                else
                    waiting.resume();
            });
            watcher->setFuture(future);
        }
        T await_resume() {
            if constexpr (!std::is_void_v<T>) return future.result();
        }
    };
    return Awaiter{std::move(future)};
}

namespace Platform {

namespace detail {
template <class T>
struct AsyncReturn {
    std::shared_ptr<QPromise<T>> promise;
    void return_value(T value) {
        promise->addResult(std::move(value));
        promise->finish();
    }
};
template <>
struct AsyncReturn<void> {
    std::shared_ptr<QPromise<void>> promise;
    void return_void() { promise->finish(); }
};
}  // namespace detail

// The result of an asynchronous operation written as a coroutine. It starts at once and runs
// up to its first suspension before the caller goes on; callers may ignore the result, await
// it with co_await, or take its future. Parameters of such coroutines are taken by value.
template <class T = void>
class Async {
public:
    struct promise_type : detail::AsyncReturn<T> {
        promise_type() {
            this->promise = std::make_shared<QPromise<T>>();
            this->promise->start();
        }
        Async get_return_object() { return Async(this->promise->future()); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void unhandled_exception() { std::terminate(); }
    };

    QFuture<T> future() const { return future_; }
    auto operator co_await() const { return ::operator co_await(future_); }

private:
    explicit Async(QFuture<T> future) : future_(std::move(future)) {}
    QFuture<T> future_;
};

}  // namespace Platform
