/*
 * Drives a reveal into its failure path by pointing the program search path and the session bus at
 * places where nothing is found, then checks the alert that results. The second half lays the
 * message out at narrow widths to show that the path in it is never split across lines.
 */
#include "TolvaUI/ShowInFiles.h"

#include "TestSupport/Patience.h"
#include "TolvaUI/tests/ScriptedAlerts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTextLayout>

#include <algorithm>

#include <gtest/gtest.h>

// With no file manager on the session bus and no opener on the path, the user hears so.
TEST(ShowInFiles, WhereNoFileManagerAnswersAnAlertSaysSoWithThePath) {
    // One empty folder serves twice: as a search path without programs, and as the place of a bus
    // socket that does not exist.
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("PATH", emptyPath.path().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + emptyPath.filePath("no-bus").toUtf8());
    ScriptedAlerts alerts;
    alerts.otherwise = AlertAnswer{0};
    EXPECT_FALSE(Testing::resultOf(ShowInFiles::reveal(emptyPath.filePath("notes.md"))));
    // The environment is put back before the first ASSERT, which would leave the function and let
    // later tests run with the broken values.
    qputenv("PATH", path);
    // qgetenv gives an empty array for an unset variable, so an empty one is removed rather than
    // set to nothing.
    if (bus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Couldn't Show the Item in Files");
    const QString message = alerts.shown[0].message;
    // U+2060, the word joiner, is invisible and forbids a line break beside it. It is taken out so
    // that the text compares with the plain path.
    EXPECT_EQ(QString(message).remove(QChar(0x2060)),
              "No file manager answered. The item is at " + emptyPath.filePath("notes.md") + ".");
    EXPECT_EQ(buttonTitles(alerts.shown[0]), QStringList{"OK"});
    // Wrapped at widths that end a line within the path, the message keeps the path on one line.
    const QString lead = QStringLiteral("No file manager answered. The item is at ");
    const QFont font = QApplication::font();
    for (const QString& within : {QStringLiteral("/"), QStringLiteral("/t"), emptyPath.path().left(8)}) {
        SCOPED_TRACE(within.toStdString());
        QTextLayout layout(message, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        // Just enough room for the lead and the first one, two or eight characters of the path, so
        // a path that could break would do so here. The extra 1 absorbs rounding.
        const qreal width = QFontMetricsF(font).horizontalAdvance(lead + within) + 1;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where the line breaks, so it must be set before the next line is
            // created.
            line.setLineWidth(width);
            lines << message.mid(line.textStart(), line.textLength()).remove(QChar(0x2060));
        }
        layout.endLayout();
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const QString& line) {
            return line.contains(emptyPath.filePath("notes.md"));
        })) << lines.join(u'|').toStdString();
    }
}
