#pragma once

#include "Files/Changes/ChangesState.h"
#include "Platform/MainExecutor.h"
#include "Platform/MainTask.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/Project.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The last working-tree changes read for each watched project or task, read again when
// asked. Main thread only.
class ChangesMonitor : public QObject {
    Q_OBJECT
public:
    using Host = std::function<std::shared_ptr<WorkspaceHost>(const Project&)>;

    explicit ChangesMonitor(Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                            QObject* parent = nullptr);

    // The project's host, or none when it can't be reached now; set by the application.
    Host host = [](const Project&) { return std::shared_ptr<WorkspaceHost>(); };

    // Observed: absent for a project until its first read succeeds.
    const QHash<QUuid, GitChanges>& changes() const { return changes_; }
    ChangesState state(const Project& project) const;

    // The watched set becomes the given projects: new ones are read at once, the entries
    // of those no longer given are dropped.
    void watch(const QList<Project>& projects);
    // Drops the project's scheduled read and reads it now; nothing for a project not watched.
    void refresh(const QUuid& project);
    void scheduleRefresh(const QUuid& project, Platform::MainExecutor::Duration delay);

signals:
    void changesChanged();

private:
    void read(const Project& project);
    Platform::Task<> reading(QUuid project, quint64 number, QString root, std::shared_ptr<WorkspaceHost> host);

    Platform::MainExecutor& executor_;
    QHash<QUuid, Project> watched_;
    QHash<QUuid, GitChanges> changes_;
    QSet<QUuid> checked_;  // read at least once, repository or not
    QHash<QUuid, Platform::ScheduledAction> scheduled_;
    QHash<QUuid, quint64> reads_;  // the latest read of each project; older answers are dropped
    quint64 nextRead_ = 0;
};
