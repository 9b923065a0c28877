/*
 * Reads the session number the kernel reports for this process.
 */
#include "Platform/Desktop/LoginSession.h"

#include <QFile>

namespace Platform {

std::optional<quint32> currentLoginSession() {
    QFile file(QStringLiteral("/proc/self/sessionid"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    // "3\n" gives 3; empty or non-numeric text leaves `ok` false.
    const quint32 session = file.readAll().trimmed().toUInt(&ok);
    if (!ok || session == 4294967295u) return std::nullopt;
    return session;
}

}  // namespace Platform
