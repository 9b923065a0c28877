/*
 * Finds trees by a string key made of machine and root, and builds one the first time a key is
 * asked for.
 */
#include "Files/FileTree/FilesModel.h"

FilesModel::FilesModel(Platform::MainExecutor& executor, QObject* parent) : QObject(parent), executor_(executor) {}

// The root isn't normalised, so "/src" and "/src/" give the keys "local:/src" and "local:/src/"
// and thus two separate trees.
QString FilesModel::cacheKey(const std::optional<QUuid>& machine, const QString& root) {
    const QString machinePart = machine ? machine->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("local");
    return machinePart + QLatin1Char(':') + root;
}

FileTreeModel& FilesModel::tree(const std::optional<QUuid>& machine, const QString& root,
                                std::shared_ptr<WorkspaceHost> host) {
    const QString key = cacheKey(machine, root);
    if (FileTreeModel* found = trees_.value(key)) return *found;
    auto* made = new FileTreeModel(root, machine, std::move(host), !machine, executor_, this);
    trees_.insert(key, made);
    return *made;
}
