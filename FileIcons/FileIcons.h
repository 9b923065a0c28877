#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>

#include <optional>

// The icons of files and folders, from the symbol icon theme in the module's bundle
// (share/tolva/FileIcons/Symbols). The bundle, the theme and the pictures are read once per
// process; a theme that is missing or does not decode gives every file and folder the plain
// symbols. Pictures are cached per definition for the life of the process: main thread only.
namespace FileIcons {

struct Theme {
    struct Definition {
        QString iconPath;  // relative to the Symbols folder, maybe behind "./"
        friend bool operator==(const Definition&, const Definition&) = default;
    };

    QHash<QString, Definition> iconDefinitions;
    QHash<QString, QString> fileExtensions;  // keys lower case
    QHash<QString, QString> fileNames;       // keys lower case
    QHash<QString, QString> languageIds;
    QHash<QString, QString> folderNames;  // keys lower case
    QString file = QStringLiteral("document");
    QString folder = QStringLiteral("folder");

    // None when the text is no theme: not an object, a value of the wrong type, or a
    // definition without its picture. Absent and null members keep their defaults.
    static std::optional<Theme> decode(const QByteArray& json);
    // The theme of a Symbols folder; the fallback (the defaults) when there is none or it
    // cannot be read or decoded.
    static Theme load(const std::optional<QString>& symbolsFolder);
    friend bool operator==(const Theme&, const Theme&) = default;
};

// Names are looked up as given; only the view takes a path's last component.
QString iconID(const QString& fileName, const Theme& theme);
QString folderIconID(const QString& folderName, const Theme& theme);

// The picture of a definition read from a Symbols folder, else the plain "folder" symbol for
// an id beginning with "folder" and "doc" for the others. Not cached.
QIcon readImage(const QString& iconID, const Theme& theme, const std::optional<QString>& symbolsFolder);

// The module's bundle folder; a missing bundle ends the program.
const QString& bundle();
std::optional<QString> symbolsFolder();
const Theme& shared();
// The shared theme's picture of a definition, cached.
const QIcon& image(const QString& iconID);
const QIcon& fileImage(const QString& fileName);
const QIcon& folderImage(const QString& folderName);
const QIcon& defaultFolderImage();

// The colour the project artwork tints with.
inline const QColor slate = QColor::fromRgb(100, 116, 139);

}  // namespace FileIcons
