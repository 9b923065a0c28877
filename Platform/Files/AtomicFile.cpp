#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileNameBytes.h"
#include "Platform/Files/RegularFile.h"
#include "Platform/Files/WriteAll.h"
#include "base/fd.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QString osError(const QString& what, int code) {
    return QStringLiteral("%1: %2 (os error %3)").arg(what, QString::fromLocal8Bit(std::strerror(code))).arg(code);
}

// The new bytes on the disk under a name of their own beside the file; gives that name.
std::expected<QByteArray, QString> temporaryCopy(const QString& path, const QByteArray& bytes,
                                                 std::optional<mode_t> mode) {
    const QFileInfo target(path);
    const QByteArray temporary = encodedFileName(target.absolutePath()) + "/." + encodedFileName(target.fileName()) +
                                 "-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1() + ".tmp";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? 0600 : 0666);
    if (fd < 0)
        return std::unexpected(osError(QStringLiteral("cannot create %1").arg(decodedFileName(temporary)), errno));
    const bool written = (!mode || ::fchmod(fd, *mode) == 0) && writeAll(bytes, fd) && ::fsync(fd) == 0;
    const int code = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.constData());
        return std::unexpected(osError(QStringLiteral("cannot write %1").arg(path), written ? errno : code));
    }
    return temporary;
}

int placing(const AtomicFile::Rename& rename, const QByteArray& from, const QByteArray& to, unsigned flags) {
    return rename ? rename(from.constData(), to.constData(), flags)
                  : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags);
}

std::unexpected<QString> failed(const QByteArray& temporary, const QString& what) {
    const int code = errno;
    ::unlink(temporary.constData());
    errno = code;
    return std::unexpected(osError(what, code));
}

// Makes the rename itself durable; the file is already whole, so a failure here is no error.
void syncFolder(const QString& path) {
    const QByteArray folder = encodedFileName(QFileInfo(path).absolutePath());
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Whether a regular file, not a link, stands at the path holding exactly these bytes.
bool holds(const QByteArray& path, const QByteArray& bytes) {
    const auto found = readRegularFile(decodedFileName(path), {std::size_t(bytes.size()), base::Links::refused});
    return found && *found == bytes;
}

// A file held open by where it stands, so that while it is held its inode number goes to no
// file made meanwhile: a number compared after a file went could be a new file's.
class PinnedFile {
public:
    explicit PinnedFile(const QByteArray& path) : fd_(::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC)) {
        struct stat info{};
        if (fd_.valid() && ::fstat(fd_.get(), &info) == 0)
            inode_ = info.st_ino;
        else
            fd_.reset();
    }
    bool valid() const { return fd_.valid(); }
    bool same(const PinnedFile& other) const { return valid() && other.valid() && inode_ == other.inode_; }

private:
    base::Fd fd_;
    ino_t inode_ = 0;
};

bool hasMode(const QByteArray& path, std::optional<mode_t> mode) {
    struct stat info{};
    return !mode || (::stat(path.constData(), &info) == 0 && (info.st_mode & 07777) == *mode);
}

// A FIFO, a device or a socket where the file goes, also at the end of a link: it is not the
// file to replace, and replacing it would lose it (a link to /dev/zero would take /dev/zero).
std::optional<std::unexpected<QString>> inTheWay(const QByteArray& path, const QString& named) {
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return std::nullopt;
    errno = EEXIST;
    return std::unexpected(
        osError(QStringLiteral("%1 is not a regular file, so it is left as it is").arg(named), EEXIST));
}

std::unexpected<QString> changed(const QString& path) {
    errno = EAGAIN;
    return std::unexpected(QStringLiteral("%1 changed while Tolva was updating it.").arg(path));
}

}  // namespace

