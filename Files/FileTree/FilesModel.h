#pragma once

#include "Files/FileTree/FileTreeModel.h"
#include "Platform/Async/MainExecutor.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// One file tree for each machine and root folder, kept for the whole run, so every view of a
// root shares its listings, open folders, filter and transfer. Main thread only.
class FilesModel : public QObject {
    Q_OBJECT
public:
    explicit FilesModel(Platform::MainExecutor& executor = Platform::MainExecutor::main(), QObject* parent = nullptr);

    // The tree of the root on the machine (none: this one), made on first use with the host;
    // a tree keeps the host it was made with.
    FileTreeModel& tree(const std::optional<QUuid>& machine, const QString& root, std::shared_ptr<WorkspaceHost> host);
    // "local" or the machine's upper-case UUID, ":" and the root as given.
    static QString cacheKey(const std::optional<QUuid>& machine, const QString& root);

private:
    Platform::MainExecutor& executor_;
    QHash<QString, FileTreeModel*> trees_;
};
