/*
 * Moves an item to a trash folder on its own disk where it can, so that a rename is enough.
 * moveToTrash() has trashFolder() choose the place, claims a free name by creating the info file,
 * fills that in and only then renames the item. If a later step fails, the info file is removed
 * again.
 */
#include "Platform/Files/Trash.h"

#include "Platform/Files/FileNameBytes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

// "/a/b" gives "/a"; "/a" and "/" both give "/", where topFolder() stops climbing.
QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

bool isFolder(const QByteArray& path) {
    struct stat info{};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder, made private to this user when missing; empty when it can't be had.
QByteArray madeFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return {};
    // An existing entry is accepted only if it is itself a folder; a link to one is refused.
    return isFolder(path) ? path : QByteArray();
}

// The highest folder above the item on the same disk.
QByteArray topFolder(const QByteArray& item, dev_t device) {
    // For /media/disk/a/b with a disk mounted at /media/disk, this starts at /media/disk/a, climbs
    // to /media/disk and stops there, because /media has another device number.
    QByteArray top = parentOf(item);
    while (top != "/") {
        const QByteArray up = parentOf(top);
        struct stat info{};
        if (::stat(up.constData(), &info) != 0 || info.st_dev != device) break;
        top = up;
    }
    return top;
}

QByteArray trashFolder(const QByteArray& item, dev_t device) {
    struct stat home{};
    const bool onHomeDisk = ::stat(encodedFileName(QDir::homePath()).constData(), &home) == 0 && home.st_dev == device;
    if (!onHomeDisk) {
        const QByteArray top = topFolder(item, device);
        // Empty for the root, so that joining gives "/.Trash" and not "//.Trash".
        const QByteArray base = top == "/" ? QByteArray() : top;
        const QByteArray user = QByteArray::number(::getuid());
        // A shared ".Trash" counts only when it is a real folder with the sticky bit.
        struct stat shared{};
        const QByteArray sharedTrash = base + "/.Trash";
        if (::lstat(sharedTrash.constData(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX))
            if (const QByteArray made = madeFolder(sharedTrash + '/' + user); !made.isEmpty()) return made;
        if (const QByteArray made = madeFolder(base + "/.Trash-" + user); !made.isEmpty()) return made;
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!QDir().mkpath(data)) return {};
    return madeFolder(encodedFileName(data) + "/Trash");
}

}  // namespace

std::expected<void, TrashFailure> moveToTrash(const QString& path) {
    // Cleaning drops a trailing slash, which would otherwise leave the name taken from the last
    // slash empty.
    QByteArray item = encodedFileName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    struct stat info{};
    // lstat() looks at a link itself, so a link is trashed and not its target.
    if (::lstat(item.constData(), &info) != 0) return std::unexpected(TrashFailure{errno});
    const QByteArray trash = trashFolder(item, info.st_dev);
    const QByteArray files = trash.isEmpty() ? QByteArray() : madeFolder(trash + "/files");
    const QByteArray infos = trash.isEmpty() ? QByteArray() : madeFolder(trash + "/info");
    if (files.isEmpty() || infos.isEmpty()) return std::unexpected(TrashFailure{errno, false});

    // A free name in the trash, claimed by making its info file.
    const QByteArray name = item.mid(item.lastIndexOf('/') + 1);
    QByteArray trashed = name;
    int fd = -1;
    // Tries "a.txt", then "a.txt-0001", "a.txt-0002" and so on. O_EXCL lets just one process
    // create a given info file, so two trashing the same name at once get different ones.
    for (int counter = 1; fd < 0; ++counter) {
        struct stat taken{};
        // The files folder is checked too: an entry there may have no info file, and the rename
        // below could replace it.
        if (::lstat((files + '/' + trashed).constData(), &taken) != 0) {
            fd = ::open((infos + '/' + trashed + ".trashinfo").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        0600);
            if (fd < 0 && errno != EEXIST) return std::unexpected(TrashFailure{errno, false});
        }
        if (fd < 0) trashed = name + '-' + QByteArray::number(counter).rightJustified(4, '0');
    }
    const QByteArray infoFile = infos + '/' + trashed + ".trashinfo";
    const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(item, "/") + "\nDeletionDate=" +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() +
                              "\n";
    const bool written = ::write(fd, record.constData(), size_t(record.size())) == record.size();
    ::close(fd);
    if (!written || std::rename(item.constData(), (files + '/' + trashed).constData()) != 0) {
        // A short write sets no errno, so a record that was not fully written is reported as EIO.
        const int code = written ? errno : EIO;
        ::unlink(infoFile.constData());
        return std::unexpected(TrashFailure{code});
    }
    return {};
}

}  // namespace Platform
