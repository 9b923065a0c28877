#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <type_traits>
#include <utility>

namespace Platform {

// Calls `handle` with the future's result on the context's thread once it is
// finished; not at all when the context is destroyed first. Call on that thread.
template <class T, class Handle>
void whenFinished(const QFuture<T>& future, QObject* context, Handle handle) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, handle = std::move(handle)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<T>)
                             handle();
                         else
                             handle(watcher->future().result());
                     });
    watcher->setFuture(future);
}

}  // namespace Platform