QString AtomicFile::resolvedPath(const QString& path) {
    // By the name's bytes, so that a name that is not UTF-8 resolves to itself.
    QByteArray current = encodedFileName(QFileInfo(path).absoluteFilePath());
    // A dangling link still names where the file is to be written.
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.constData(), target, sizeof target);
        if (length <= 0) break;
        const QByteArray link(target, length);
        current = link.startsWith('/') ? link : current.left(current.lastIndexOf('/') + 1) + link;
    }
    const auto real = [](const QByteArray& name) {
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.constData(), nullptr), &std::free);
        return resolved ? std::optional(QByteArray(resolved.get())) : std::nullopt;
    };
    if (const auto whole = real(current)) return decodedFileName(*whole);
    const qsizetype slash = current.lastIndexOf('/');
    if (const auto folder = real(slash > 0 ? current.left(slash) : QByteArray("/")))
        return decodedFileName(*folder + (folder->endsWith('/') ? "" : "/") + current.mid(slash + 1));
    return QDir::cleanPath(decodedFileName(current));
}

std::expected<void, QString> AtomicFile::write(const QString& path, const QByteArray& bytes, const Rename& rename,
                                               std::optional<mode_t> mode) {
    const QString resolved = resolvedPath(path);
    const QByteArray finalPath = encodedFileName(resolved);
    if (holds(finalPath, bytes) && hasMode(finalPath, mode)) return {};
    if (auto refusal = inTheWay(finalPath, path)) return *refusal;
    const auto temporary = temporaryCopy(resolved, bytes, mode);
    if (!temporary) return std::unexpected(temporary.error());
    if (placing(rename, *temporary, finalPath, 0) != 0)
        return failed(*temporary, QStringLiteral("cannot replace %1").arg(path));
    syncFolder(resolved);
    return {};
}

std::expected<void, QString> AtomicFile::replace(const QString& path, const QByteArray& bytes,
                                                 const std::optional<QByteArray>& read, const Rename& rename,
                                                 std::optional<mode_t> mode) {
    if (read && *read == bytes) return {};
    const QString resolved = resolvedPath(path);
    const QByteArray finalPath = encodedFileName(resolved);
    if (auto refusal = inTheWay(finalPath, path)) return *refusal;
    const auto temporary = temporaryCopy(resolved, bytes, mode);
    if (!temporary) return std::unexpected(temporary.error());
    const QByteArray& aside = *temporary;

    if (!read) {
        if (placing(rename, aside, finalPath, RENAME_NOREPLACE) == 0) {
            syncFolder(resolved);
            return {};
        }
        if (errno != EEXIST) return failed(*temporary, QStringLiteral("cannot replace %1").arg(path));
        ::unlink(aside.constData());
        return changed(resolved);
    }
    PinnedFile placedBefore(aside);
    if (placing(rename, aside, finalPath, RENAME_EXCHANGE) != 0) {
        if (errno != ENOENT) return failed(*temporary, QStringLiteral("cannot replace %1").arg(path));
        ::unlink(aside.constData());
        return changed(resolved);
    }
    // What stood at the path now stands aside: the file read is let go, any other put back.
    PinnedFile waiting(aside);
    if (waiting.valid() && holds(aside, *read)) {
        ::unlink(aside.constData());
        syncFolder(resolved);
        return {};
    }
    // Theirs goes back. What each swap takes from the path came there after the swap before
    // put its file there, so it is the newer: swap until the one taken is the one the swap
    // before put there (ours, the first time), which nothing has outdated since, and let it go.
    for (int swaps = 0; swaps < 16; ++swaps) {
        if (placing(rename, aside, finalPath, RENAME_EXCHANGE) != 0) {
            // The path went away meanwhile: theirs goes back to it.
            if (errno == ENOENT) placing(rename, aside, finalPath, RENAME_NOREPLACE);
            break;
        }
        PinnedFile taken(aside);
        if (!taken.valid()) break;
        if (taken.same(placedBefore)) {
            ::unlink(aside.constData());
            break;
        }
        placedBefore = std::exchange(waiting, std::move(taken));
    }
    return changed(resolved);
}

}  // namespace Platform
