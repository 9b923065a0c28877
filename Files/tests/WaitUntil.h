#pragma once

#include "Platform/FakeMainExecutor.h"
#include "Platform/tests/Patience.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

// Runs the event loop until the condition holds, for `Testing::patience` at most; whether it holds.
template <class Condition>
bool waitUntil(Condition condition) {
    QDeadlineTimer deadline(Testing::patience);
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Runs the event loop and the fake clock's posted work, without moving the clock, until the
// condition holds, for `Testing::patience` at most; whether it holds.
template <class Condition>
bool settle(Platform::FakeMainExecutor& executor, Condition condition) {
    QDeadlineTimer deadline(Testing::patience);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        executor.runPosted();
    }
    return condition();
}
