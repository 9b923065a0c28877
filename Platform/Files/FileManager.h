#pragma once

#include <QString>

namespace Platform {

// Showing files in the desktop's file manager.
namespace FileManager {

// Opens a file manager window with the item selected, through the desktop's
// org.freedesktop.FileManager1 service; without one, opens the item's folder. Never
// goes through a shell, so no path can run anything. Answers whether either worked.
bool reveal(const QString& path);

}  // namespace FileManager

}  // namespace Platform
