#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

// Runs the event loop until the condition holds, a minute at most; whether it holds.
template <class Condition>
bool waitUntil(Condition condition) {
    QDeadlineTimer deadline(60000);
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}
