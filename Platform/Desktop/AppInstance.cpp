#include "Platform/Desktop/AppInstance.h"

#include "Platform/Files/TemporaryDirectory.h"
#include "base/fd.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <csignal>

namespace Platform {

namespace {

using namespace std::chrono_literals;

const QByteArray taken = "ok\n";
// A takeover holds its guard for a moment; one older was left by a start that ended anywhere.
constexpr auto guardStaleAfter = 30s;

bool isThisUser(const QLocalSocket& socket) { return base::peer_is_this_user(int(socket.socketDescriptor())); }

// Whether anyone takes connections on the socket: a refusal or no socket says nobody does.
bool someoneListens(const QString& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    return socket.waitForConnected(2000) || (socket.error() != QLocalSocket::ServerNotFoundError &&
                                             socket.error() != QLocalSocket::ConnectionRefusedError);
}

// Whether the lock may have a holder running on this machine. A lock that names another host
// can't be checked by its process id, and Qt's lock never calls it stale: left in a folder
// that outlives a boot or is shared between machines, it would keep every start out.
bool holderMayRun(const QString& path, const QLockFile& lock) {
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application)) {
        // Gone, or being written this moment; one that stays unreadable was cut short.
        const QFileInfo file(path);
        return !file.exists() || file.lastModified().secsTo(QDateTime::currentDateTime()) < 2;
    }
    const bool thisHost = host.isEmpty() || host == QSysInfo::machineHostName();
    return thisHost && pid > 0 && ::kill(pid_t(pid), 0) == 0;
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

// The request in parts that each fit in one connection, in order; none when an item alone
// does not.
std::optional<QList<AppInstance::Request>> parts(const AppInstance::Request& request) {
    QList<AppInstance::Request> parts{{{}, request.activationToken}};
    const qsizetype empty = encoded(parts.last()).size();
    qsizetype size = empty;
    for (const QUrl& item : request.items) {
        const qsizetype line = item.toEncoded().size() + 1;
        if (size + line > AppInstance::maxLength && !parts.last().items.isEmpty()) {
            parts << AppInstance::Request{{}, request.activationToken};
            size = empty;
        }
        if (size + line > AppInstance::maxLength) return std::nullopt;
        parts.last().items << item;
        size += line;
    }
    return parts;
}

// Whether the instance on the socket took one part within `patience`.
bool handedOver(const QString& socketPath, const AppInstance::Request& request, std::chrono::milliseconds patience) {
    const QByteArray bytes = encoded(request);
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
    const auto all = parts(request);
    return all &&
           std::ranges::all_of(*all, [&](const Request& part) { return handedOver(socketPath, part, patience); });
}

AppInstance::Claim AppInstance::claim(const QString& bundleID, const Request& request,
                                      std::chrono::milliseconds patience) {
    auto instance = std::make_unique<AppInstance>();
    const auto path = socketPath(bundleID);
    if (!path) return {std::move(instance)};
    const auto all = parts(request);
    qsizetype taken = 0;
    const QDeadlineTimer waited(patience);
    do {
        // Parts already taken are not handed over again.
        while (all && taken < all->size() && handedOver(*path, all->at(taken), patience)) ++taken;
        if (all && taken == all->size()) return {nullptr, true};
        if (taken == 0 && instance->listen(*path)) return {std::move(instance)};
        // Another start holds the place and listens soon.
        QThread::msleep(50);
    } while (!waited.hasExpired());
    return {nullptr, false, lockPath(*path)};
}

QString AppInstance::lockPath(const QString& socketPath) { return socketPath + QStringLiteral(".lock"); }

AppInstance::AppInstance(MainExecutor& executor, QObject* parent) : QObject(parent), executor_(executor) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &AppInstance::accept);
}

bool AppInstance::listen(const QString& socketPath) {
    auto lock = std::make_unique<QLockFile>(lockPath(socketPath));
    // However long it has been held: the instance holds it for its whole run.
    lock->setStaleLockTime(0);
    // A lock whose process ended on this machine is taken over here.
    if (!lock->tryLock(0)) {
        const QString path = lockPath(socketPath);
        if (holderMayRun(path, *lock) || someoneListens(socketPath)) return false;
        // One start at a time takes it over, and only while it is still nobody's here: two
        // starts that found it together must not remove the lock the first one just took.
        QLockFile guard(path + QStringLiteral(".takeover"));
        guard.setStaleLockTime(int(std::chrono::milliseconds(guardStaleAfter).count()));
        if (!guard.tryLock(0) || holderMayRun(path, *lock)) return false;
        lock->removeStaleLockFile();
        if (!lock->tryLock(0)) return false;
    }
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
        // Silent or unfinished connections hold neither files nor memory for long.
        if (connections_.size() >= maxConnections) connections_.takeFirst()->abort();
        connections_ << socket;
        connect(socket, &QObject::destroyed, this, [this, socket] { connections_.removeOne(socket); });
        socket->setReadBufferSize(maxLength + 1);
        executor_.schedule(requestDeadline, [socket = QPointer(socket)] {
            if (socket) socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(*socket); });
    }
}

void AppInstance::read(QLocalSocket& socket) {
    if (socket.state() != QLocalSocket::ConnectedState) return;
    const QByteArray held = socket.peek(maxLength + 1);
    const qsizetype tokenEnd = held.indexOf('\n');
    const qsizetype end = tokenEnd < 0 ? -1 : held.indexOf("\n\n", tokenEnd);
    if (end < 0) {
        // Too long for a request: not ours.
        if (held.size() > maxLength) socket.abort();
        return;
    }
    const auto request = decoded(socket.read(end + 2));
    if (!request) {
        socket.abort();
        return;
    }
    socket.write(taken);
    socket.disconnectFromServer();
    received(*request);
}

void AppInstance::received(const Request& request) {
    if (receiver_)
        receiver_(request);
    else
        waiting_ << request;
}

}  // namespace Platform
