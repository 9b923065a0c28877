#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Text helpers of the git readers.
namespace GitText {

// Line feed, carriage return, vertical tab, form feed, U+0085, U+2028 and U+2029.
bool isNewline(QChar c);
// The lines between newline characters, empty ones dropped (so CR LF counts once).
QStringList nonEmptyLines(const QString& text);
QString trimmedOfSpacesAndTabs(QStringView text);

}  // namespace GitText

namespace GitText {
// The folder and a relative path joined with one "/".
QString joined(const QString& folder, const QString& path);

// A project below its repository's top has git run in the project's own folder, kept to it: a
// host may keep git inside the folders it serves (a linked machine's daemon does). The paths
// git prints stay the top's. The folder of the project at `prefix` of the repository at `top`,
// and what keeps a run to it (nothing at the top).
QString projectFolder(const QString& top, const QString& prefix);
QStringList projectPathspec(const QString& prefix);
// A repository path inside the project at `prefix`, as named from the project's folder ("." for
// the folder itself); none outside it.
std::optional<QString> inProject(const QString& path, const QString& prefix);
// Repository paths as literal pathspecs of a run in the folder of the project at `prefix`: named
// from the folder inside it, from the top outside it (a host that keeps git to the folder refuses
// those).
QStringList literalPathspecs(const QStringList& paths, const QString& prefix);
}  // namespace GitText
