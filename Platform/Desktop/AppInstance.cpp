#include "Platform/Desktop/AppInstance.h"

#include "Platform/Files/TemporaryDirectory.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

namespace {

using namespace std::chrono_literals;

// How long a start waits for another start that holds the place to listen or to answer.
constexpr auto patience = 20s;
const QByteArray taken = "ok\n";

bool isThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::getuid();
}

// The token's line, one line per item, and an empty line.
QByteArray encoded(const AppInstance::Request& request) {
    QByteArray bytes = request.activationToken + '\n';
    for (const QUrl& item : request.items) bytes += item.toEncoded() + '\n';
    return bytes + '\n';
}

std::optional<AppInstance::Request> decoded(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    // The last two are the empty line and what follows its line end.
    if (lines.size() < 3) return std::nullopt;
    AppInstance::Request request{{}, lines.takeFirst()};
    lines.resize(lines.size() - 2);
    for (const QByteArray& line : lines) {
        const QUrl item = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (!item.isValid()) return std::nullopt;
        request.items << item;
    }
    return request;
}

}  // namespace

AppInstance::Request AppInstance::request(const QStringList& arguments) {
    Request request{{}, qgetenv("XDG_ACTIVATION_TOKEN")};
    for (const QString& argument : arguments.mid(1)) {
        if (const QFileInfo file(argument); !argument.isEmpty() && file.exists()) {
            request.items << QUrl::fromLocalFile(file.absoluteFilePath());
            continue;
        }
        const QUrl address(argument, QUrl::StrictMode);
        if (address.isValid() && !address.scheme().isEmpty()) request.items << address;
    }
    return request;
}

std::optional<QString> AppInstance::socketPath(const QString& bundleID) {
    const auto folder = userTemporaryDirectory();
    if (!folder) return std::nullopt;
    return *folder + u'/' + bundleID + QStringLiteral(".instance");
}

bool AppInstance::send(const QString& socketPath, const Request& request) {
    const QByteArray bytes = encoded(request);
    if (bytes.size() > maxLength) return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(2000) || !isThisUser(socket)) return false;
    socket.write(bytes);
    const QDeadlineTimer answer(patience);
    while (socket.bytesAvailable() < taken.size() && socket.state() == QLocalSocket::ConnectedState &&
           !answer.hasExpired())
        socket.waitForReadyRead(int(answer.remainingTime()));
    return socket.read(taken.size()) == taken;
}

AppInstance::Claim AppInstance::claim(const QString& bundleID, const Request& request) {
    auto instance = std::make_unique<AppInstance>();
    const auto path = socketPath(bundleID);
    if (!path) return {std::move(instance)};
    const QDeadlineTimer waited(patience);
    while (!waited.hasExpired()) {
        if (send(*path, request)) return {nullptr, true};
        if (instance->listen(*path)) return {std::move(instance)};
        // Another start holds the place and listens soon.
        QThread::msleep(50);
    }
    return {};
}

AppInstance::AppInstance(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &AppInstance::accept);
}

bool AppInstance::listen(const QString& socketPath) {
    auto lock = std::make_unique<QLockFile>(socketPath + QStringLiteral(".lock"));
    // However long it has been held: the instance holds it for its whole run.
    lock->setStaleLockTime(0);
    // A lock whose process ended is taken over.
    if (!lock->tryLock(0)) return false;
    // Under the lock no running instance listens on a socket left there.
    QLocalServer::removeServer(socketPath);
    if (!server_.listen(socketPath)) return false;
    lock_ = std::move(lock);
    return true;
}

void AppInstance::setReceiver(std::function<void(const Request&)> receiver) {
    receiver_ = std::move(receiver);
    for (const Request& request : std::exchange(waiting_, {})) receiver_(request);
}

void AppInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isThisUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray held = socket->peek(maxLength + 1);
            const qsizetype tokenEnd = held.indexOf('\n');
            const qsizetype end = tokenEnd < 0 ? -1 : held.indexOf("\n\n", tokenEnd);
            if (end < 0) {
                // Too long for a request: not ours.
                if (held.size() > maxLength) socket->abort();
                return;
            }
            const auto request = decoded(socket->read(end + 2));
            if (!request) {
                socket->abort();
                return;
            }
            socket->write(taken);
            socket->disconnectFromServer();
            received(*request);
        });
    }
}

void AppInstance::received(const Request& request) {
    if (receiver_)
        receiver_(request);
    else
        waiting_ << request;
}

}  // namespace Platform
