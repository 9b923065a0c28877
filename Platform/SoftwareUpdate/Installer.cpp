/*
 * Swaps a freshly unpacked tree with the installed one. installPackage() fills a staging folder
 * beside the root, checks it for the program, exchanges the two folders and deletes whatever the
 * staging name then refers to.
 */
#include "Platform/SoftwareUpdate/Installer.h"

#include "Platform/Files/TreeRemoval.h"
#include "Platform/SoftwareUpdate/Archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Platform::SoftwareUpdate {

namespace {

// Reads errno, so it has to run before another call can overwrite it.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

bool canReplace(const QString& installRoot) {
    const QFileInfo root(installRoot);
    // The parent counts too: the staging folder is created there and the swap changes its entries.
    return root.isDir() && ::access(QFile::encodeName(root.absoluteFilePath()).constData(), W_OK) == 0 &&
           ::access(QFile::encodeName(root.absolutePath()).constData(), W_OK) == 0;
}

std::expected<void, QString> installPackage(const QString& package, const QString& installRoot,
                                            const QString& program) {
    // Cleaning drops a trailing slash, which would leave fileName() empty.
    const QFileInfo root(QDir::cleanPath(QFileInfo(installRoot).absoluteFilePath()));
    // A sibling folder shares the parent's file system, as a rename normally requires. mkdtemp()
    // replaces the X's in place, so `staging` afterwards holds the real name.
    QByteArray staging = QFile::encodeName(root.absolutePath() + QStringLiteral("/.") + root.fileName() +
                                           QStringLiteral(".update-XXXXXX"));
    if (!::mkdtemp(staging.data()))
        return std::unexpected(QStringLiteral("can't make a folder beside %1: %2").arg(root.filePath(), systemError()));
    const QString stagingPath = QFile::decodeName(staging);
    const auto discard = [&] { removeTree(staging); };
    ::chmod(staging.constData(), 0755);

    if (const auto unpacked = unpackArchive(package, stagingPath); !unpacked) {
        discard();
        return unpacked;
    }
    const QFileInfo newProgram(QDir(stagingPath).filePath(program));
    if (!newProgram.isFile() || !newProgram.isExecutable()) {
        discard();
        return std::unexpected(QStringLiteral("the package holds no %1").arg(program));
    }
    // One step, so the install root is never missing or half replaced.
    if (::renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, QFile::encodeName(root.filePath()).constData(),
                    RENAME_EXCHANGE) != 0) {
        // Taken before discard(), whose own calls may change errno.
        const QString reason = systemError();
        discard();
        return std::unexpected(QStringLiteral("can't swap in the new version: %1").arg(reason));
    }
    // The staging folder now holds the old tree; running programs keep their open files.
    discard();
    return {};
}

}  // namespace Platform::SoftwareUpdate
