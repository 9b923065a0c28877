/*
 * Picks the user's temporary folder from the environment and accepts it only once
 * makePrivateFolder() has made or checked it.
 */
#include "Platform/Files/TemporaryDirectory.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

bool makePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info{};
    // mkpath() is also content with a folder that was already there, so type and owner are
    // checked; lstat() shows a link as a link.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    // The mask includes the setuid, setgid and sticky bits, so 01700 is reset as well.
    return (info.st_mode & 07777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}

std::optional<QString> userTemporaryDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString path = QDir::isAbsolutePath(runtime) ? QDir::cleanPath(runtime) + QStringLiteral("/tolva")
                                                       : QDir::homePath() + QStringLiteral("/.cache/tolva/tmp");
    if (!makePrivateFolder(path)) return std::nullopt;
    return path;
}

}  // namespace Platform
