/*
 * Finds the user's data and configuration folders, reading the environment anew at each call.
 */
#include "Platform/ApplicationSupport.h"

#include <QDir>

namespace Platform {

std::optional<QString> xdgFolder(const QString& value) {
    if (!QDir::isAbsolutePath(value)) return std::nullopt;
    return QDir::cleanPath(value);
}

namespace {

QString baseFolder(const char* variable, const QString& underHome) {
    // An unset variable reads as an empty string, which is not absolute, so it too ends up under
    // the home folder.
    return xdgFolder(qEnvironmentVariable(variable)).value_or(QDir::homePath() + u'/' + underHome);
}

}  // namespace

QString dataHome() { return baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")); }

QString configHome() { return baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }

QString applicationSupportDirectory() { return dataHome(); }

}  // namespace Platform
