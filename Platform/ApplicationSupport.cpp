#include "Platform/ApplicationSupport.h"

#include <QDir>

namespace Platform {

QString applicationSupportDirectory() {
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is invalid and must be ignored.
    if (QDir::isAbsolutePath(configured)) return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

}  // namespace Platform
