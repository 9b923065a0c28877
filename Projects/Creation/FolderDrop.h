#pragma once

#include <QList>
#include <QUrl>

class ProjectsModel;

// The window's drop of folders (the welcome screen and the sidebar): folders become projects.
namespace FolderDrop {

// Hands the dropped folders, in drop order, to the model once the drop handler has returned;
// false (the drop refused) when nothing dropped is a folder.
bool openFolders(const QList<QUrl>& urls, ProjectsModel& model);

}  // namespace FolderDrop
