#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QObject>

#include <functional>

// Runs an operation at once and, after the first change signal of anything it reads, once
// more on the main thread after the work already queued; changes before that run are
// covered by it. No timer, no interval. Main thread only.
class ChangeRerun final : public QObject {
public:
    ChangeRerun(std::function<void()> run, Platform::MainExecutor& executor, QObject* parent = nullptr)
        : QObject(parent), run_(std::move(run)), executor_(executor) {}
    ~ChangeRerun() override { pending_.cancel(); }

    // Every emission of the signal counts as a change of what the operation reads.
    template <class Sender, class Signal>
    void watch(const Sender* sender, Signal signal) {
        connect(sender, signal, this, [this] { schedule(); });
    }
    void runNow() {
        pending_.cancel();
        run_();
    }

private:
    void schedule() {
        if (pending_.isPending()) return;
        pending_ = executor_.schedule({}, [this] { run_(); });
    }

    std::function<void()> run_;
    Platform::MainExecutor& executor_;
    Platform::ScheduledAction pending_;
};
