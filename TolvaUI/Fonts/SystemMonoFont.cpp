/*
 * Makes the family available by registering its files, and judges success by looking the family up
 * again, not by what the registration answers.
 */
#include "TolvaUI/Fonts/SystemMonoFont.h"

#include "TolvaCore/TolvaLog.h"
#include "TolvaUI/Fonts/FontFiles.h"

#include <QDir>
#include <QFileInfo>

namespace SystemMonoFont {

bool registerFamily(const QString& folder) {
    if (FontFiles::hasFamily(familyName)) return true;
    QStringList files;
    const QDir directory(folder);
    for (const QString& name : directory.entryList(QDir::Files, QDir::Unsorted))
        if (name.startsWith(u"DejaVuSansMono") && QFileInfo(name).suffix() == u"ttf")
            files.append(directory.filePath(name));
    if (files.isEmpty()) {
        qCInfo(TolvaLog::terminal).noquote()
            << QStringLiteral("没找到 %1 的字体文件，字体列表里不会有它").arg(familyName);
        return false;
    }
    FontFiles::registerFiles(files, TolvaLog::terminal());
    // Files can be refused or carry another family name, so having found some proves nothing yet.
    if (FontFiles::hasFamily(familyName)) return true;
    qCCritical(TolvaLog::terminal).noquote()
        << QStringLiteral("登记 %1 以后还是找不到，字体列表里不会有它").arg(familyName);
    return false;
}

bool isRegistered() {
    // A local static is initialised once, under a lock, so a failure also stands until the process
    // ends.
    static const bool registered = registerFamily(fontsDirectory);
    return registered;
}

}  // namespace SystemMonoFont
