#pragma once

#include "TolvaCore/Theme/TerminalTheme.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// Folders of theme files, one theme a file named after it; folders are given in priority
// order, the first holding a name wins.
namespace TerminalThemeCatalog {

struct Error {
    enum class Kind { invalidFileName, noSuchFile, fileSystem };
    Kind kind;
    QString message;  // the file system's reason, for fileSystem
    bool operator==(const Error&) const = default;
};

// Larger theme files are skipped, with a note in the log.
inline constexpr qint64 maximumFileSize = 1 << 20;

// Not empty, no "/" or ":", not starting with ".".
bool isValidName(const QString& name);
std::optional<TerminalTheme> theme(const QString& name, const QStringList& folders);
// One theme a name, sorted as the file browser sorts names. A file read before is read again
// only once its size or time changed.
QList<TerminalTheme> themes(const QStringList& folders);
// How many theme files were read so far, for tests.
qint64 filesRead();
// As the file browser sorts names: numbers by value, letter case ignored; stable.
void sortByName(QList<TerminalTheme>& themes);
std::expected<void, Error> save(const TerminalTheme& theme, const QString& folder);
std::expected<void, Error> deleteTheme(const QString& name, const QString& folder);

}  // namespace TerminalThemeCatalog
