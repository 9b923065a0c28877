/*
 * Builds the document target for a git log from the changes last read for a project, which supply
 * the repository root and the project's folder in it.
 */
#include "Files/Changes/WindowChanges.h"

#include <QStringList>

std::optional<DocumentTarget> WindowChanges::logTarget(const std::optional<QString>& path, bool fileHistory,
                                                       const Project& project) const {
    const QHash<QUuid, GitChanges>& all = changes();
    const auto found = all.constFind(project.id);
    if (found == all.constEnd()) return std::nullopt;
    QStringList components;
    // Empty parts are left out so that no stray slash appears: prefix "app" and path "src/a.cpp"
    // give "app/src/a.cpp", and the prefix alone gives "app".
    if (!found->prefix.isEmpty()) components << found->prefix;
    if (path && !path->isEmpty()) components << *path;
    return DocumentTarget::log(found->root, components.join(u'/'), fileHistory, project.machine);
}
