/*
 * Takes hook messages in on a unix stream socket, served by one thread of its own. listen() sets
 * up the descriptors first and constructs the object only when all of them are ready; the
 * constructor then starts serve(). That loop sleeps until a client or the wake eventfd stirs, and
 * acceptConnections() takes the waiting clients one by one, reads each to its end, decodes it and
 * calls the handler on the same thread. The destructor writes to the eventfd, which both serve()
 * and readConnection() poll, and joins the thread before it closes the descriptors they use.
 */
#include "Agents/AgentHookServer.h"

#include "base/fd.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

QString AgentHookServer::ServerError::description() const {
    if (kind == Kind::pathTooLong) return QStringLiteral("pathTooLong");
    return QStringLiteral("socket(%1)").arg(error);
}

std::expected<std::unique_ptr<AgentHookServer>, AgentHookServer::ServerError>
AgentHookServer::listen(const QString& socketPath, MessageHandler onMessage, Readers readers,
                        std::chrono::milliseconds deadline) {
    const QByteArray path = socketPath.toUtf8();
    // Counts UTF-8 bytes, not characters. On Linux sun_path has room for 108, so the longest path
    // still leaves a terminating zero from the zeroed address.
    if (path.size() > maxPathBytes) return std::unexpected(ServerError{ServerError::Kind::pathTooLong});

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return std::unexpected(ServerError{ServerError::Kind::socket, errno});
    ::unlink(path.constData());

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // Takes the error by value, so errno is read before close() and unlink() can overwrite it.
    const auto fail = [&](int error) {
        ::close(listener);
        ::unlink(path.constData());
        return std::unexpected(ServerError{ServerError::Kind::socket, error});
    };
    // bind() fails with EADDRINUSE when the path exists, hence the unlink above.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail(errno);
    // The mode is set before listen(), because a connection to a socket that does not listen yet
    // is refused.
    if (::chmod(path.constData(), 0600) != 0 || ::listen(listener, 64) != 0) return fail(errno);
    // acceptConnections() loops until accept4() reports an empty queue; on a blocking listener
    // that last call would hang, deaf to the wake-up.
    const int flags = ::fcntl(listener, F_GETFL);
    if (flags < 0 || ::fcntl(listener, F_SETFL, flags | O_NONBLOCK) != 0) return fail(errno);
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) return fail(errno);
    return std::unique_ptr<AgentHookServer>(
        new AgentHookServer(socketPath, listener, wake, std::move(onMessage), std::move(readers), deadline));
}

// thread_ is declared last and so initialised last: serve() may use the other members from its
// first instruction.
AgentHookServer::AgentHookServer(QString socketPath, int listener, int wake, MessageHandler onMessage, Readers readers,
                                 std::chrono::milliseconds deadline)
    : socketPath_(std::move(socketPath)), listener_(listener), wake_(wake), onMessage_(std::move(onMessage)),
      readers_(std::move(readers)), deadline_(deadline), thread_([this] { serve(); }) {}

AgentHookServer::~AgentHookServer() {
    const std::uint64_t one = 1;
    // Nobody reads the count back, so the eventfd stays readable: it ends a running
    // readConnection() and then the poll in serve().
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
    ::close(listener_);
    ::unlink(socketPath_.toUtf8().constData());
}

void AgentHookServer::serve() {
    for (;;) {
        pollfd watched[] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[1].revents != 0) return;
        if (watched[0].revents != 0) acceptConnections();
    }
}

void AgentHookServer::acceptConnections() {
    for (;;) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (const auto bytes = readConnection(connection)) {
            if (auto message = AgentHookMessage::decode(*bytes, readers_.transcriptTitle, readers_.codexThreadName))
                onMessage_(std::move(*message));
        }
        ::close(connection);
    }
}

std::optional<QByteArray> AgentHookServer::readConnection(int connection) const {
    if (!base::peer_is_this_user(connection)) return std::nullopt;

    // The whole message within the deadline, so a peer that trickles cannot hold the server;
    // the wake-up ends a read at once.
    const auto deadline = std::chrono::steady_clock::now() + deadline_;
    QByteArray message;
    char buffer[65536];
    for (;;) {
        // Rounded up: with 0.4 ms left, truncation would give 0 and end the read early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd watched[] = {{connection, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(watched, 2, int(left.count())) < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (watched[1].revents != 0) return std::nullopt;
        if (watched[0].revents == 0) continue;
        const ssize_t count = ::read(connection, buffer, sizeof buffer);
        // End of file is the one way to succeed; a peer that sends nothing yields an empty
        // message, which still goes to decode().
        if (count == 0) return message;
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return std::nullopt;
        }
        message.append(buffer, count);
        if (message.size() > maxMessageBytes) return std::nullopt;
    }
}
