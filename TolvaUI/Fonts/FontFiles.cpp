/*
 * Adds font files to the process through Qt's font database and answers the family names, each
 * once, in order of first appearance.
 */
#include "TolvaUI/Fonts/FontFiles.h"

#include <QFileInfo>
#include <QFontDatabase>

namespace FontFiles {

bool hasFamily(const QString& family) { return QFontDatabase::families().contains(family); }

QStringList registerFiles(const QStringList& paths, const QLoggingCategory& log) {
    QStringList families;
    for (const QString& path : paths) {
        const int id = QFontDatabase::addApplicationFont(path);
        // A negative id is Qt's refusal; the loop goes on, so one bad file does not cost the
        // others.
        if (id < 0) {
            qCWarning(log).noquote() << QStringLiteral("字体文件读不出来，跳过：%1").arg(QFileInfo(path).fileName());
            continue;
        }
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            if (!families.contains(family)) families.append(family);
    }
    return families;
}

}  // namespace FontFiles
