/*
 * Tests the system secret store against a real gnome-keyring, and against a session bus that has
 * no such service. The store uses the session bus of its process, so the SecretStore tests prepare
 * a temporary home and a private bus, then start this same binary again with an environment
 * pointing at them. That child runs the SecretStoreOnTheBus tests, where an environment variable
 * picks the one that works and the other skips itself. The parent then judges the child's exit
 * code, its output and the files left in the home. The in-memory store needs none of this and is
 * tested directly.
 */
#include "Platform/SecretStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using Platform::SecretStore;

namespace {

// Tells the child which case to run. It is unset in an ordinary run, so both bus tests skip there
// and leave the user's own keyring alone.
const QString caseVariable = QStringLiteral("TOLVA_SECRET_STORE_CASE");

// The files under `root`, relative to it.
QStringList filesUnder(const QString& root) {
    QStringList files;
    // Hidden entries are needed because the child's data, config and cache folders lie under names
    // that start with a dot.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    return files;
}

// A session bus of the test's own that starts no service by itself, so the only Secret
// Service on it is the one the test starts.
class QuietBus {
public:
    // On any failure the address stays empty, so callers must check address() before they use the
    // bus.
    explicit QuietBus(const QString& directory) {
        const QString config = directory + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return;
        // The configuration names no service folders, so the bus has nothing to start on demand.
        // Its socket is made inside the given directory.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=" +
                   directory.toUtf8() +
                   "</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        // Closing flushes the text to disk before the daemon reads it.
        file.close();
        // --nofork keeps the daemon as the direct child of this QProcess, so the destructor's
        // terminate() reaches it. --print-address=1 writes the address to standard output, where
        // readLine() picks it up.
        daemon_.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(10000) || !daemon_.waitForReadyRead(10000)) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~QuietBus() {
        daemon_.terminate();
        daemon_.waitForFinished(10000);
    }
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// The child's own home and the environment that points it at the bus.
QProcessEnvironment childEnvironment(const QString& home, const QString& bus, const QString& which) {
    // Starts from the real environment so that things like PATH survive, then redirects the home,
    // the XDG folders and the bus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_CACHE_HOME", home + "/.cache");
    environment.insert("XDG_RUNTIME_DIR", home + "/run");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    // Without these the child does not take on the desktop session that the tests were started
    // from.
    environment.remove("XDG_CURRENT_DESKTOP");
    environment.remove("DESKTOP_SESSION");
    environment.remove("KDE_FULL_SESSION");
    environment.insert(caseVariable, which);
    return environment;
}

QString runChild(const QProcessEnvironment& environment, int* exitCode) {
    QProcess child;
    child.setProcessEnvironment(environment);
    // One stream holds gtest's report and the error output, so a failing parent test can print
    // both.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SecretStoreOnTheBus.*"});
    if (!child.waitForFinished(120000)) child.kill();
    *exitCode = child.exitCode();
    return QString::fromUtf8(child.readAll());
}

bool waitForService(const QString& bus, const QString& service) {
    // A named connection of its own, because the test process's usual session bus is a different
    // one.
    QDBusConnection connection = QDBusConnection::connectToBus(bus, QStringLiteral("secret-store-probe"));
    const QDeadlineTimer deadline(20000);
    bool registered = false;
    // Asks every 20 ms for up to 20 seconds. The answer is taken before the deadline is looked at,
    // so the service is asked for at least once.
    while (!(registered = connection.interface()->isServiceRegistered(service)) && !deadline.hasExpired())
        QThread::msleep(20);
    // The name must be given back: connecting again under a name still in use would return the old
    // connection, whatever the address.
    QDBusConnection::disconnectFromBus(QStringLiteral("secret-store-probe"));
    return registered;
}

}  // namespace

// Run by the tests below in a process of their own, whose session bus is a private one.
TEST(SecretStoreOnTheBus, KeepsOneItemPerService) {
    if (qEnvironmentVariable("TOLVA_SECRET_STORE_CASE") != "keyring") GTEST_SKIP() << "run by SecretStore.KeepsItemsInTheKeyring";
    SecretStore& store = SecretStore::system();
    const QString service = QStringLiteral("org.tolva.Tolva.tests.account");
    // The keyring answers but holds no such item, which is a different status from having no
    // service.
    EXPECT_EQ(store.read(service).status, SecretStore::Status::notFound);
    EXPECT_TRUE(store.save("first secret", service));
    // Saving under the same service replaces the item, so the read below sees the second value.
    EXPECT_TRUE(store.save("second secret", service));
    const auto read = store.read(service);
    EXPECT_EQ(read.status, SecretStore::Status::found);
    EXPECT_EQ(read.data, "second secret");
    // Another service is another item.
    EXPECT_EQ(store.read(service + ".other").status, SecretStore::Status::notFound);
    store.remove(service);
    EXPECT_EQ(store.read(service).status, SecretStore::Status::notFound);
    // Removing an item that is already gone must do no harm.
    store.remove(service);
    // The length is explicit because the data starts with a zero byte, at which a C string would
    // end: 1 + 6 + 1 = 8 bytes.
    EXPECT_TRUE(store.save(QByteArray("\0binary\xff", 8), service));
    EXPECT_EQ(store.read(service).data, QByteArray("\0binary\xff", 8));
}

TEST(SecretStoreOnTheBus, AnswersUnavailableWithoutAService) {
    if (qEnvironmentVariable("TOLVA_SECRET_STORE_CASE") != "none") GTEST_SKIP() << "run by SecretStore.KeepsNothingWithoutAService";
    SecretStore& store = SecretStore::system();
    const QString service = QStringLiteral("org.tolva.Tolva.tests.account");
    EXPECT_FALSE(store.save("a secret", service));
    // Not notFound: a caller can tell a missing service from a missing item.
    EXPECT_EQ(store.read(service).status, SecretStore::Status::unavailable);
    store.remove(service);
}

TEST(SecretStore, KeepsItemsInTheKeyring) {
    if (QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is missing (scripts/setup installs it)";
    QTemporaryDir home;
    QDir(home.path()).mkpath("run");
    // The run folder serves as XDG_RUNTIME_DIR, which must be accessible to its owner alone.
    QFile::setPermissions(home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QuietBus bus(home.path());
    ASSERT_FALSE(bus.address().isEmpty());
    const QProcessEnvironment environment = childEnvironment(home.path(), bus.address(), "keyring");

    // Unlocked with a password of the test's, as a login would.
    QProcess keyring;
    keyring.setProcessEnvironment(environment);
    keyring.start(QStringLiteral("gnome-keyring-daemon"), {"--foreground", "--unlock", "--components=secrets"});
    ASSERT_TRUE(keyring.waitForStarted(10000));
    keyring.write("test password");
    keyring.waitForBytesWritten(10000);
    // The password has no line feed; the end of input is what completes it.
    keyring.closeWriteChannel();
    // A started process does not yet own its bus name, and a child launched too early would find
    // no service.
    ASSERT_TRUE(waitForService(bus.address(), "org.freedesktop.secrets")) << keyring.readAllStandardError().toStdString();

    int exitCode = -1;
    const QString output = runChild(environment, &exitCode);
    // The keyring is stopped before its files are searched, so they no longer change.
    keyring.terminate();
    keyring.waitForFinished(10000);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    // The exit code alone is not enough, since a run in which both tests skip also ends with 0.
    // The count proves that exactly one ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    // The secrets are in the encrypted keyring only.
    for (const QString& file : filesUnder(home.path())) {
        QFile content(home.filePath(file));
        ASSERT_TRUE(content.open(QIODevice::ReadOnly));
        // The word occurs in both text values the child saved, so one search covers the replaced
        // value and its successor.
        EXPECT_FALSE(content.readAll().contains("secret")) << file.toStdString();
    }
}

TEST(SecretStore, KeepsNothingWithoutAService) {
    QTemporaryDir home;
    QDir(home.path()).mkpath("run");
    QuietBus bus(home.path());
    ASSERT_FALSE(bus.address().isEmpty());
    // Taken once the bus is up, so that its own files count as already there. Any difference
    // afterwards comes from the child, which must not fall back to a file.
    const QStringList before = filesUnder(home.path());
    int exitCode = -1;
    const QString output = runChild(childEnvironment(home.path(), bus.address(), "none"), &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_EQ(filesUnder(home.path()), before);
}

// The same contract as the keyring's: a second save replaces, services are separate, and a
// repeated remove is harmless.
TEST(MemorySecretStore, KeepsOneItemPerService) {
    Platform::MemorySecretStore store;
    EXPECT_EQ(store.read("a").status, SecretStore::Status::notFound);
    EXPECT_TRUE(store.save("1", "a"));
    EXPECT_TRUE(store.save("2", "a"));
    EXPECT_EQ(store.read("a").data, "2");
    EXPECT_EQ(store.read("b").status, SecretStore::Status::notFound);
    store.remove("a");
    store.remove("a");
    EXPECT_EQ(store.read("a").status, SecretStore::Status::notFound);
}
