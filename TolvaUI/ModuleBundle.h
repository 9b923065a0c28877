#pragma once

#include <QString>

// The folder of the interface kit's own resources, "TolvaUI" in the program's
// share/tolva (fonts, agent marks).
namespace ModuleBundle {

inline const QString folderName = QStringLiteral("TolvaUI");

// Found once; a missing bundle is an installation fault that ends the program.
const QString& path();
QString resourcePath(const QString& name);

}  // namespace ModuleBundle
