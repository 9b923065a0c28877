#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <optional>

#include <sys/types.h>

// The tolvad serving the directory, found by its command line: a detached daemon is no
// child of ours, and its socket names the process that bound it, not the one serving it.
inline std::optional<pid_t> daemonServing(QString directory) {
    if (!directory.endsWith(u'/')) directory += u'/';
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber) continue;
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> arguments = file.readAll().split('\0');
        if (arguments.size() < 4 || !arguments[0].endsWith("/tolvad") || arguments[1] != "server") continue;
        const qsizetype dir = arguments.indexOf("--dir");
        if (dir < 0 || dir + 1 >= arguments.size()) continue;
        QString served = QString::fromUtf8(arguments[dir + 1]);
        if (!served.endsWith(u'/')) served += u'/';
        if (served == directory) return pid;
    }
    return std::nullopt;
}
