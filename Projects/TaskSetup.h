#pragma once

#include <QString>

#include <optional>

// The setup command a repository names in "tolva.json" for the first terminal of a new task.
namespace TaskSetup {

inline const QString fileName = QStringLiteral("tolva.json");
// A setup file is a few lines; one larger is not read.
inline constexpr qint64 sizeLimit = 1'048'576;

// From the "setup" member of the file in the folder: a string, or strings joined with " && ".
// None when the file is missing, unreadable, not a regular file, over `sizeLimit` or malformed,
// or names nothing.
std::optional<QString> command(const QString& folder);

}  // namespace TaskSetup

// The command line run through the POSIX shell, quoted as one word: sh -c '...'.
QString shellCommand(const QString& command);
