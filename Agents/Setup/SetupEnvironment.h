#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The variables the agents' folders are moved by, as the process environment holds them.
using SetupEnvironment = QHash<QString, QString>;

namespace SetupEnvironments {

// A variable counts only when it is set and not empty.
std::optional<QString> nonEmpty(const SetupEnvironment& environment, const QString& name);
SetupEnvironment ofProcess();
// The path with a leading home folder written as "~".
QString abbreviatingHome(const QString& path, const QString& home);

}  // namespace SetupEnvironments
