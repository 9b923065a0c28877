#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

namespace Platform {

// Runs work on a thread of the pool; the future holds its result.
template <class Work>
auto runOn(QThreadPool& pool, Work work) -> QFuture<std::invoke_result_t<Work&>> {
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    auto future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
        } else {
            promise->addResult(work());
        }
        promise->finish();
    });
    return future;
}

// Blocking work away from the calling thread, on the global pool.
template <class Work>
auto inBackground(Work work) {
    return runOn(*QThreadPool::globalInstance(), std::move(work));
}

}  // namespace Platform
