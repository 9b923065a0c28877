#include "Files/Changes/ChangesMonitor.h"

#include "Platform/MainTask.h"
#include "TolvaCore/Git/GitChangesReader.h"

#include <QPointer>

ChangesMonitor::ChangesMonitor(Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), executor_(executor) {}

ChangesState ChangesMonitor::state(const Project& project) const {
    if (const auto found = changes_.constFind(project.id); found != changes_.constEnd())
        return {ChangesState::Kind::ready, *found};
    return {checked_.contains(project.id) ? ChangesState::Kind::unavailable : ChangesState::Kind::loading,
            std::nullopt};
}

void ChangesMonitor::watch(const QList<Project>& projects) {
    QHash<QUuid, Project> given;
    for (const Project& project : projects) given.insert(project.id, project);
    bool dropped = false;
    for (const QUuid& id : watched_.keys()) {
        if (given.contains(id)) continue;
        watched_.remove(id);
        checked_.remove(id);
        reads_.remove(id);
        if (auto scheduled = scheduled_.take(id); scheduled.isPending()) scheduled.cancel();
        dropped = changes_.remove(id) > 0 || dropped;
    }
    for (const Project& project : projects) {
        const bool isNew = !watched_.contains(project.id);
        watched_.insert(project.id, project);
        if (isNew) read(project);
    }
    if (dropped) emit changesChanged();
}

void ChangesMonitor::refresh(const QUuid& project) {
    if (auto scheduled = scheduled_.take(project); scheduled.isPending()) scheduled.cancel();
    if (const auto found = watched_.constFind(project); found != watched_.constEnd()) read(*found);
}

void ChangesMonitor::scheduleRefresh(const QUuid& project, Platform::MainExecutor::Duration delay) {
    if (!watched_.contains(project)) return;
    if (auto scheduled = scheduled_.take(project); scheduled.isPending()) scheduled.cancel();
    const QPointer<ChangesMonitor> self = this;
    scheduled_.insert(project, executor_.schedule(delay, [self, project] {
        if (self) self->refresh(project);
    }));
}

void ChangesMonitor::read(const Project& project) {
    std::shared_ptr<WorkspaceHost> host = this->host(project);
    if (!host) return;
    const quint64 number = ++nextRead_;
    reads_.insert(project.id, number);
    Platform::launch(this, reading(project.id, number, project.path, std::move(host)));
}

Platform::Task<> ChangesMonitor::reading(QUuid project, quint64 number, QString root,
                                         std::shared_ptr<WorkspaceHost> host) {
    const QFuture<std::optional<GitChanges>> reading = GitChangesReader::read(root, host).future();
    const std::optional<GitChanges> read = co_await Platform::awaited(executor_, reading, std::optional<GitChanges>());
    // A newer read, or the project is no longer watched.
    if (reads_.value(project) != number) co_return;
    checked_.insert(project);
    const auto held = changes_.constFind(project);
    if (read ? held != changes_.constEnd() && *held == *read : held == changes_.constEnd()) co_return;
    if (read)
        changes_.insert(project, *read);
    else
        changes_.remove(project);
    emit changesChanged();
}
