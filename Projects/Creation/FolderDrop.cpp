/*
 * Narrows a drop to its local directories and queues them to the model in a single call, so plain
 * files and remote URLs are left out of a mixed drop.
 */
#include "Projects/Creation/FolderDrop.h"

#include "Projects/ProjectsModel.h"

#include <QFileInfo>
#include <QPointer>

namespace FolderDrop {

bool openFolders(const QList<QUrl>& urls, ProjectsModel& model) {
    QList<QUrl> folders;
    for (const QUrl& url : urls)
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) folders.append(url);
    if (folders.isEmpty()) return false;
    QMetaObject::invokeMethod(
        &model,
        [model = QPointer(&model), folders] {
            if (model) model->openDroppedFolder(folders);
        },
        Qt::QueuedConnection);
    return true;
}

}  // namespace FolderDrop
