#pragma once

// A bus of the test's own (a dbus-daemon it starts and stops) and a stand-in for logind
// on it, so that sleep locks can be asked for and watched without touching the machine; and a
// service that never answers, as a desktop service that hangs. The bus has a configuration of
// its own: the machine's session one lists the machine's service folders, through which the bus
// would start the desktop's services (its notification server, say), and includes whatever the
// machine adds.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <vector>

class PrivateBus {
public:
    // `endsWithProcess`: the bus stops only when the test process ends, for libraries that
    // stay connected to it (GLib ends its process when its session bus goes away).
    explicit PrivateBus(bool endsWithProcess = false) {
        if (!folder_.isValid()) return;
        const QString configuration = folder_.filePath(QStringLiteral("bus.conf"));
        QFile file(configuration);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
                   folder_.path().toHtmlEscaped().toUtf8() +
                   R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        file.close();
        if (endsWithProcess) daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {"--config-file=" + configuration, "--nofork", "--nopidfile", "--print-address=1"});
        if (!daemon_.waitForStarted(10000) || !daemon_.waitForReadyRead(10000)) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(10000);
    }

    bool isRunning() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    // A connection of its own, as another process would have.
    QDBusConnection connect(const QString& name) {
        names_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QTemporaryDir folder_;  // its configuration and socket
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// Answers Inhibit as logind does: a descriptor whose lock lasts until every copy of it is
// closed; the fake keeps the other end of a pipe to see when that happens.
class FakeLogin1 final : public QDBusVirtualObject {
public:
    enum class Answer { descriptor, text, error };

    explicit FakeLogin1(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this);
        registered_ = bus_.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~FakeLogin1() override {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        for (const int end : ends_) ::close(end);
    }

    bool isRegistered() const { return registered_; }

    // logind's notice before sleep (true) and after waking (false).
    void announceSleep(bool sleeping) { bus_.send(sleepNotice(sleeping)); }
    static QDBusMessage sleepNotice(bool sleeping) {
        QDBusMessage notice = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        notice << sleeping;
        return notice;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.login1.Manager") ||
            message.member() != QStringLiteral("Inhibit"))
            return false;
        QStringList arguments;
        for (const QVariant& argument : message.arguments()) arguments.append(argument.toString());
        calls.append(arguments);
        switch (answer) {
        case Answer::descriptor: {
            int pipe[2];
            if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
            const QDBusUnixFileDescriptor lock(pipe[1]);
            ::close(pipe[1]);
            ends_.push_back(pipe[0]);
            connection.send(message.createReply(QVariant::fromValue(lock)));
            break;
        }
        case Answer::text: connection.send(message.createReply(QStringLiteral("not a descriptor"))); break;
        case Answer::error:
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                     QStringLiteral("Permission denied")));
            break;
        }
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    // Locks handed out whose descriptor someone still holds open.
    int openLocks() const {
        int open = 0;
        for (const int end : ends_) {
            pollfd watched{end, POLLIN, 0};
            if (::poll(&watched, 1, 0) == 0) ++open;
        }
        return open;
    }

    Answer answer = Answer::descriptor;
    QList<QStringList> calls;

private:
    QDBusConnection bus_;
    bool registered_ = false;
    std::vector<int> ends_;
};

// Owns a service name and takes every call to it without ever answering, as a hung service
// or a keyring whose unlock prompt nobody answers.
class SilentService final : public QDBusVirtualObject {
public:
    SilentService(QDBusConnection bus, QString name) : bus_(std::move(bus)), name_(std::move(name)) {
        bus_.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
        registered_ = bus_.registerService(name_);
    }
    ~SilentService() override {
        bus_.unregisterService(name_);
        bus_.unregisterObject(QStringLiteral("/"));
    }

    bool isRegistered() const { return registered_; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override {
        ++calls;
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    int calls = 0;

private:
    QDBusConnection bus_;
    QString name_;
    bool registered_ = false;
};
