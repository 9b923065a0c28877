#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>

#include <type_traits>
#include <utility>

namespace Platform {

// Calls `handle` with the future's result on the context's thread once it is
// finished; not at all when the context is destroyed first, nor when the future ended
// without a result (its producer went away). Call on that thread.
template <class T, class Handle>
void whenFinished(const QFuture<T>& future, QObject* context, Handle handle) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, handle = std::move(handle)]() mutable {
        watcher->deleteLater();
        if constexpr (std::is_void_v<T>) {
            if (!watcher->future().isCanceled()) handle();
        } else if (watcher->future().resultCount() > 0) {
            handle(watcher->future().result());
        }
    });
    watcher->setFuture(future);
}

// `future.then(map)` for a future that may finish on another thread: one that has finished
// is mapped here at once, since a continuation attached while its producer is still inside
// finishing runs twice (Qt 6.4), the second time on a spent promise. A canceled future gives
// a canceled one, as `then` does.
template <class T, class Map>
auto mapped(QFuture<T> future, Map map) -> QFuture<std::invoke_result_t<Map&, const T&>> {
    using U = std::invoke_result_t<Map&, const T&>;
    if (!future.isFinished()) return future.then(QtFuture::Launch::Sync, std::move(map));
    QFutureInterface<U> done;
    done.reportStarted();
    if (future.isCanceled() || future.resultCount() == 0)
        done.reportCanceled();
    else
        done.reportResult(map(future.result()));
    done.reportFinished();
    return done.future();
}

// A future and the one call that finishes it with its result, from any thread.
template <class T>
std::pair<QFuture<T>, std::function<void(T)>> promised() {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    auto fulfil = [promise](T value) {
        promise->addResult(std::move(value));
        promise->finish();
    };
    return {promise->future(), std::move(fulfil)};
}

// A future that is already finished.
template <class T>
QFuture<T> finished(T value) {
    auto [future, fulfil] = promised<T>();
    fulfil(std::move(value));
    return future;
}

}  // namespace Platform
