#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Platform {

// The last bytes of a regular file. Anything else (a FIFO, a device, a folder) counts as
// unreadable, and opening never blocks, so a hostile path cannot hold up the caller.
struct FileTail {
    QByteArray bytes;  // at most the limit, from the end
    qint64 fileSize = 0;

    static std::optional<FileTail> read(const QString& path, qint64 limit);
};

}  // namespace Platform
