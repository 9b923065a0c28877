#pragma once

#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// What /proc tells about the processes of this machine. Unreadable entries give nothing.
namespace Platform::ProcessInfo {

// The processes whose process group is `group`.
QList<qint32> groupMembers(qint32 group);
// The paths of the files a process holds open.
QStringList openFiles(qint32 pid);
// The folder a process works in now.
std::optional<QString> workingDirectory(qint32 pid);

}  // namespace Platform::ProcessInfo
