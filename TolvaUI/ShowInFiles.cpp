#include "TolvaUI/ShowInFiles.h"

#include "Platform/Files/FileManager.h"
#include "TolvaUI/Controls/AlertPresenter.h"

#include <QApplication>
#include <QDir>

namespace ShowInFiles {

void reveal(const QString& path) {
    if (Platform::FileManager::reveal(path)) return;
    const QString title = QCoreApplication::translate("ShowInFiles", "Couldn't Show the Item in Files");
    const QString message = QCoreApplication::translate("ShowInFiles", "No file manager answered. The item is at %1.")
                                .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    AlertPresenter::current().present(QApplication::activeWindow(), Alert{title, message, {{QStringLiteral("OK")}}},
                                      [](const AlertAnswer&) {});
}

}  // namespace ShowInFiles
