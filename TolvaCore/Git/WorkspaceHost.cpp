#include "TolvaCore/Git/WorkspaceHost.h"

namespace CopyName {

QString make(const QString& name, bool isDirectory, const std::function<bool(const QString&)>& exists) {
    if (!exists(name)) return name;
    const qsizetype dot = isDirectory ? -1 : name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString candidate = stem + QStringLiteral(" copy") + extension;
    for (int number = 2; exists(candidate); ++number)
        candidate = stem + QStringLiteral(" copy %1").arg(number) + extension;
    return candidate;
}

}  // namespace CopyName
