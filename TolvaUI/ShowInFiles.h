#pragma once

#include <QFuture>
#include <QString>

// "Show in Files": the item in the desktop's file manager. Where none answers, an alert over
// the active window says so, with the item's path. Nothing waits for the file manager: the
// future says, once the item shows or the alert is up, whether the item shows.
namespace ShowInFiles {

QFuture<bool> reveal(const QString& path);

}  // namespace ShowInFiles
