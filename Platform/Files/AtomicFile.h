#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace Platform {

// Replaces a file whole or not at all: the bytes go to a temporary file beside it,
// reach the disk, and are then renamed over the old file. A crash at any moment
// leaves either the old or the new file.
struct AtomicFile {
    // The rename step, as rename(2): 0 on success, -1 with errno set on failure.
    using Rename = std::function<int(const char* from, const char* to)>;

    // The error is a readable reason with the system's error text, whose number errno holds
    // afterwards. With a mode the temporary
    // file has exactly that mode before it takes the file's place, so the new file is never
    // more readable than asked, not even for a moment.
    static std::expected<void, QString> write(const QString& path, const QByteArray& bytes, const Rename& rename = {},
                                              std::optional<mode_t> mode = {});
};

}  // namespace Platform
