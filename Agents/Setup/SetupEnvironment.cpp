/*
 * Copies the process's variables into a hash, looks them up with an empty value counted as unset,
 * and shortens paths under a given home folder.
 */
#include "Agents/Setup/SetupEnvironment.h"

#include <QProcessEnvironment>

namespace SetupEnvironments {

std::optional<QString> nonEmpty(const SetupEnvironment& environment, const QString& name) {
    const auto found = environment.constFind(name);
    if (found == environment.cend() || found->isEmpty()) return std::nullopt;
    return *found;
}

SetupEnvironment ofProcess() {
    SetupEnvironment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys()) environment.insert(name, system.value(name));
    return environment;
}

QString abbreviatingHome(const QString& path, const QString& home) {
    if (home.isEmpty() || home == QStringLiteral("/")) return path;
    if (path == home) return QStringLiteral("~");
    // The slash belongs to the test: with home "/home/u", "/home/u/a" becomes "~/a" while
    // "/home/user" stays whole.
    if (path.startsWith(home + u'/')) return u'~' + path.mid(home.size());
    return path;
}

}  // namespace SetupEnvironments
