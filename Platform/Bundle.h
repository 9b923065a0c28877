#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace Platform {

// The installed program's folder: bin/ with the programs, libexec/tolva/ with the
// helpers and share/tolva/ with the resources and the generated Info.json.
// The build tree is laid out the same way.
class Bundle {
public:
    explicit Bundle(QString rootPath);

    // The folder above the running program's bin/.
    static const Bundle& main();

    const QString& rootPath() const { return rootPath_; }
    QString resourcesPath() const;
    // Info.json's members; empty when the file is missing or unreadable.
    const QVariantMap& infoDictionary() const { return info_; }
    // "CFBundleIdentifier", when Info.json has it as text.
    std::optional<QString> identifier() const;

    // Folders that may hold a resource folder, in the order to look: the running
    // program's resources, then those of the build tree, then the program's own folder.
    static QStringList resourceSearchPath();
    // The first folder of that path that holds the named folder.
    static std::optional<QString> findResourceFolder(const QString& name, const QStringList& searchPath);

    // The reverse-domain identifier of release builds, and of development builds,
    // which add ".dev".
    static QString releaseIdentifier();
    static QString developmentIdentifier();

private:
    QString rootPath_;
    QVariantMap info_;
};

}  // namespace Platform
