#pragma once

#include "Platform/Async/FutureWatch.h"
#include "Platform/Async/ProgramEnd.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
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

// The application's own pool. Qt splits a large fill or conversion across its global pool and
// waits for the pieces on the GUI thread, so work of ours there, however slow, would hold the
// window's painting behind it.
QThreadPool& workPool();

// Blocking work away from the calling thread, on the application's pool.
template <class Work>
auto inBackground(Work work) {
    return runOn(workPool(), std::move(work));
}

// Lets go of a value on the pool: freeing a large one (a diff's millions of lines) is work of
// its own, which the thread that drops it need not wait for. The value must be safe to free on
// any thread.
template <class Value>
void letGoInBackground(Value value) {
    inBackground([held = std::make_shared<Value>(std::move(value))]() mutable { held.reset(); });
}

// Work that may wait without bound (git, a slow disk, the trash) on a thread of its own, which
// ends with it: callers wait for such work on the pool's threads, and those must not run out.
// The program's end waits for it (ProgramEnd.h).
template <class Work>
auto onThreadOfItsOwn(Work work) -> QFuture<std::invoke_result_t<Work&>> {
    auto [future, fulfil] = promised<std::invoke_result_t<Work&>>();
    ProgramEnd::startThread([work = std::move(work), fulfil = std::move(fulfil)]() mutable { fulfil(work()); });
    return future;
}

// The same for work that can end early: it is handed a test of whether the future was
// cancelled (its caller went away) and stops when so.
template <class Work>
auto onThreadOfItsOwnUntilCancelled(Work work) -> QFuture<std::invoke_result_t<Work&, std::function<bool()>>> {
    using Result = std::invoke_result_t<Work&, std::function<bool()>>;
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    auto future = promise->future();
    ProgramEnd::startThread([work = std::move(work), promise]() mutable {
        promise->addResult(work([promise] { return promise->isCanceled(); }));
        promise->finish();
    });
    return future;
}

// Made right after the application object, so that it goes first: the program's end begins
// (ProgramEnd.h: children killed, none started), and it waits for the work on the pool,
// which may still use the fonts and screens the application takes down with it, then for the
// threads of their own. The application's own wait for the pool comes after they are gone.
// Threads of their own still running after `threadsBound` end the program at once, with the
// status main gave through endsWith(), before exit() would destroy what they use.
class BackgroundWorkWait {
public:
    static constexpr std::chrono::milliseconds threadsBound = std::chrono::seconds(5);

    // The pool at most `bound` (none: however long it takes).
    explicit BackgroundWorkWait(std::optional<std::chrono::milliseconds> bound = std::nullopt) : bound_(bound) {}
    BackgroundWorkWait(const BackgroundWorkWait&) = delete;
    BackgroundWorkWait& operator=(const BackgroundWorkWait&) = delete;
    ~BackgroundWorkWait() {
        ProgramEnd::begin();
        workPool().waitForDone(bound_ ? int(bound_->count()) : -1);
        if (!ProgramEnd::waitForThreads(threadsBound)) ProgramEnd::endNow(status_);
    }

    // main's `return backgroundWork.endsWith(status);`
    int endsWith(int status) {
        status_ = status;
        return status;
    }

private:
    std::optional<std::chrono::milliseconds> bound_;
    int status_ = EXIT_FAILURE;
};

}  // namespace Platform
