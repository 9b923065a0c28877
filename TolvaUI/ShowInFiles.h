#pragma once

#include <QString>

// "Show in Files": the item in the desktop's file manager. Where none answers, an alert over
// the active window says so, with the item's path.
namespace ShowInFiles {

void reveal(const QString& path);

}  // namespace ShowInFiles
