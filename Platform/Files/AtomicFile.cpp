#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileNameBytes.h"
#include "Platform/Files/WriteAll.h"

#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QString osError(const QString& what, int code) {
    return QStringLiteral("%1: %2 (os error %3)").arg(what, QString::fromLocal8Bit(std::strerror(code))).arg(code);
}

}  // namespace

std::expected<void, QString> AtomicFile::write(const QString& path, const QByteArray& bytes, const Rename& rename,
                                               std::optional<mode_t> mode) {
    const QFileInfo target(path);
    const QByteArray folder = encodedFileName(target.absolutePath());
    const QByteArray finalPath = encodedFileName(target.absoluteFilePath());
    const QByteArray temporary = folder + "/." + encodedFileName(target.fileName()) + "-" +
                                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1() + ".tmp";

    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? 0600 : 0666);
    if (fd < 0)
        return std::unexpected(osError(QStringLiteral("cannot create %1").arg(decodedFileName(temporary)), errno));

    auto fail = [&](const QString& what) {
        const int code = errno;
        ::unlink(temporary.constData());
        errno = code;
        return std::unexpected(osError(what, code));
    };
    if ((mode && ::fchmod(fd, *mode) != 0) || !writeAll(bytes, fd) || ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return fail(QStringLiteral("cannot write %1").arg(path));
    }
    if (::close(fd) != 0) return fail(QStringLiteral("cannot write %1").arg(path));

    const int renamed = rename ? rename(temporary.constData(), finalPath.constData())
                               : ::rename(temporary.constData(), finalPath.constData());
    if (renamed != 0) return fail(QStringLiteral("cannot replace %1").arg(path));

    // Make the rename itself durable; the file is already whole, so a failure here is no error.
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace Platform
