#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <functional>

// Delayed second looks at sessions whose agent may have been interrupted without saying
// so: one pending check per session, run once after the grace period on the main thread,
// replaced when scheduled again. Checks still pending when this goes away never run.
class InterruptChecks {
public:
    using Duration = Platform::MainExecutor::Duration;
    static constexpr Duration defaultGrace = std::chrono::milliseconds(1500);

    explicit InterruptChecks(Duration grace = defaultGrace,
                             Platform::MainExecutor& executor = Platform::MainExecutor::main());
    ~InterruptChecks();
    InterruptChecks(const InterruptChecks&) = delete;
    InterruptChecks& operator=(const InterruptChecks&) = delete;

    // Called on the main thread, as every check runs there.
    void schedule(const QUuid& session, std::function<void()> check);
    void cancel(const QUuid& session);
    void cancelAll();
    QSet<QUuid> pendingSessions() const;

private:
    Duration grace_;
    Platform::MainExecutor& executor_;
    QHash<QUuid, Platform::ScheduledAction> tasks_;
};
