#include "TolvaCore/Agents/InterruptChecks.h"

InterruptChecks::InterruptChecks(Duration grace, Platform::MainExecutor& executor)
    : grace_(grace), executor_(executor) {}

InterruptChecks::~InterruptChecks() { cancelAll(); }

void InterruptChecks::schedule(const QUuid& session, std::function<void()> check) {
    cancel(session);
    // A cancelled action never runs, and every pending one is cancelled before this goes away.
    tasks_.insert(session, executor_.schedule(grace_, [this, session, check = std::move(check)] {
        tasks_.remove(session);  // first, so the check may schedule the next one
        check();
    }));
}

void InterruptChecks::cancel(const QUuid& session) {
    if (auto task = tasks_.take(session); task.isPending()) task.cancel();
}

void InterruptChecks::cancelAll() {
    for (Platform::ScheduledAction& task : tasks_) task.cancel();
    tasks_.clear();
}

QSet<QUuid> InterruptChecks::pendingSessions() const { return QSet<QUuid>(tasks_.keyBegin(), tasks_.keyEnd()); }
