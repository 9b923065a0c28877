#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The folder of the interface kit's own resources, "TolvaUI" in the program's
// share/tolva (fonts, agent marks).
namespace ModuleBundle {

inline const QString folderName = QStringLiteral("TolvaUI");

// The first candidate folder that holds the bundle.
std::optional<QString> find(const QStringList& candidateFolders);
// Found once; a missing bundle is an installation fault that ends the program.
const QString& path();
QString resourcePath(const QString& name);

}  // namespace ModuleBundle
