// The file operations of this machine's workspace host: straight on the file system, each
// on a thread of its own so that no caller waits for the disk.
#include "Files/LocalWorkspaceHost.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileMarks.h"
#include "Platform/Files/FileNameBytes.h"
#include "Platform/Files/ItemReplacement.h"
#include "Platform/Files/RegularFile.h"
#include "Platform/Files/Trash.h"
#include "Platform/Files/TreeRemoval.h"
#include "TolvaCore/TolvaLog.h"
#include "base/folder_walk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

template <class T>
using Result = WorkspaceHost::Result<T>;

QByteArray encoded(const QString& path) { return Platform::encodedFileName(path); }

// The folder a new item goes into, made with its parents when missing.
bool makeParentFolder(const QString& path) {
    struct stat info{};
    const QString parent = QFileInfo(path).absolutePath();
    return ::stat(encoded(parent).constData(), &info) == 0 ? S_ISDIR(info.st_mode) : QDir().mkpath(parent);
}

// The POSIX error's text; a code outside the system's range reads as EIO's.
FileTransferError systemError(int code) {
    if (code <= 0 || code >= 4096) code = EIO;
    return {QString::fromLocal8Bit(std::strerror(code))};
}

bool existsOrIsLink(const QString& path) {
    struct stat info{};
    return ::lstat(encoded(path).constData(), &info) == 0;
}

FileTransferError alreadyExists(const QString& path) {
    return {QStringLiteral("\u201C%1\u201D already exists.").arg(QFileInfo(path).fileName())};
}

// A regular file's bytes into a new file of the same permissions.
bool copyFile(const QByteArray& source, const QByteArray& destination, mode_t mode) {
    // Without blocking: a FIFO put in the file's place meanwhile is refused, not waited on.
    const base::Fd from = base::open_regular_file(source.constData());
    if (!from.valid()) return false;
    const int to = ::open(destination.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (to < 0) return false;
    const auto closingCopy = qScopeGuard([&] { ::close(to); });
    if (::fchmod(to, mode & 07777) != 0) return false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from.get(), buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, size_t(got - done));
            if (put < 0 && errno != EINTR) return false;
            if (put > 0) done += put;
        }
    }
}

// A link made anew with the same target, whatever that names.
bool copyLink(const QByteArray& source, const QByteArray& destination) {
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(source.constData(), target.data(), target.size());
    if (length < 0) return false;
    target.truncate(length);
    return ::symlink(target.constData(), destination.constData()) == 0;
}

std::optional<FileTransferError> failure(bool succeeded) {
    if (succeeded) return std::nullopt;
    return systemError(errno);
}

// One item as `info` describes it; a folder is made empty.
std::optional<FileTransferError> copyOne(const QByteArray& source, const QByteArray& destination,
                                         const struct stat& info) {
    if (S_ISLNK(info.st_mode)) return failure(copyLink(source, destination));
    if (S_ISREG(info.st_mode)) return failure(copyFile(source, destination, info.st_mode));
    // A FIFO or a device has no end to copy.
    if (!S_ISDIR(info.st_mode))
        return FileTransferError::notFileOrFolder(QFileInfo(Platform::decodedFileName(source)).fileName());
    return failure(::mkdir(destination.constData(), 0777) == 0);
}

// Folders with their contents, by their bytes. A link inside is copied as a link, so that one
// to ".." or to a device copies no more than itself; the first item's link, when `follows`,
// stands for what it names.
std::optional<FileTransferError> copyItem(const QByteArray& source, const QByteArray& destination, bool follows) {
    struct stat info{};
    if ((follows ? ::stat(source.constData(), &info) : ::lstat(source.constData(), &info)) != 0)
        return systemError(errno);
    std::optional<FileTransferError> error = copyOne(source, destination, info);
    if (error || !S_ISDIR(info.st_mode)) return error;
    // Each folder is listed before what it holds is copied, and a copy into its own source is
    // refused before, so no copy is copied again.
    const base::WalkEnd end =
        base::FolderWalk(base::whole_tree_entries)
            .walk(source.constData(), base::whole_tree_depth, base::Links::refused, [&](const base::WalkEntry& entry) {
                if (error) return false;
                struct stat item{};
                if (::lstat(entry.path.c_str(), &item) != 0)
                    error = systemError(errno);
                else
                    error = copyOne(entry.path.c_str(), destination + '/' + entry.relative.c_str(), item);
                return !error && S_ISDIR(item.st_mode);
            });
    if (error) return error;
    if (end.unlisted) return systemError(end.unlisted.value());
    if (end.bounded)
        return FileTransferError{QStringLiteral("\u201C%1\u201D holds too many items to copy.")
                                     .arg(QFileInfo(Platform::decodedFileName(source)).fileName())};
    return std::nullopt;
}

