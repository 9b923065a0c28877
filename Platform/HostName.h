#pragma once

#include <QDBusConnection>
#include <QString>

namespace Platform {

// The computer's one name, as the desktop shows it: systemd-hostnamed's pretty name when it
// has one, else the machine's host name.
QString computerName(const QDBusConnection& bus = QDBusConnection::systemBus());

}  // namespace Platform
