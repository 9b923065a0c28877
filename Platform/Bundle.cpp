/*
 * Finds the program's folder and reads its Info.json once, at construction. main() builds its
 * instance on first use from the executable's folder, so the application object must exist by
 * then. resourceSearchPath() goes through main() and has the same need.
 */
#include "Platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace Platform {

namespace {

QVariantMap readInfo(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object().toVariantMap() : QVariantMap{};
}

}  // namespace

// The initializer calls resourcesPath(), which reads rootPath_, so rootPath_ must stay declared
// before info_. cleanPath turns /opt/x/bin/.. into /opt/x.
Bundle::Bundle(QString rootPath)
    : rootPath_(QDir::cleanPath(std::move(rootPath))), info_(readInfo(resourcesPath() + QStringLiteral("/Info.json"))) {
}

const Bundle& Bundle::main() {
    static const Bundle bundle(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    return bundle;
}

QString Bundle::resourcesPath() const { return rootPath_ + QStringLiteral("/share/tolva"); }

std::optional<QString> Bundle::identifier() const {
    const QVariant value = info_.value(QStringLiteral("CFBundleIdentifier"));
    // A missing key or a number gives nullopt; toString() alone would turn 5 into "5".
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

QStringList Bundle::resourceSearchPath() {
    return {main().resourcesPath(), QStringLiteral(TOLVA_BUILD_SHARE_DIR), main().rootPath()};
}

std::optional<QString> Bundle::findResourceFolder(const QString& name, const QStringList& searchPath) {
    for (const QString& folder : searchPath) {
        // QDir takes an empty path as the working directory, which would then be searched.
        if (folder.isEmpty()) continue;
        const QString candidate = QDir(folder).filePath(name);
        if (QFileInfo(candidate).isDir()) return QDir::cleanPath(candidate);
    }
    return std::nullopt;
}

QString Bundle::releaseIdentifier() { return QStringLiteral(TOLVA_RELEASE_BUNDLE_ID); }

QString Bundle::developmentIdentifier() { return releaseIdentifier() + QStringLiteral(".dev"); }

}  // namespace Platform
