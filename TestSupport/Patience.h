#pragma once

#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "TestSupport/Waiting.h"

#include <QFuture>
#include <QTest>

#include <gtest/gtest.h>

#include <type_traits>

namespace Testing {

// Runs Qt's events until the condition holds; false when it still does not after `patience`.
template <class Condition>
bool eventually(Condition condition) {
    return QTest::qWaitFor(condition, int(patience.count()));
}

// The same, with the fake executor's posted work run between looks (its clock stands still).
template <class Condition>
bool eventually(Platform::FakeMainExecutor& executor, Condition condition) {
    return eventually([&] {
        executor.runPosted();
        return condition();
    });
}

// The future's result once Qt's events have brought it about; a future that never finishes
// fails the test.
template <class T>
T resultOf(const QFuture<T>& future) {
    EXPECT_TRUE(eventually([&] { return future.isFinished(); })) << "the operation never finished";
    if constexpr (!std::is_void_v<T>) return future.result();
}

// The same for a task, launched here.
template <class T>
T resultOf(Platform::Task<T> task) {
    QObject owner;
    return resultOf(Platform::launch(&owner, std::move(task)));
}

// The same, with the fake executor's posted work run meanwhile.
template <class T>
T resultOf(Platform::FakeMainExecutor& executor, const QFuture<T>& future) {
    EXPECT_TRUE(eventually(executor, [&] { return future.isFinished(); })) << "the operation never finished";
    if constexpr (!std::is_void_v<T>) return future.result();
}

}  // namespace Testing
