#pragma once

#include <QString>
#include <QStringList>

// The application's default code font, JetBrains Mono, from the module bundle.
namespace DefaultFont {

// Its faces in the bundle's "fonts" folder, upright ones first.
const QStringList& fileNames();
// Registers the faces found in the folder; whether the family is available afterwards.
bool registerFonts(const QString& folder);
// registerFonts() of the bundle's faces, done once; safe from any thread.
bool isRegistered();
// The per-weight family names ("JetBrains Mono Light") the static faces also register
// under; font lists leave them out, as the family is one family.
QStringList aliasFamilies();

}  // namespace DefaultFont
