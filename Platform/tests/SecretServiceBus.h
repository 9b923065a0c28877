#pragma once

// The system secret store of a child process on a session bus of the test's own, with or
// without a real gnome-keyring on it: the store reaches the keyring through the process's
// session bus, so a case that uses it runs as a child of the test binary, in its own home.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace SecretServiceBus {

// The files under `root`, relative to it.
inline QStringList filesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    return files;
}

// A session bus that starts no service by itself, so the only Secret Service on it is the
// one the test starts.
class QuietBus {
public:
    explicit QuietBus(const QString& directory) {
        const QString config = directory + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=" +
                   directory.toUtf8() +
                   "</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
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

// A home of its own with its run folder, and the bus in it.
struct Home {
    QTemporaryDir folder;
    bool made = QDir(folder.path()).mkpath(QStringLiteral("run")) &&
                QFile::setPermissions(folder.path() + QStringLiteral("/run"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QuietBus bus{folder.path()};

    QString path() const { return folder.path(); }
    // The environment of a child in this home on this bus; `which` names its case.
    QProcessEnvironment environment(const QString& caseVariable, const QString& which) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString home = path();
        environment.insert("HOME", home);
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("XDG_CACHE_HOME", home + "/.cache");
        environment.insert("XDG_RUNTIME_DIR", home + "/run");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        environment.remove("XDG_CURRENT_DESKTOP");
        environment.remove("DESKTOP_SESSION");
        environment.remove("KDE_FULL_SESSION");
        environment.insert(caseVariable, which);
        return environment;
    }
};

struct ChildRun {
    int exitCode = -1;
    QString output;
    bool passed() const { return exitCode == 0 && output.contains(QStringLiteral("[  PASSED  ] 1 test")); }
};

// This test binary again, running only the tests of `filter`.
inline ChildRun runChild(const QProcessEnvironment& environment, const QString& filter) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    if (!child.waitForFinished(120000)) child.kill();
    return {child.exitCode(), QString::fromUtf8(child.readAll())};
}

inline bool waitForService(const QString& bus, const QString& service) {
    QDBusConnection connection = QDBusConnection::connectToBus(bus, QStringLiteral("secret-store-probe"));
    const QDeadlineTimer deadline(20000);
    bool registered = false;
    while (!(registered = connection.interface()->isServiceRegistered(service)) && !deadline.hasExpired())
        QThread::msleep(20);
    QDBusConnection::disconnectFromBus(QStringLiteral("secret-store-probe"));
    return registered;
}

// gnome-keyring's secrets on the home's bus, unlocked with a password of the test's as a
// login would; its keyrings stay in the home when it stops.
class Keyring {
public:
    explicit Keyring(const QProcessEnvironment& environment) {
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral("gnome-keyring-daemon"), {"--foreground", "--unlock", "--components=secrets"});
        if (!process_.waitForStarted(10000)) return;
        process_.write("test password");
        process_.waitForBytesWritten(10000);
        process_.closeWriteChannel();
        ready_ =
            waitForService(environment.value("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("org.freedesktop.secrets"));
    }
    ~Keyring() { stop(); }
    bool isReady() const { return ready_; }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
    bool ready_ = false;
};

}  // namespace SecretServiceBus
