#pragma once

#include "Platform/Async/MainTask.h"

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>

#include <type_traits>

// Runs the event loop, asleep between events, until the future is done.
template <class T>
T waited(QFuture<T> future) {
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    if constexpr (!std::is_void_v<T>) return future.result();
}

template <class T>
T waited(Platform::Task<T> task) {
    QObject owner;
    return waited(Platform::launch(&owner, std::move(task)));
}
