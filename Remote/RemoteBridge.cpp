#include "Remote/RemoteBridge.h"

#include "Platform/Process/ProcessRunner.h"
#include "Platform/Files/TemporaryDirectory.h"
#include "Platform/Files/WriteAll.h"
#include "Remote/OutputTail.h"
#include "base/fd.h"
#include "TolvaCore/TolvaLog.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

struct RemoteBridge::Shared : std::enable_shared_from_this<Shared> {
    QString socketPath;
    QString sshExecutable;
    QStringList sshArguments;

    struct Connection {
        int client;
        Platform::ProcessRunner::Channel* process;  // none while it starts
    };
    std::mutex mutex;
    int listener = -1;
    bool stopped = false;
    std::map<QUuid, Connection> connections;

    void accept();
    void serve(int client);
    // The child's output to the client; false when the ready line never came.
    bool relay(int client, Platform::ProcessRunner::Channel& child);
    void stop();
};

namespace {

// Reads what the child's output has, waiting for it; empty at its end.
QByteArray readSome(int descriptor) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count > 0) return QByteArray(buffer, count);
        if (count == 0) return {};
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return {};
        pollfd watched{descriptor, POLLIN, 0};
        ::poll(&watched, 1, -1);
    }
}

}  // namespace

RemoteBridge::RemoteBridge(QString socketPath, QString sshExecutable, QStringList sshArguments)
    : socketPath_(std::move(socketPath)), shared_(std::make_shared<Shared>()) {
    shared_->socketPath = socketPath_;
    shared_->sshExecutable = std::move(sshExecutable);
    shared_->sshArguments = std::move(sshArguments);
}

RemoteBridge::~RemoteBridge() { stop(); }

std::expected<void, int> RemoteBridge::start() {
    // The socket is the machine's daemon to whoever reaches it: its folder is ours alone.
    if (!Platform::makePrivateFolder(QFileInfo(socketPath_).path())) return std::unexpected(EACCES);
    const QByteArray path = QFile::encodeName(socketPath_);
    ::unlink(path.constData());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return std::unexpected(errno);
    sockaddr_un address{};
    if (path.size() > qsizetype(sizeof address.sun_path) - 5) {
        ::close(listener);
        return std::unexpected(ENAMETOOLONG);
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(listener, 16) != 0) {
        const int error = errno;
        ::close(listener);
        return std::unexpected(error);
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->listener = listener;
    }
    std::thread([shared = shared_] { shared->accept(); }).detach();
    return {};
}

void RemoteBridge::stop() { shared_->stop(); }

void RemoteBridge::Shared::stop() {
    int taken = -1;
    {
        std::lock_guard lock(mutex);
        stopped = true;
        for (auto& [id, connection] : connections) {
            ::shutdown(connection.client, SHUT_RDWR);
            if (connection.process) connection.process->signalGroup(SIGTERM);
        }
        taken = std::exchange(listener, -1);
    }
    if (taken >= 0) {
        ::shutdown(taken, SHUT_RDWR);
        ::close(taken);
    }
    ::unlink(QFile::encodeName(socketPath).constData());
}

void RemoteBridge::Shared::accept() {
    // Names end in ".remote-bridge" as far as the kernel's 15 bytes allow.
    ::pthread_setname_np(::pthread_self(), "remote-bridge");
    int descriptor;
    {
        std::lock_guard lock(mutex);
        descriptor = listener;
    }
    for (;;) {
        const int client = ::accept4(descriptor, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR) continue;
            return;
        }
        std::thread([self = shared_from_this(), client] { self->serve(client); }).detach();
    }
}

void RemoteBridge::Shared::serve(int client) {
    ::pthread_setname_np(::pthread_self(), "bridge.conn");
    // The bridge is this user's daemon: nobody else gets through it.
    if (!base::peer_is_this_user(client)) {
        ::close(client);
        return;
    }
    const QUuid id = QUuid::createUuid();
    {
        std::lock_guard lock(mutex);
        if (stopped) {
            ::close(client);
            return;
        }
        connections[id] = {client, nullptr};
    }
    Platform::ProcessRunner::Request request;
    request.program = sshExecutable;
    request.arguments = sshArguments;
    auto opened = Platform::ProcessRunner::Channel::open(request, {.input = true, .output = true, .error = true});
    const auto forget = [&] {
        std::lock_guard lock(mutex);
        connections.erase(id);
    };
    if (!opened) {
        qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("起不了 ssh：%1").arg(opened.error());
        forget();
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
        return;
    }
    Platform::ProcessRunner::Channel& child = **opened;
    {
        std::lock_guard lock(mutex);
        connections[id].process = &child;
        // A stop() that came while the child started has passed this client by.
        if (stopped) {
            ::shutdown(client, SHUT_RDWR);
            child.signalGroup(SIGTERM);
        }
    }

    auto errors = std::make_shared<OutputTail>(errorLimit);
    std::thread errorReader([errors, descriptor = child.error()] { errors->collect(descriptor); });
    std::promise<void> inputDone;
    std::thread([client, &child, done = &inputDone] {
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0 || !child.write(QByteArrayView(buffer, count))) break;
        }
        child.closeInput();
        done->set_value();
    }).detach();
    const std::future<void> inputFinished = inputDone.get_future();

    if (!relay(client, child)) {
        const int status = child.waitForExit();
        errorReader.join();
        qCCritical(TolvaLog::terminal()).noquote()
            << QStringLiteral("远程的 bridge 没连上（%1）：%2").arg(status).arg(errors->text().trimmed());
    }

    {
        std::lock_guard lock(mutex);
        connections.erase(id);
    }
    child.signalGroup(SIGTERM);
    ::shutdown(client, SHUT_RDWR);
    inputFinished.wait();
    ::close(client);
    child.waitForExit();
    if (errorReader.joinable()) errorReader.join();
}

bool RemoteBridge::Shared::relay(int client, Platform::ProcessRunner::Channel& child) {
    QByteArray waiting;
    for (;;) {
        const QByteArray bytes = readSome(child.output());
        if (bytes.isEmpty()) return false;
        waiting.append(bytes);
        if (const qsizetype at = waiting.indexOf(readyLine); at >= 0) {
            const QByteArray after = waiting.mid(at + readyLine.size());
            if (!after.isEmpty() && !Platform::writeAll(after, client)) return true;
            break;
        }
        if (waiting.size() > readyLimit) {
            qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("远程的 bridge 一直没说 READY，断开");
            child.signalGroup(SIGTERM);
            return false;
        }
    }
    for (;;) {
        const QByteArray bytes = readSome(child.output());
        if (bytes.isEmpty() || !Platform::writeAll(bytes, client)) return true;
    }
}
