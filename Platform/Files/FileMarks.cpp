/*
 * Builds a text mark for each path from its lstat fields, so that marks taken at different times
 * can be compared to see whether the entry changed.
 */
#include "Platform/Files/FileMarks.h"

#include "Platform/Files/FileNameBytes.h"

#include <sys/stat.h>
#include <time.h>

namespace Platform::FileMarks {
namespace {

std::chrono::nanoseconds since(const timespec& time) {
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

}  // namespace

QHash<QString, QByteArray> of(const QStringList& paths, std::chrono::nanoseconds settled) {
    QHash<QString, QByteArray> marks;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::chrono::nanoseconds settledBefore = since(now) - settled;
    for (const QString& path : paths) {
        struct stat info{};
        if (::lstat(encodedFileName(path).constData(), &info) != 0) continue;
        // With settled at 2 s and now at 100 s, a time of 98.5 is left out and 97.9 is marked;
        // times in the future are left out too. The change time counts as well, since a program
        // can set the modification time back.
        if (since(info.st_mtim) >= settledBefore || since(info.st_ctim) >= settledBefore) continue;
        QByteArray mark;
        // The separator keeps neighbouring numbers apart: 1 and 23 would otherwise read like 12
        // and 3.
        for (const qint64 field : {qint64(info.st_size), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec),
                                   qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec), qint64(info.st_ino),
                                   qint64(info.st_dev), qint64(info.st_mode)})
            mark += QByteArray::number(field) + ':';
        marks.insert(path, mark);
    }
    return marks;
}

}  // namespace Platform::FileMarks
