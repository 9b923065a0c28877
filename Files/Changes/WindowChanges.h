#pragma once

// What a main window reads of the working-tree changes. The changes monitor stands behind it
// in the application; tests of the window give it changes of their own.

#include "Files/Changes/ChangesState.h"
#include "Files/Documents/DocumentTarget.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/Project.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// The working-tree changes of every watched project or task.
class WindowChanges : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QHash<QUuid, GitChanges>& changes() const = 0;
    // The project's files and git, or none while they can't be reached (a remote machine may be away).
    virtual std::shared_ptr<WorkspaceHost> host(const Project& project) const = 0;
    virtual ChangesState state(const Project& project) const = 0;
    virtual void watch(const QList<Project>& projects) = 0;

    // The log of a path of the project (its folder without one), or of the file itself; none
    // before the project's changes were read.
    std::optional<DocumentTarget> logTarget(const std::optional<QString>& path, bool fileHistory,
                                            const Project& project) const;

signals:
    void changesChanged();
};
