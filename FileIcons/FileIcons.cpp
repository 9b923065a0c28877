/*
 * Turns a file or folder name into an icon id by way of a theme, and the id into a picture. A
 * theme is decoded from JSON as a whole or not at all, and the defaults in Theme stand in when
 * that fails. The lookups and readImage take the theme as an argument and so work with any theme;
 * shared() supplies the process-wide one, built at first use from symbolsFolder(), which in turn
 * asks bundle(). image() adds the cache that the three shorthand functions at the end go through.
 */
#include "FileIcons/FileIcons.h"

#include "FileIcons/LanguageTable.h"
#include "Platform/Bundle.h"
#include "Platform/Desktop/SymbolImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QSvgRenderer>

namespace FileIcons {

namespace {

const QString themeFileName = QStringLiteral("symbol-icon-theme.json");
// The size the plain symbols are drawn at; views scale them down.
constexpr int symbolPixels = 64;
// QColor::fromRgb ignores the alpha byte, so these six digits still give an opaque colour.
constexpr unsigned symbolColor = 0x8e8e93;

// A member that is absent or null leaves the value alone; any other type than text refuses.
bool readText(const QJsonObject& object, const QString& key, QString& value) {
    const QJsonValue member = object.value(key);
    if (member.isUndefined() || member.isNull()) return true;
    if (!member.isString()) return false;
    value = member.toString();
    return true;
}

// Fills the map as it goes, so after a refusal it may hold some entries; decode() then drops the
// whole theme. If two keys differ only in case and are lowercased, the one visited last wins.
bool readMap(const QJsonObject& object, const QString& key, bool lowercasesKeys, QHash<QString, QString>& map) {
    const QJsonValue member = object.value(key);
    if (member.isUndefined() || member.isNull()) return true;
    if (!member.isObject()) return false;
    const QJsonObject entries = member.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isString()) return false;
        map.insert(lowercasesKeys ? it.key().toLower() : it.key(), it.value().toString());
    }
    return true;
}

bool readDefinitions(const QJsonObject& object, QHash<QString, Theme::Definition>& definitions) {
    const QJsonValue member = object.value(QStringLiteral("iconDefinitions"));
    if (member.isUndefined() || member.isNull()) return true;
    if (!member.isObject()) return false;
    const QJsonObject entries = member.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isObject()) return false;
        // A definition without iconPath yields an undefined value here, which is not a string and
        // so refuses the theme.
        const QJsonValue path = it.value().toObject().value(QStringLiteral("iconPath"));
        if (!path.isString()) return false;
        definitions.insert(it.key(), {path.toString()});
    }
    return true;
}

QIcon symbol(const QString& iconID) {
    const QString name = iconID.startsWith(QStringLiteral("folder")) ? QStringLiteral("folder") : QStringLiteral("doc");
    const QImage drawn =
        Platform::SymbolImage::render(name, QSize(symbolPixels, symbolPixels), QColor::fromRgb(symbolColor));
    // A symbol that cannot be drawn gives an empty icon, which paints nothing.
    return drawn.isNull() ? QIcon() : QIcon(QPixmap::fromImage(drawn));
}

// Checked before a QIcon is made, because a QIcon built from a broken file does not report it and
// would paint nothing instead of falling back to a symbol.
bool isReadableImage(const QString& path) {
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) return QSvgRenderer(path).isValid();
    return QImageReader(path).canRead();
}

}  // namespace

std::optional<Theme> Theme::decode(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    Theme theme;
    // Stops at the first member that refuses. Keys of languageIds keep their case, since they are
    // looked up with the ids of languageID() as they stand; the other maps are looked up with
    // lowercased names.
    const bool decoded = readDefinitions(object, theme.iconDefinitions) &&
                         readMap(object, QStringLiteral("fileExtensions"), true, theme.fileExtensions) &&
                         readMap(object, QStringLiteral("fileNames"), true, theme.fileNames) &&
                         readMap(object, QStringLiteral("languageIds"), false, theme.languageIds) &&
                         readMap(object, QStringLiteral("folderNames"), true, theme.folderNames) &&
                         readText(object, QStringLiteral("file"), theme.file) &&
                         readText(object, QStringLiteral("folder"), theme.folder);
    if (!decoded) return std::nullopt;
    return theme;
}

