#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Testing {

// How many inotify watches this process holds, as the kernel lists them.
inline int inotifyWatches() {
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (!QFileInfo(descriptors.filePath(fd)).symLinkTarget().endsWith(QStringLiteral("anon_inode:inotify")))
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("inotify wd:")) ++count;
    }
    return count;
}

}  // namespace Testing
