#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// Registering font files for this process only.
namespace FontFiles {

bool hasFamily(const QString& family);
// A file the font system refuses (damaged, not a font) is logged and skipped. Answers
// the family names the files were registered under.
QStringList registerFiles(const QStringList& paths, const QLoggingCategory& log);

}  // namespace FontFiles
