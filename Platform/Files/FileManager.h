#pragma once

#include <QFuture>
#include <QString>

namespace Platform {

// Showing files in the desktop's file manager.
namespace FileManager {

// Opens a file manager window with the item selected, through the desktop's
// org.freedesktop.FileManager1 service; where that does not answer soon, opens the item's
// folder with the desktop's opener. Never goes through a shell, so no path can run anything,
// and never waits: the future says, on the main thread, whether either worked. An opener
// still running (one that stays with the window it opened) has not failed.
QFuture<bool> reveal(const QString& path);

}  // namespace FileManager

}  // namespace Platform
