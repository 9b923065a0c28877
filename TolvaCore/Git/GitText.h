#pragma once

#include <QString>
#include <QStringList>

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
}  // namespace GitText
