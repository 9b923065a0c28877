/*
 * Chooses the folder's path, creates it and returns it only once type, owner and mode have been
 * checked.
 */
#include "Platform/TemporaryDirectory.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

std::optional<QString> userTemporaryDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString path = QDir::isAbsolutePath(runtime) ? QDir::cleanPath(runtime) + QStringLiteral("/tolva")
                                                       : QDir::homePath() + QStringLiteral("/.cache/tolva/tmp");
    if (!QDir().mkpath(path)) return std::nullopt;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat() looks at the entry itself, so a link fails S_ISDIR even when it points to a folder.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return std::nullopt;
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) return std::nullopt;
    return path;
}

}  // namespace Platform
