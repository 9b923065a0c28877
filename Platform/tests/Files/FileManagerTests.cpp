#include "Platform/Files/FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's file manager on a private bus.
class StubFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

// Takes the URLs the desktop would open.
class OpenedUrls final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

}  // namespace

// Runs inside dbus-run-session, started by the test below.
TEST(FileManagerOnPrivateBus, RevealsThroughTheServiceElseOpensTheFolder) {
    if (qEnvironmentVariableIsEmpty("TOLVA_PRIVATE_BUS")) GTEST_SKIP() << "run by RevealUsesThePrivateBus";
    QTemporaryDir dir;
    const QString odd = dir.filePath("a name; with $(stuff) & spaces.txt");
    OpenedUrls opened;
    QDesktopServices::setUrlHandler("file", &opened, "open");

    // No file manager on the bus yet: the folder opens.
    EXPECT_TRUE(Platform::FileManager::reveal(odd));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first(), QUrl::fromLocalFile(dir.path()));

    StubFileManager stub;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &stub, QDBusConnection::ExportAllSlots));
    EXPECT_TRUE(Platform::FileManager::reveal(odd));
    EXPECT_EQ(stub.shown, QStringList{QUrl::fromLocalFile(odd).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(opened.urls.size(), 1);
    QDesktopServices::unsetUrlHandler("file");
}

TEST(FileManager, RevealUsesThePrivateBus) {
    const QString runner = QStandardPaths::findExecutable("dbus-run-session");
    if (runner.isEmpty()) GTEST_SKIP() << "dbus-run-session is missing";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TOLVA_PRIVATE_BUS", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(runner, {"--", QCoreApplication::applicationFilePath(), "--gtest_filter=FileManagerOnPrivateBus.*"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

#include "FileManagerTests.moc"