// A folder copied into itself or below itself would hold its own copy, over and over.
std::optional<FileTransferError> copiedIntoItself(const QFileInfo& source, const QString& folder) {
    const QString inside = QFileInfo(folder).canonicalFilePath() + u'/';
    const QString item = source.canonicalFilePath();
    if (item.isEmpty() || !source.isDir() || !inside.startsWith(item.endsWith(u'/') ? item : item + u'/'))
        return std::nullopt;
    return FileTransferError{QStringLiteral("\u201C%1\u201D can't be copied into itself.").arg(source.fileName())};
}

std::optional<FileTransferError> copied(const QString& source, const QString& destination) {
    return copyItem(encoded(source), encoded(destination), true);
}

// The path that writing changes: a link's target, for a link.
QString writeTarget(const QString& path) {
    const QByteArray bytes = encoded(path);
    if (char* real = ::realpath(bytes.constData(), nullptr)) {
        const QString resolved = Platform::decodedFileName(real);
        std::free(real);
        return resolved;
    }
    QByteArray link(PATH_MAX, '\0');
    const ssize_t length = ::readlink(bytes.constData(), link.data(), link.size());
    if (length <= 0) return path;
    const QString target = Platform::decodedFileName(link.left(length));
    return QDir::cleanPath(target.startsWith(u'/') ? target : QFileInfo(path).absolutePath() + u'/' + target);
}

QString stampTime(double seconds) {
    // The shortest decimal that reads back as the same number, with ".0" when it is whole.
    for (int decimals = 0; decimals < 9; ++decimals) {
        const QString text = QString::number(seconds, 'f', decimals);
        if (text.toDouble() == seconds) return decimals == 0 ? text + QStringLiteral(".0") : text;
    }
    return QString::number(seconds, 'f', 9);
}

}  // namespace

