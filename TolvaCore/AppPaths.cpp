/*
 * Derives locations under one support folder by joining text, adding the separator when the folder
 * lacks it and a trailing slash when the result is a folder.
 */
#include "TolvaCore/AppPaths.h"

#include "Platform/ApplicationSupport.h"

AppPaths::AppPaths(const QString& bundleID)
    : AppPaths(QUrl::fromLocalFile(Platform::applicationSupportDirectory() + u'/' + bundleID + u'/')) {}

QUrl AppPaths::location(const QString& component, bool directory) const {
    QString folder = supportDirectory.toLocalFile();
    if (!folder.endsWith(u'/')) folder += u'/';
    return QUrl::fromLocalFile(folder + component + (directory ? QStringLiteral("/") : QString()));
}
