// The tests' own bus reaches nothing of the machine's: a service the machine's folders name
// cannot be started through it.
#include "PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

TEST(PrivateBus, CannotStartAServiceOfTheMachinesServiceFolders) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString name = QStringLiteral("org.tolva.Tests.Installed");
    const QString started = data.filePath(QStringLiteral("started"));
    ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("dbus-1/services"))));
    QFile service(data.filePath(QStringLiteral("dbus-1/services/%1.service").arg(name)));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    // Running this service would create the marker file, so a start shows even though touch never
    // takes the bus name.
    service.write("[D-BUS Service]\nName=" + name.toUtf8() + "\nExec=/usr/bin/touch " + QFile::encodeName(started) +
                  "\n");
    service.close();

    // The machine's service folders, where the session's configuration finds them.
    std::optional<PrivateBus> bus;
    {
        const char* const folders[] = {"XDG_DATA_DIRS", "XDG_DATA_HOME"};
        std::vector<std::optional<QByteArray>> saved;
        for (const char* folder : folders) {
            // An unset variable is kept as nullopt, apart from an empty one, so that the loop
            // below unsets it again.
            saved.push_back(qEnvironmentVariableIsSet(folder) ? std::optional(qgetenv(folder)) : std::nullopt);
            qputenv(folder, QFile::encodeName(data.path()));
        }
        // The daemon inherits the environment of this moment. The constructor returns once the
        // daemon has printed its address, or on failure, so the variables can be put back straight
        // after.
        bus.emplace();
        for (std::size_t at = 0; at < saved.size(); ++at)
            saved[at] ? qputenv(folders[at], *saved[at]) : qunsetenv(folders[at]);
    }
    ASSERT_TRUE(bus->isRunning());

    QDBusConnectionInterface* driver = bus->connect(QStringLiteral("starter")).interface();
    ASSERT_NE(driver, nullptr);
    const QDBusReply<QStringList> activatable = driver->activatableServiceNames();
    ASSERT_TRUE(activatable.isValid());
    EXPECT_FALSE(activatable.value().contains(name));
    const QDBusReply<void> start = driver->startService(name);
    // ServiceUnknown is the bus's answer for a name that has no owner and no service file; a
    // failed launch would give another error.
    EXPECT_EQ(start.error().type(), QDBusError::ServiceUnknown);
    EXPECT_FALSE(QFile::exists(started));
}
