/*
 * Looks the resource folder up on the first call of path(), keeps the result for the rest of the
 * run, and joins file names to it.
 */
#include "TolvaUI/ModuleBundle.h"

#include "Platform/Bundle.h"

#include <QDir>

namespace ModuleBundle {

const QString& path() {
    static const QString found = [] {
        const auto bundle = Platform::Bundle::findResourceFolder(folderName, Platform::Bundle::resourceSearchPath());
        if (!bundle) qFatal("unable to find bundle named TolvaUI_TolvaUI");
        return *bundle;
    }();
    return found;
}

QString resourcePath(const QString& name) { return QDir(path()).filePath(name); }

}  // namespace ModuleBundle
