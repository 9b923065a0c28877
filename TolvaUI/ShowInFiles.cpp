#include "TolvaUI/ShowInFiles.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Files/FileManager.h"
#include "TolvaUI/Controls/AlertPresenter.h"

#include <QApplication>
#include <QDir>

namespace {

// A word joiner between each two characters keeps the path whole on one line of a wrapped
// message, which would otherwise break it after a "/" or a "-"; the joiners show nothing.
QString unbroken(const QString& path) {
    QString joined;
    for (const char32_t character : path.toUcs4()) {
        if (!joined.isEmpty()) joined += QChar(0x2060);
        joined += QString::fromUcs4(&character, 1);
    }
    return joined;
}

}  // namespace

namespace ShowInFiles {

QFuture<bool> reveal(const QString& path) {
    return Platform::mapped(Platform::FileManager::reveal(path), [path](bool shown) {
        if (shown) return true;
        const QString title = QCoreApplication::translate("ShowInFiles", "Couldn't Show the Item in Files");
        const QString message =
            QCoreApplication::translate("ShowInFiles", "No file manager answered. The item is at %1.")
                .arg(unbroken(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
        AlertPresenter::current().present(QApplication::activeWindow(), Alert{title, message, {{QStringLiteral("OK")}}},
                                          [](const AlertAnswer&) {});
        return false;
    });
}

}  // namespace ShowInFiles
