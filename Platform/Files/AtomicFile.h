#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace Platform {

// Replaces a file whole or not at all: the bytes go to a temporary file beside it,
// reach the disk, and then take the old file's place. A crash at any moment
// leaves either the old or the new file. A link at the path stays a link: the file it
// points to is the one replaced.
struct AtomicFile {
    // The step that puts the temporary file in place, as renameat2(2) of two paths with these
    // flags (none, RENAME_NOREPLACE or RENAME_EXCHANGE): 0 on success, -1 with errno set.
    using Rename = std::function<int(const char* from, const char* to, unsigned flags)>;

    // The error is a readable reason with the system's error text, whose number errno holds
    // afterwards. Nothing is written when the file already holds these bytes (with this mode,
    // when one is given). With a mode the temporary file has exactly that mode before it takes
    // the file's place, so the new file is never more readable than asked, not even for a moment.
    static std::expected<void, QString> write(const QString& path, const QByteArray& bytes, const Rename& rename = {},
                                              std::optional<mode_t> mode = {});

    // The same over the file as it was read (`read`, none for no file) and only over that: the
    // two are swapped and the one taken out is checked, so a write made by someone else up to
    // the swap is put back in place, and the error says the file changed (errno EAGAIN).
    static std::expected<void, QString> replace(const QString& path, const QByteArray& bytes,
                                                const std::optional<QByteArray>& read, const Rename& rename = {},
                                                std::optional<mode_t> mode = {});

    // The path with symbolic links resolved, also where the file itself does not exist yet.
    static QString resolvedPath(const QString& path);
};

}  // namespace Platform