Theme Theme::load(const std::optional<QString>& symbolsFolder) {
    if (!symbolsFolder) return {};
    QFile file(QDir(*symbolsFolder).filePath(themeFileName));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return decode(file.readAll()).value_or(Theme());
}

// Tries the whole name, then each suffix, then the language, then the theme's default. For
// backup.TAR.GZ the keys tried are backup.tar.gz, tar.gz and gz, and the first hit wins. A leading
// full stop counts too, so .gitignore is tried as the extension gitignore.
QString iconID(const QString& fileName, const Theme& theme) {
    const QString name = fileName.toLower();
    if (const auto found = theme.fileNames.constFind(name); found != theme.fileNames.constEnd()) return *found;
    // Longest suffix first: tar.gz before gz; the whole name is never an extension.
    for (qsizetype dot = name.indexOf(u'.'); dot >= 0; dot = name.indexOf(u'.', dot + 1)) {
        const auto found = theme.fileExtensions.constFind(name.mid(dot + 1));
        if (found != theme.fileExtensions.constEnd()) return *found;
    }
    // Reached only when the theme knows neither the name nor a suffix. A language the theme has no
    // icon for also ends at the default.
    if (const auto language = languageID(name)) {
        if (const auto found = theme.languageIds.constFind(*language); found != theme.languageIds.constEnd())
            return *found;
    }
    return theme.file;
}

QString folderIconID(const QString& folderName, const Theme& theme) {
    return theme.folderNames.value(folderName.toLower(), theme.folder);
}

QIcon readImage(const QString& iconID, const Theme& theme, const std::optional<QString>& symbolsFolder) {
    const auto definition = theme.iconDefinitions.constFind(iconID);
    if (definition != theme.iconDefinitions.constEnd() && symbolsFolder) {
        QString relative = definition->iconPath;
        // Turns ./icons/go.svg into icons/go.svg before it is joined to the folder.
        if (relative.startsWith(QStringLiteral("./"))) relative.remove(0, 2);
        const QString path = QDir(*symbolsFolder).filePath(relative);
        if (QFileInfo(path).isFile() && isReadableImage(path)) return QIcon(path);
    }
    return symbol(iconID);
}

const QString& bundle() {
    static const QString found = [] {
        const auto folder =
            Platform::Bundle::findResourceFolder(QStringLiteral("FileIcons"), Platform::Bundle::resourceSearchPath());
        if (!folder) qFatal("Fatal error: unable to find bundle named FileIcons_FileIcons");
        return *folder;
    }();
    return found;
}

std::optional<QString> symbolsFolder() {
    // Looked up once: a folder that appears later is not noticed until the next start.
    static const std::optional<QString> found = []() -> std::optional<QString> {
        const QString folder = QDir(bundle()).filePath(QStringLiteral("Symbols"));
        if (!QFileInfo(folder).isDir()) return std::nullopt;
        return folder;
    }();
    return found;
}

const Theme& shared() {
    static const Theme theme = Theme::load(symbolsFolder());
    return theme;
}

const QIcon& image(const QString& iconID) {
    static QHash<QString, QIcon> cache;
    auto found = cache.find(iconID);
    // Whatever readImage returns is stored, a fallback symbol included, so an id without a picture
    // touches the disk only the first time. The key is the icon id and not the file name, which
    // lets all files of one kind share an entry.
    if (found == cache.end()) found = cache.insert(iconID, readImage(iconID, shared(), symbolsFolder()));
    return *found;
}

const QIcon& fileImage(const QString& fileName) { return image(iconID(fileName, shared())); }

const QIcon& folderImage(const QString& folderName) { return image(folderIconID(folderName, shared())); }

const QIcon& defaultFolderImage() { return image(shared().folder); }

}  // namespace FileIcons
