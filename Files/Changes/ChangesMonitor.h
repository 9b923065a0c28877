#pragma once

#include "Files/Changes/ChangesState.h"
#include "Platform/Files/DirectoryWatcher.h"
#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHosts.h"
#include "TolvaCore/Project.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

// The last working-tree changes read for each watched project or task worktree, read again
// after folder events, finished commands, git operations, activation and, for projects on
// other machines, a poll while the application is active. At most one read per project runs
// at a time; a burst of requests costs one read and one follow-up; a read starts at most
// every 3 seconds unless asked for at once; equal results notify nobody. A long list is read a
// few projects at a time, in the order they are listed (the sidebar's, so those in sight come
// first), a read asked for at once ahead of the rest. Main thread only.
class ChangesMonitor : public QObject {
    Q_OBJECT
public:
    using Duration = Platform::MainExecutor::Duration;

    static constexpr auto minimumInterval = std::chrono::seconds(3);
    static constexpr auto settleDelay = std::chrono::milliseconds(300);
    static constexpr auto watcherLatency = std::chrono::milliseconds(500);
    static constexpr auto pollInterval = std::chrono::seconds(10);
    static constexpr int concurrentReads = 4;

    // What the monitor asks of the application; the one left out reads the application's state.
    class Activity {
    public:
        virtual ~Activity() = default;
        // Whether the application is active; the poll of remote projects waits while it is not.
        virtual bool isActive() const;

        static const Activity& application();
    };

    // `hosts` and `activity` outlive the monitor.
    explicit ChangesMonitor(const WorkspaceHosts& hosts,
                            Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                            const Activity& activity = Activity::application(), QObject* parent = nullptr);
    ~ChangesMonitor() override;

    // Asked for the project's host at the start of every read.
    const WorkspaceHosts& hosts() const { return hosts_; }

    // Observed, both through changesChanged: the last state of each watched id, absent while
    // none was read; the ids read at least once since they were watched.
    const QHash<QUuid, GitChanges>& changes() const { return changes_; }
    const QSet<QUuid>& checked() const { return checked_; }
    ChangesState state(const QUuid& project) const;
    std::optional<Project> project(const QUuid& id) const;
    // A read of the project is in flight.
    bool isReading(const QUuid& id) const;

    // The watched set becomes the given projects (task worktrees keyed by the task's id).
    void watch(const QList<Project>& projects);
    // Reads now, or right after the read in flight.
    void refresh(const QUuid& project);
    // Reads no sooner than the delay and 3 seconds after the last read began.
    void scheduleRefresh(const QUuid& project, Duration delay);
    // Every watched project, after the settle delay.
    void pollAll();
    // The poll's tick: remote projects, while the application is active.
    void pollRemote();

signals:
    void changesChanged();

private:
    struct Watched;
    void schedule(const std::shared_ptr<Watched>& entry, Duration delay);
    // Puts the project's read in line: at the back, or at the front when it is asked for at once.
    void performRefresh(const QUuid& id, bool urgent = false);
    void startDueReads();
    Platform::Task<> reading(QUuid id, std::shared_ptr<Watched> entry, std::shared_ptr<WorkspaceHost> host);
    void updateWatcher(Watched& entry, const std::optional<QString>& root);
    void startPolling();

    const WorkspaceHosts& hosts_;
    Platform::MainExecutor& executor_;
    const Activity& activity_;
    QHash<QUuid, std::shared_ptr<Watched>> watched_;
    QHash<QUuid, GitChanges> changes_;
    QSet<QUuid> checked_;
    std::deque<QUuid> due_;  // reads waiting for one in flight to end
    int reading_ = 0;
    Platform::ScheduledAction poll_;
};
