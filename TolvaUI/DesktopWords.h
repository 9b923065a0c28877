#pragma once

#include <QString>

// What this desktop calls the things the application names in several views.
namespace DesktopWords {

// This machine, as a heading and a choice among machines.
QString thisComputer();
// The menu item and button that show a file or folder in the file manager.
QString showInFiles();

}  // namespace DesktopWords
