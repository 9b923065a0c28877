#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace Platform {

// The symbol images the interface names ("checkmark", "folder.fill") as tinted
// renderings of the icon set shipped in share/tolva/symbols, and the application's icon.
namespace SymbolImage {

// The icon file standing for the symbol; none for a symbol without one.
std::optional<QString> iconName(const QString& symbol);
// The symbol drawn in the colour, fitted into the size (device pixels); a null image
// for an unknown symbol or a missing file.
QImage render(const QString& symbol, QSize size, const QColor& color);
// A single-colour SVG file drawn the same way: currentColor becomes the colour.
QImage renderFile(const QString& path, QSize size, const QColor& color);
// The application's icon in its own colours (share/tolva/AppIcon/Tolva.svg), at the sizes a
// desktop shows it; an empty icon when the file is missing.
QIcon applicationIcon();

}  // namespace SymbolImage

}  // namespace Platform
