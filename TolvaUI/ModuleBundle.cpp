#include "TolvaUI/ModuleBundle.h"

#include "Platform/Bundle.h"

#include <QDir>
#include <QFileInfo>

namespace ModuleBundle {

std::optional<QString> find(const QStringList& candidateFolders) {
    for (const QString& folder : candidateFolders) {
        if (folder.isEmpty()) continue;
        const QString bundle = QDir(folder).filePath(folderName);
        if (QFileInfo(bundle).isDir()) return QDir::cleanPath(bundle);
    }
    return std::nullopt;
}

const QString& path() {
    static const QString found = [] {
        const Platform::Bundle& main = Platform::Bundle::main();
        // The program's resources, then the build tree the module was built in, then the program's own folder.
        const auto bundle = find({main.resourcesPath(), QStringLiteral(TOLVA_BUILD_SHARE_DIR), main.rootPath()});
        if (!bundle) qFatal("unable to find bundle named TolvaUI_TolvaUI");
        return *bundle;
    }();
    return found;
}

QString resourcePath(const QString& name) {
    return QDir(path()).filePath(name);
}

}  // namespace ModuleBundle
