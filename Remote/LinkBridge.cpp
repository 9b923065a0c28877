#include "Remote/LinkBridge.h"

#include "Platform/Files/TreeRemoval.h"
#include "Platform/Files/WriteAll.h"
#include "base/fd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

QString failure(const char* step, int error) {
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(error)));
}

// A real folder, not a link to one, that belongs to this user.
bool isOwnFolder(const struct stat& status) { return S_ISDIR(status.st_mode) && status.st_uid == ::getuid(); }

}  // namespace

std::shared_ptr<LinkBridge> LinkBridge::make(QString socketPath, Opener open) {
    return std::make_shared<LinkBridge>(Token{}, std::move(socketPath), std::move(open));
}

LinkBridge::LinkBridge(Token, QString socketPath, Opener open)
    : socketPath_(std::move(socketPath)), open_(std::move(open)) {}

LinkBridge::~LinkBridge() = default;

std::expected<void, QString> LinkBridge::prepareFolder() const {
    const QString folder = QFileInfo(socketPath_).absolutePath();
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent)) return std::unexpected(QStringLiteral("can't create the folder %1").arg(parent));
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return std::unexpected(failure("mkdir", errno));
    // Whatever was there must be a real folder of this user's, and then this user's alone.
    struct stat status{};
    if (::lstat(path.constData(), &status) != 0) return std::unexpected(failure("lstat", errno));
    if (!isOwnFolder(status)) {
        return std::unexpected(QStringLiteral("%1 is not a folder of this user's").arg(folder));
    }
    if (::chmod(path.constData(), 0700) != 0) return std::unexpected(failure("chmod", errno));
    return {};
}

void LinkBridge::removeFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    struct stat status{};
    if (::lstat(path.constData(), &status) != 0) return;
    if (S_ISLNK(status.st_mode))
        ::unlink(path.constData());
    else if (isOwnFolder(status))
        Platform::removeTree(path);
}

std::expected<void, QString> LinkBridge::start() {
    if (auto prepared = prepareFolder(); !prepared) return prepared;
    const QByteArray path = QFile::encodeName(socketPath_);
    ::unlink(path.constData());

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return std::unexpected(failure("socket", errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() > pathLimit) {
        ::close(listener);
        return std::unexpected(failure("bind", ENAMETOOLONG));
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    // Mode after bind, not through the umask, which is the whole process's.
    const char* step = "bind";
    bool ok = ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (ok) ok = (step = "chmod", ::chmod(path.constData(), 0600) == 0);
    if (ok) ok = (step = "listen", ::listen(listener, 16) == 0);
    if (!ok) {
        const int error = errno;
        ::close(listener);
        return std::unexpected(failure(step, error));
    }
    {
        std::lock_guard lock(mutex_);
        listener_ = listener;
    }
    std::thread([self = shared_from_this(), listener] { self->acceptLoop(listener); }).detach();
    return {};
}

void LinkBridge::acceptLoop(int listener) {
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (!base::peer_is_this_user(client)) {
            ::close(client);
            continue;
        }
        std::thread([self = shared_from_this(), client] { self->serve(client); }).detach();
    }
    // Closed here, once accept has let go of it, so no later accept can meet a reused number.
    ::close(listener);
}

void LinkBridge::serve(int client) {
    const std::shared_ptr<DaemonStream> stream = open_ ? open_() : nullptr;
    if (!stream) {
        ::close(client);
        return;
    }
    const QUuid id = QUuid::createUuid();
    {
        std::lock_guard lock(mutex_);
        clients_.insert(id, client);
    }
    // The link to the client, one whole chunk after the other.
    std::thread writer([stream, client] {
        while (const auto chunk = stream->receive()) {
            if (!Platform::writeAll(*chunk, client)) break;
        }
        ::shutdown(client, SHUT_RDWR);
    });
    // The client to the link, without waiting for the link.
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t count = ::read(client, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        stream->send(QByteArray(buffer.data(), qsizetype(count)));
    }
    stream->close();
    writer.join();
    {
        std::lock_guard lock(mutex_);
        clients_.remove(id);
    }
    // Only now: no write of either direction can reach a reused descriptor number.
    ::close(client);
}

void LinkBridge::close() {
    int listener = -1;
    {
        std::lock_guard lock(mutex_);
        for (const int client : std::as_const(clients_)) ::shutdown(client, SHUT_RDWR);
        listener = std::exchange(listener_, -1);
    }
    if (listener == -1) return;
    // Wakes the accept thread, which closes the descriptor.
    ::shutdown(listener, SHUT_RDWR);
    ::unlink(QFile::encodeName(socketPath_).constData());
}
