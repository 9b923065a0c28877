#pragma once

#include "Platform/FakeMainExecutor.h"
#include "Platform/tests/Waiting.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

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

}  // namespace Testing
