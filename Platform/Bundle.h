#pragma once

#include <QString>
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

    // The reverse-domain identifier of release builds, and of development builds,
    // which add ".dev".
    static QString releaseIdentifier();
    static QString developmentIdentifier();

private:
    QString rootPath_;
    QVariantMap info_;
};

}  // namespace Platform
