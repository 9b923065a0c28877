/*
 * Registers the bundled font files and reports whether the default family can then be found.
 * isRegistered() does this once for the application's own folder; registerFonts() also records the
 * other family names the files brought, which aliasFamilies() hands out.
 */
#include "TolvaUI/Fonts/DefaultFont.h"

#include "TolvaCore/Settings/AppearanceSettings.h"
#include "TolvaCore/TolvaLog.h"
#include "TolvaUI/Fonts/FontFiles.h"
#include "TolvaUI/ModuleBundle.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace DefaultFont {

namespace {
// Guards aliasNames; readers get a copy made under the lock.
std::mutex aliasMutex;
QStringList aliasNames;
}  // namespace

const QStringList& fileNames() {
    // The static faces stand for the family's two variable files, one face per weight.
    static const QStringList names = [] {
        const QStringList weights = {"Thin",   "ExtraLight", "Light", "Regular",
                                     "Medium", "SemiBold",   "Bold",  "ExtraBold"};
        QStringList files;
        for (const QString& weight : weights) files.append(QStringLiteral("JetBrainsMono-%1.ttf").arg(weight));
        // The italic of Regular is named plain "Italic", the others like "BoldItalic", which makes
        // sixteen names in all.
        for (const QString& weight : weights)
            files.append(QStringLiteral("JetBrainsMono-%1.ttf")
                             .arg(weight == u"Regular" ? QStringLiteral("Italic") : weight + QStringLiteral("Italic")));
        return files;
    }();
    return names;
}

// A missing file is logged and skipped. The result depends only on the default family being found,
// so it can be true with some faces absent.
bool registerFonts(const QString& folder) {
    QStringList present;
    for (const QString& name : fileNames()) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile())
            present.append(path);
        else
            qCCritical(TolvaLog::app).noquote() << QStringLiteral("包里没有字体文件 %1").arg(name);
    }
    QStringList aliases = FontFiles::registerFiles(present, TolvaLog::app());
    aliases.removeAll(AppearanceSettings::defaultFontFamily);
    {
        std::lock_guard lock(aliasMutex);
        aliasNames.append(aliases);
    }
    if (FontFiles::hasFamily(AppearanceSettings::defaultFontFamily)) return true;
    qCCritical(TolvaLog::app).noquote() << QStringLiteral(
        "登记默认字体以后还是找不到，终端用 Ghostty 自带的、代码用系统的等宽字体");
    return false;
}

QStringList aliasFamilies() {
    std::lock_guard lock(aliasMutex);
    return aliasNames;
}

bool isRegistered() {
    // Runs on the first call only, and a failure is kept as well: later calls do not try again.
    static const bool registered = registerFonts(ModuleBundle::resourcePath(QStringLiteral("fonts")));
    return registered;
}

}  // namespace DefaultFont
