/*
 * Reads process facts from /proc afresh on each call and keeps nothing between calls, so an answer
 * can be out of date once it is returned. A process that ends halfway through makes its entry
 * unreadable, and that entry is left out.
 */
#include "Platform/Process/ProcessInfo.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace Platform::ProcessInfo {
namespace {

// The process group field of /proc/<pid>/stat: the third after the parenthesised name,
// which may itself hold spaces and parentheses.
std::optional<qint32> processGroup(const QString& pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = stat.read(4096);
    // The last closing parenthesis ends the name: "42 (a) b) S 1 40" leaves "S 1 40", whose third
    // field, 40, is the group.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    bool ok = false;
    const qint32 group = fields.size() > 2 ? fields[2].toInt(&ok) : 0;
    return ok ? std::optional(group) : std::nullopt;
}

std::optional<QString> linkTarget(const QString& link) {
    char target[PATH_MAX];
    // readlink() writes no terminating zero, so the length bounds the string.
    const ssize_t length = ::readlink(link.toUtf8().constData(), target, sizeof target);
    return length > 0 ? std::optional(QString::fromUtf8(target, length)) : std::nullopt;
}

}  // namespace

QList<qint32> groupMembers(qint32 group) {
    QList<qint32> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPID = false;
        const qint32 pid = entry.toInt(&isPID);
        if (isPID && processGroup(entry) == group) members << pid;
    }
    return members;
}

QStringList openFiles(qint32 pid) {
    QStringList paths;
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    // Without QDir::System, links that lead to no file, such as those of sockets and pipes, would
    // be left out.
    for (const QString& descriptor : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (auto target = linkTarget(folder + u'/' + descriptor)) paths << *std::move(target);
    return paths;
}

std::optional<QString> workingDirectory(qint32 pid) { return linkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)); }

}  // namespace Platform::ProcessInfo
