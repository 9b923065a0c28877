/*
 * Finds the name to show for this computer, asking the hostname service first and falling back to
 * the system's host name when the bus, the call or the answer gives nothing usable.
 */
#include "Platform/Desktop/HostName.h"

#include "Platform/Async/Background.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QSysInfo>

namespace Platform {

QString computerName(const QDBusConnection& bus) {
    if (bus.isConnected()) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
        // hostnamed starts on demand; a machine without it answers at once with an error.
        const QDBusReply<QDBusVariant> reply = QDBusConnection(bus).call(get, QDBus::Block, 2000);
        if (reply.isValid()) {
            // A pretty name of only spaces counts as unset.
            const QString pretty = reply.value().variant().toString().trimmed();
            if (!pretty.isEmpty()) return pretty;
        }
    }
    return QSysInfo::machineHostName();
}

QFuture<QString> computerNameLater(const QDBusConnection& bus) {
    // The connection is captured by value, as the caller's reference may be gone when the task
    // runs.
    return inBackground([bus] { return computerName(bus); });
}

}  // namespace Platform
