#pragma once

#include <QDBusConnection>
#include <QFuture>
#include <QString>

namespace Platform {

// The computer's one name, as the desktop shows it: systemd-hostnamed's pretty name when it
// has one, else the machine's host name.
QString computerName(const QDBusConnection& bus = QDBusConnection::systemBus());
// The same, asked on a thread of the pool: the bus may keep the caller waiting up to 2 s.
QFuture<QString> computerNameLater(const QDBusConnection& bus = QDBusConnection::systemBus());

}  // namespace Platform
