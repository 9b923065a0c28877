/*
 * Turns clipboard or drop data into text for a shell, or into files on disk. Local files come
 * first throughout: they become escaped paths or are handed on as they are. An image is considered
 * only when there are no files and the accompanying text is missing or looks like a mere link; it
 * is then converted to PNG and stored in a fresh folder. An empty optional means there was nothing
 * to use or a step failed, and callers cannot tell these apart.
 */
#include "Terminal/Surface/TerminalPasteboard.h"

#include "Platform/Files/FileNameBytes.h"
#include "Platform/Files/TemporaryDirectory.h"
#include "Platform/Files/TreeRemoval.h"
#include "TolvaUI/Pictures/PictureData.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QUuid>

namespace TerminalPasteboard {
namespace {

// One day: 24 × 60 × 60 seconds.
constexpr qint64 pasteLifetimeSeconds = 86'400;

// Covers the ASCII control range and DEL, 0x7f.
bool isControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }
// A backslash keeps a tab, but no other control character, as it is.
bool needsQuoting(QChar c) { return isControl(c) && c != u'\t'; }

// Bash, zsh and ksh read this form back as exactly the text.
QString dollarQuoted(const QString& text) {
    // Inside $'…' only the backslash, the quote and control characters need an escape, so spaces
    // and other shell characters stay as they are.
    QString out = QStringLiteral("$'");
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\'': out += QStringLiteral("\\'"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default:
            // Padded to two digits, so 0x07 becomes \x07. Unpadded, a following "a" would be read
            // as part of the number, as \x7a.
            if (isControl(c))
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('\'');
}

}  // namespace

const QStringList& shellSpecialCharacters() {
    static const QStringList characters = {
        QStringLiteral(" "),  QStringLiteral("\\"), QStringLiteral("("), QStringLiteral(")"), QStringLiteral("["),
        QStringLiteral("]"),  QStringLiteral("{"),  QStringLiteral("}"), QStringLiteral("<"), QStringLiteral(">"),
        QStringLiteral("\""), QStringLiteral("'"),  QStringLiteral("`"), QStringLiteral("!"), QStringLiteral("#"),
        QStringLiteral("$"),  QStringLiteral("&"),  QStringLiteral(";"), QStringLiteral("|"), QStringLiteral("*"),
        QStringLiteral("?"),  QStringLiteral("\t")};
    return characters;
}

const QStringList& imageTypes() {
    static const QStringList types = {QStringLiteral("image/png"), QStringLiteral("image/tiff"),
                                      QStringLiteral("image/jpeg"), QStringLiteral("image/heic")};
    return types;
}

// Web addresses among the URLs are left out. A list without one local file gives no value rather
// than an empty list, so a result always holds at least one file.
std::optional<QList<QUrl>> fileURLs(const QMimeData& pasteboard) {
    if (!pasteboard.hasUrls()) return std::nullopt;
    QList<QUrl> files;
    for (const QUrl& url : pasteboard.urls())
        if (url.isLocalFile()) files << url;
    if (files.isEmpty()) return std::nullopt;
    return files;
}

QString shellEscaped(const QString& text) {
    // One control character switches the whole text to the quoted form: a, line feed, b becomes
    // $'a\nb'. The backslash form cannot serve here, as a shell drops a backslash together with
    // the line feed after it.
    if (std::any_of(text.begin(), text.end(), needsQuoting)) return dollarQuoted(text);
    QString out;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QString character = text.mid(start, end - start);
        if (shellSpecialCharacters().contains(character)) out += QLatin1Char('\\');
        out += character;
        start = end;
    }
    return out;
}

std::optional<QString> escapedFilePaths(const QMimeData& pasteboard) {
    const auto files = fileURLs(pasteboard);
    if (!files) return std::nullopt;
    QStringList paths;
    for (const QUrl& url : *files) paths << shellEscaped(url.toLocalFile());
    return paths.join(QLatin1Char(' '));
}

// The space after the paths separates them from what is typed next. Dropped plain text is passed
// on unchanged, neither escaped nor extended.
std::optional<QString> dropText(const QMimeData& pasteboard) {
    if (const auto paths = escapedFilePaths(pasteboard)) return *paths + QLatin1Char(' ');
    if (pasteboard.hasText()) return pasteboard.text();
    return std::nullopt;
}

QString escapedPathList(const QStringList& paths) {
    QStringList escaped;
    for (const QString& path : paths) escaped << shellEscaped(path);
    return escaped.join(QLatin1Char(' ')) + QLatin1Char(' ');
}

bool isLinkLike(const QString& text) {
    const QString trimmed = text.trimmed();
    // Blank text counts as a link, so it does not keep an image beside it from being pasted.
    if (trimmed.isEmpty()) return true;
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); })) return false;
    const QString lower = trimmed.toLower();
    for (const char* prefix : {"http://", "https://", "file://", "data:"})
        if (lower.startsWith(QLatin1String(prefix))) return true;
    return false;
}

// The first listed type present decides alone: if its data is empty or cannot be decoded, later
// types are not tried. PNG bytes are returned as they came, without decoding them.
std::optional<QByteArray> imagePNGData(const QMimeData& pasteboard) {
    for (const QString& type : imageTypes()) {
        if (!pasteboard.hasFormat(type)) continue;
        const QByteArray data = pasteboard.data(type);
        if (data.isEmpty()) return std::nullopt;
        if (type == QStringLiteral("image/png")) return data;
        const QImage image = PictureData::decode(data);
        if (image.isNull()) return std::nullopt;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return std::nullopt;
        return png;
    }
    return std::nullopt;
}

void pruneOldPastes(const QString& folder, const QDateTime& now) {
    const QDateTime cutoff = now.addSecs(-pasteLifetimeSeconds);
    // Hidden entries are included. A missing folder gives an empty list, so the first paste needs
    // no special case.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        // Many Linux file systems keep no creation date.
        QDateTime made = entry.birthTime();
        if (!made.isValid()) made = entry.lastModified();
        // An entry made exactly at the cutoff stays; one with no valid date at all is removed.
        if (made.isValid() && made >= cutoff) continue;
        Platform::removeTree(Platform::encodedFileName(entry.filePath()));
    }
}

std::optional<QList<QUrl>> pastedFiles(const QMimeData& pasteboard) {
    if (auto files = fileURLs(pasteboard)) return files;
    // Ordinary text beside an image wins: the empty result leaves the image unused.
    if (pasteboard.hasText() && !isLinkLike(pasteboard.text())) return std::nullopt;
    const auto png = imagePNGData(pasteboard);
    if (!png) return std::nullopt;
    const auto temporary = Platform::userTemporaryDirectory();
    if (!temporary) return std::nullopt;
    const QString folder = *temporary + QStringLiteral("/tolva-paste");
    // Clearing happens here, just before a new image is stored, so no timer is needed.
    pruneOldPastes(folder);
    // The fixed locale keeps the digits plain ASCII whatever the user's language.
    const QString stamp = QLocale(QStringLiteral("en_US_POSIX"))
                              .toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss"));
    // The stamp only reaches seconds; a new UUID folder keeps two images pasted within the same
    // second apart.
    const QString directory = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(directory)) return std::nullopt;
    QFile file(directory + QStringLiteral("/paste-") + stamp + QStringLiteral(".png"));
    // A short write counts as failure, so a truncated image is not reported as pasted.
    if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size()) return std::nullopt;
    return QList<QUrl>{QUrl::fromLocalFile(file.fileName())};
}

}  // namespace TerminalPasteboard
