/*
 * Learns which Codex conversations a running process has open from the names of its open files.
 * openSessionIDs() collects the paths and sessionID() recognises the ones that are rollout files.
 */
#include "Agents/CodexSessions.h"

#include "Platform/Process/ProcessInfo.h"

#include <QUuid>

namespace CodexSessions {

QString sessionID(const QString& path) {
    constexpr qsizetype idLength = 36;
    const QString name = path.section(u'/', -1);
    if (!path.contains(QStringLiteral("/sessions/")) || !name.startsWith(QStringLiteral("rollout-")) ||
        !name.endsWith(QStringLiteral(".jsonl")))
        return {};
    const QString stem = name.chopped(6);
    // "rollout-" has 8 characters and the id 36, so a stem of 44 would have nothing between them
    // and is refused. The last 36 characters must then parse as a UUID that isn't nil.
    if (stem.size() <= 44) return {};
    const QString id = stem.right(idLength);
    return QUuid::fromString(id).isNull() ? QString() : id;
}

QStringList openSessionIDs(qint32 leader) {
    QList<qint32> processes = Platform::ProcessInfo::groupMembers(leader);
    if (processes.isEmpty()) processes << leader;
    QStringList ids;
    for (const qint32 pid : processes)
        for (const QString& path : Platform::ProcessInfo::openFiles(pid))
            if (const QString id = sessionID(path); !id.isEmpty() && !ids.contains(id)) ids << id;
    return ids;
}

}  // namespace CodexSessions
