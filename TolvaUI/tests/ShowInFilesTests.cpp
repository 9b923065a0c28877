#include "TolvaUI/ShowInFiles.h"

#include "TolvaUI/tests/ScriptedAlerts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// With no file manager on the session bus and no opener on the path, the user hears so.
TEST(ShowInFiles, WhereNoFileManagerAnswersAnAlertSaysSoWithThePath) {
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("PATH", emptyPath.path().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + emptyPath.filePath("no-bus").toUtf8());
    ScriptedAlerts alerts;
    alerts.otherwise = AlertAnswer{0};
    ShowInFiles::reveal(emptyPath.filePath("notes.md"));
    qputenv("PATH", path);
    if (bus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Couldn't Show the Item in Files");
    EXPECT_EQ(alerts.shown[0].message, "No file manager answered. The item is at " + emptyPath.filePath("notes.md") + ".");
    EXPECT_EQ(buttonTitles(alerts.shown[0]), QStringList{"OK"});
}
