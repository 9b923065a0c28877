#pragma once

#include <QFutureInterface>

namespace Testing {

// A producer caught in the middle of finishing, as its thread may be when the consumer looks:
// the future reads as finished, its continuation has not run yet.
struct HalfFinished : QFutureInterface<int> {
    explicit HalfFinished(int value) {
        reportStarted();
        reportResult(value);
        QFutureInterfaceBase::reportFinished();
    }
    void finishTheRest() { runContinuation(); }
};

}  // namespace Testing