QFuture<std::optional<std::vector<DirectoryEntry>>> LocalWorkspaceHost::list(const QString& path) {
    return Platform::onThreadOfItsOwn([path]() -> std::optional<std::vector<DirectoryEntry>> {
        const QByteArray folder = encoded(path);
        DIR* directory = ::opendir(folder.constData());
        if (!directory) return std::nullopt;
        const auto closing = qScopeGuard([&] { ::closedir(directory); });
        std::vector<DirectoryEntry> entries;
        while (const dirent* item = ::readdir(directory)) {
            const QByteArray name(item->d_name);
            if (name == "." || name == "..") continue;
            // A link counts as a folder when it leads to one.
            struct stat info{};
            const bool isDirectory = ::stat((folder + '/' + name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
            entries.push_back({Platform::decodedFileName(name), isDirectory, std::nullopt, std::nullopt});
        }
        return entries;
    });
}

QFuture<std::optional<FileRead>> LocalWorkspaceHost::read(const QString& path, qint64 limit) {
    return Platform::onThreadOfItsOwn([path, limit]() -> std::optional<FileRead> {
        QFile file;
        if (!Platform::openRegularFile(file, path)) return std::nullopt;
        const QByteArray data = file.read(std::max<qint64>(0, limit));
        return FileRead{data, std::max<qint64>(file.size(), data.size())};
    });
}

QFuture<Result<void>> LocalWorkspaceHost::write(const QString& path, const QByteArray& contents) {
    return Platform::onThreadOfItsOwn([path, contents]() -> Result<void> {
        const QString target = writeTarget(path);
        struct stat info{};
        // Replacing keeps the file's mode.
        const std::optional<mode_t> mode = ::stat(encoded(target).constData(), &info) == 0
                                               ? std::optional<mode_t>(info.st_mode & 07777)
                                               : std::nullopt;
        const auto written = Platform::AtomicFile::write(target, contents, {}, mode);
        if (written) return {};
        const int code = errno;
        qCCritical(TolvaLog::files()).noquote() << QStringLiteral("保存文件失败：%1").arg(written.error());
        return std::unexpected(systemError(code));
    });
}

QFuture<std::optional<QString>> LocalWorkspaceHost::stamp(const QString& path) {
    struct stat info{};
    if (::stat(encoded(path).constData(), &info) != 0) return Platform::finished(std::optional<QString>());
    const double modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    return Platform::finished(
        std::optional<QString>(QString::number(qint64(info.st_size)) + u':' + stampTime(modified)));
}

QFuture<std::optional<QHash<QString, QByteArray>>> LocalWorkspaceHost::fileMarks(const QStringList& paths) {
    return Platform::onThreadOfItsOwn([paths] { return std::optional(Platform::FileMarks::of(paths)); });
}

QFuture<std::optional<QByteArray>> LocalWorkspaceHost::tail(const QString& path, qint64 limit) {
    return Platform::onThreadOfItsOwn([path, limit]() -> std::optional<QByteArray> {
        QFile file;
        if (!Platform::openRegularFile(file, path)) return std::nullopt;
        const qint64 length = file.size();
        file.seek(length > limit ? length - limit : 0);
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) return std::nullopt;
        return data;
    });
}

QFuture<Result<QStringList>> LocalWorkspaceHost::upload(const QStringList& localFiles, const QString& directory,
                                                        Progress) {
    return Platform::onThreadOfItsOwn([localFiles, directory]() -> Result<QStringList> {
        if (!QFileInfo(directory).isDir())
            return std::unexpected(FileTransferError{QStringLiteral("The folder is no longer there.")});
        std::vector<QFileInfo> sources;
        for (const QString& file : localFiles)
            sources.emplace_back(QFileInfo(file).canonicalFilePath().isEmpty() ? file
                                                                               : QFileInfo(file).canonicalFilePath());
        for (const QFileInfo& source : sources)
            if (const auto error = copiedIntoItself(source, directory)) return std::unexpected(*error);
        QStringList created;
        for (const QFileInfo& source : sources) {
            const QString name = CopyName::make(source.fileName(), source.isDir(), [&](const QString& candidate) {
                return QFileInfo::exists(directory + u'/' + candidate);
            });
            const QString destination = directory + u'/' + name;
            if (const auto error = copied(source.filePath(), destination)) return std::unexpected(*error);
            created.append(destination);
        }
        return created;
    });
}

QFuture<Result<QString>> LocalWorkspaceHost::download(const QString& path, const QString& destination, Progress) {
    return Platform::onThreadOfItsOwn([path, destination]() -> Result<QString> {
        if (const auto error = copiedIntoItself(QFileInfo(path), QFileInfo(destination).absolutePath()))
            return std::unexpected(*error);
        // The copy is made in a fresh folder of ours beside the destination; what was there
        // stays until the copy is whole and takes its place.
        QByteArray work = encoded(QFileInfo(destination).absolutePath() + QStringLiteral("/.tolva-download-XXXXXX"));
        if (!::mkdtemp(work.data())) return std::unexpected(systemError(errno));
        const QString folder = Platform::decodedFileName(work);
        const auto cleanUp = qScopeGuard([&] { Platform::removeTree(work); });
        const QString copy = folder + QStringLiteral("/copy");
        if (const auto error = copied(path, copy)) return std::unexpected(*error);
        const auto replaced = Platform::replaceItem(copy, destination, folder + QStringLiteral("/replaced"));
        if (!replaced) return std::unexpected(systemError(replaced.error()));
        return destination;
    });
}

Result<void> LocalWorkspaceHost::moveToTrash(const QString& path) {
    const auto trashed = Platform::moveToTrash(path);
    if (trashed) return {};
    if (!trashed.error().hasTrash)
        return std::unexpected(FileTransferError{QObject::tr("The item couldn't be moved to the Trash.")});
    return std::unexpected(systemError(trashed.error().code));
}

QFuture<Result<bool>> LocalWorkspaceHost::remove(const QString& path) {
    return Platform::onThreadOfItsOwn([path]() -> Result<bool> {
        // Nothing is ever deleted for good here.
        const Result<void> moved = moveToTrash(path);
        if (!moved) return std::unexpected(moved.error());
        return true;
    });
}

QFuture<Result<void>> LocalWorkspaceHost::create(const QString& path, bool directory) {
    return Platform::onThreadOfItsOwn([path, directory]() -> Result<void> {
        if (existsOrIsLink(path)) return std::unexpected(alreadyExists(path));
        if (!makeParentFolder(path)) return std::unexpected(systemError(errno));
        if (directory) {
            if (::mkdir(encoded(path).constData(), 0777) != 0) return std::unexpected(systemError(errno));
            return {};
        }
        const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return std::unexpected(systemError(errno));
        ::close(fd);
        return {};
    });
}

QFuture<Result<void>> LocalWorkspaceHost::move(const QString& path, const QString& newPath) {
    return Platform::onThreadOfItsOwn([path, newPath]() -> Result<void> {
        const bool changesCaseOnly = path != newPath && path.compare(newPath, Qt::CaseInsensitive) == 0;
        if (existsOrIsLink(newPath)) {
            // Renaming a case-insensitive volume's item to its own name in other letters is
            // fine; replacing another item that only differs in case is not.
            struct stat source{}, destination{};
            const bool same = ::lstat(encoded(path).constData(), &source) == 0 &&
                              ::lstat(encoded(newPath).constData(), &destination) == 0 &&
                              source.st_dev == destination.st_dev && source.st_ino == destination.st_ino;
            if (!changesCaseOnly || !same) return std::unexpected(alreadyExists(newPath));
        }
        if (!makeParentFolder(newPath)) return std::unexpected(systemError(errno));
        if (::rename(encoded(path).constData(), encoded(newPath).constData()) != 0)
            return std::unexpected(systemError(errno));
        return {};
    });
}
