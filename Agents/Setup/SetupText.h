#pragma once

#include <QString>
#include <QStringView>

namespace SetupText {

// Trimmed of spaces, tabs and the other Unicode space separators, never of line breaks.
QString trimmedBlanks(QStringView text);

}  // namespace SetupText
