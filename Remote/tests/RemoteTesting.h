#pragma once

#include "Platform/Files/TemporaryDirectory.h"
#include "Remote/RemoteConnection.h"
#include "Remote/SSHCommand.h"
#include "Remote/tests/SSHServer.h"

#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <memory>
#include <thread>
#include <vector>

// What the tests of a machine's connection share: a real sshd, a copy of the built payload
// and a connection to the one through the other.
namespace RemoteTesting {

using namespace std::chrono_literals;

inline const QString bundleID = QStringLiteral("app.tolva.tests");

// A copy of the built payload that a test may change.
struct Payload {
    QTemporaryDir folder;
    Payload() {
        const QString built = QStringLiteral(TOLVA_BUILD_DIR "/share/tolva");
        for (const char* name : {"linux", "ghostty/shell-integration", "terminfo", "shell-integration"}) {
            QDirIterator it(built + u'/' + QString::fromLatin1(name), QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString source = it.next();
                const QString target = folder.filePath(QDir(built).relativeFilePath(source));
                QDir().mkpath(QFileInfo(target).path());
                QFile::copy(source, target);
            }
        }
    }
    RemotePayload payload() const { return RemotePayload(folder.path()); }
    void growDaemon() const {
        QFile daemon(folder.filePath("linux/x86_64/tolvad"));
        daemon.open(QIODevice::Append);
        daemon.write("\n");
    }
};

struct Fixture {
    std::unique_ptr<SSHServer> server;
    Payload payload;
    // The bridge's socket where the application keeps its own: in the user's runtime folder.
    QTemporaryDir local{QDir(Platform::userTemporaryDirectory().value_or(QDir::tempPath()))
                            .filePath(QStringLiteral("tolva-local-XXXXXX"))};
    // The ssh master's socket where the application's are; a machine of its own keeps tests
    // that run at once apart.
    QString controlPath = SSHCommand::controlPathFor(QUuid::createUuid()).value_or(QString());
    std::vector<RemoteConnectionState> states;
    std::vector<QString> builds;

    std::unique_ptr<RemoteConnection> connection(Platform::MainExecutor& executor, RemoteMachine machine) {
        RemoteConnection::Options options;
        options.executor = &executor;
        options.sshExecutable = server->wrapper();
        options.controlPath = controlPath;
        auto made = std::make_unique<RemoteConnection>(std::move(machine), bundleID, payload.payload(),
                                                       local.filePath(QStringLiteral("bridge")), options);
        QObject::connect(made.get(), &RemoteMachineConnection::stateChanged,
                         [this](const RemoteConnectionState& state) { states.push_back(state); });
        QObject::connect(made.get(), &RemoteMachineConnection::daemonBuildReported,
                         [this](const QString& build) { builds.push_back(build); });
        return made;
    }
    std::unique_ptr<RemoteConnection> connection(Platform::MainExecutor& executor) {
        return connection(executor, server->machine());
    }
    // A connection that has come up, or none.
    std::unique_ptr<RemoteConnection> connected();
    QString installed(const QString& name) const {
        return server->home() + QStringLiteral("/.local/share/tolva/") + bundleID + u'/' + name;
    }
};

// Runs the event loop (and a fake executor, whose clock then moves on) until the condition
// holds, for real processes on a loaded machine.
template <class Condition>
bool until(Condition condition, Platform::FakeMainExecutor* fake = nullptr) {
    return Testing::until(condition, [fake] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (fake) {
            fake->runPosted();
            fake->advance(200ms);
        }
    });
}

// The future's result once the event loop has brought it about.
template <class T>
T resultOf(QFuture<T> future) {
    if (!until([&] { return future.isFinished(); }) || future.isCanceled()) qFatal("a remote operation never finished");
    if constexpr (!std::is_void_v<T>) return future.result();
}

template <class T>
T resultOf(Platform::Task<T> task) {
    QObject owner;
    return resultOf(Platform::launch(&owner, std::move(task)));
}

inline std::unique_ptr<RemoteConnection> Fixture::connected() {
    auto made = connection(Platform::MainExecutor::main());
    made->connectMachine();
    if (!until([&] { return !made->isConnecting(); }) || !made->state().isConnected()) return nullptr;
    return made;
}

inline QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A client of a local socket.
inline int connectTo(const QString& path) {
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        return -1;
    }
    // A generous bound on every read, so a peer that never answers fails the test instead of hanging it.
    const timeval patience{120, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return client;
}

inline bool send(int client, QByteArrayView bytes) {
    return ::send(client, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Reads until the text has come, or the end (bounded by the other side, never by a clock).
inline QByteArray readUntil(int client, QByteArrayView until = {}) {
    QByteArray got;
    char buffer[4096];
    while (until.isEmpty() || !got.contains(until)) {
        const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        got.append(buffer, count);
    }
    return got;
}

}  // namespace RemoteTesting

// The server, or the reason the test cannot run here.
#define START_SERVER(fixture)                                                                                          \
    auto started = SSHServer::start();                                                                                 \
    if (!started) GTEST_SKIP() << "no test sshd: " << started.error().toStdString();                                   \
    (fixture).server = std::move(*started)
