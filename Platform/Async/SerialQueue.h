#pragma once

#include "Platform/Async/Background.h"

#include <QThreadPool>

#include <utility>

namespace Platform {

// Runs work one item at a time, in the order given, away from the calling thread.
// The stores use one each, so their loads and saves never overlap.
class SerialQueue {
public:
    SerialQueue() { pool_.setMaxThreadCount(1); }
    ~SerialQueue() { finish(); }

    // Waits for the work already queued.
    void finish() { pool_.waitForDone(); }

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    template <class Work>
    auto run(Work work) {
        return runOn(pool_, std::move(work));
    }

private:
    QThreadPool pool_;
};

}  // namespace Platform
