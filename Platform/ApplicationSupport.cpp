#include "Platform/ApplicationSupport.h"

#include <QDir>

namespace Platform {

namespace {

QString xdgFolder(const char* variable, const QString& underHome) {
    const QString configured = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(configured)) return QDir::cleanPath(configured);
    return QDir::homePath() + u'/' + underHome;
}

}  // namespace

QString dataHome() { return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")); }

QString configHome() { return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }

QString applicationSupportDirectory() { return dataHome(); }

}  // namespace Platform
