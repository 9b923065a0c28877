/*
 * Chooses a socket path that carries the process id, and deletes sockets whose process has ended.
 * choose() prefers the given folder and turns to the private one under /tmp only for a path that
 * is too long, so a short path never touches /tmp. removeStale() reads the process id back from
 * the file name, so both depend on the form that socketName() gives.
 */
#include "Agents/HookSocketPath.h"

#include "Platform/Process/ProcessExitWatch.h"

#include <QDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace HookSocketPath {
namespace {

QString socketName(qint64 pid) { return QStringLiteral("tolva-%1.sock").arg(pid); }

// A private folder in the shared /tmp: made 0700 if missing, refused unless it is a real
// folder of this user.
std::expected<QString, AgentHookServer::ServerError> privateTemporaryFolder() {
    const QString folder = QStringLiteral("/tmp/tolva-%1").arg(::getuid());
    const QByteArray path = folder.toUtf8();
    // An existing folder is no error here, but it could be anyone's, so the checks below run for a
    // new and an old one alike.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(AgentHookServer::ServerError{AgentHookServer::ServerError::Kind::socket, errno});
    struct stat info{};
    // lstat looks at a symbolic link itself instead of following it, so a link fails the folder
    // test below.
    if (::lstat(path.constData(), &info) != 0)
        return std::unexpected(AgentHookServer::ServerError{AgentHookServer::ServerError::Kind::socket, errno});
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return std::unexpected(AgentHookServer::ServerError{AgentHookServer::ServerError::Kind::socket, EACCES});
    return folder;
}

}  // namespace

std::expected<QString, AgentHookServer::ServerError> choose(const QString& directory, qint64 pid) {
    const QString path = QDir(directory).filePath(socketName(pid));
    // Socket addresses limit bytes, so the UTF-8 size counts: an accented letter takes two or
    // more.
    if (path.toUtf8().size() <= AgentHookServer::maxPathBytes) return path;
    const auto folder = privateTemporaryFolder();
    if (!folder) return std::unexpected(folder.error());
    return *folder + u'/' + socketName(pid);
}

void removeStale(const QString& directory, qint64 ownPid) {
    QDir folder(directory);
    // Qt lists sockets among the system files, so without QDir::System they would not be found.
    const QStringList names =
        folder.entryList({QStringLiteral("tolva-*.sock")}, QDir::System | QDir::Files | QDir::Hidden);
    const QLatin1StringView prefix("tolva-"), suffix(".sock");
    for (const QString& name : names) {
        // The name filter guarantees both prefix and suffix; "tolva-.sock" leaves an empty number,
        // which fails to convert and is skipped.
        const QStringView number = QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
        bool isNumber = false;
        const qint32 pid = number.toInt(&isNumber);
        // Never a probe below 1: kill(0) and kill(-n) would ask about whole process groups.
        if (!isNumber || pid < 1 || pid == ownPid || !Platform::ProcessExitWatch::isGone(pid)) continue;
        folder.remove(name);
    }
}

}  // namespace HookSocketPath
