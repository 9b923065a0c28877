#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <type_traits>

namespace Platform {

// Runs work one item at a time, in the order given, away from the calling thread.
// The stores use one each, so their loads and saves never overlap.
class SerialQueue {
public:
    SerialQueue() {
        pool_.setMaxThreadCount(1);
    }
    // Finishes the work already queued.
    ~SerialQueue() { pool_.waitForDone(); }

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    template <class Work>
    auto run(Work work) -> QFuture<std::invoke_result_t<Work&>> {
        using Result = std::invoke_result_t<Work&>;
        auto promise = std::make_shared<QPromise<Result>>();
        auto future = promise->future();
        promise->start();
        pool_.start([promise, work = std::move(work)]() mutable {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                promise->addResult(work());
            }
            promise->finish();
        });
        return future;
    }

private:
    QThreadPool pool_;
};

}  // namespace Platform
