#pragma once

// Files and images that reach a terminal from the clipboard or a drop, as text a shell
// reads back as the same paths, or as files.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QMimeData;

namespace TerminalPasteboard {

// Characters a backslash goes before, compared as whole characters.
const QStringList& shellSpecialCharacters();
// Image types tried, in this order.
const QStringList& imageTypes();

std::optional<QList<QUrl>> fileURLs(const QMimeData& pasteboard);
// A name holding a control character other than tab (a line feed would run what follows) is written in
// the $'…' form instead.
QString shellEscaped(const QString& text);
std::optional<QString> escapedFilePaths(const QMimeData& pasteboard);
std::optional<QString> dropText(const QMimeData& pasteboard);
QString escapedPathList(const QStringList& paths);
bool isLinkLike(const QString& text);
std::optional<QByteArray> imagePNGData(const QMimeData& pasteboard);
// Deletes the entries older than a day: by creation date, else by modification date.
void pruneOldPastes(const QString& folder, const QDateTime& now = QDateTime::currentDateTime());
// The pasted files, or the pasted image saved as a PNG file in the user's temporary folder.
std::optional<QList<QUrl>> pastedFiles(const QMimeData& pasteboard);

}  // namespace TerminalPasteboard
