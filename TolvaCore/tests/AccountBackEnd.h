/*
 * Serves HTTP requests over TLS from callbacks on the creating thread's event loop, so a test that
 * blocks without running the loop gets no answer. accept() gives each connection a buffer, and
 * serve() takes whole requests off its front, records them and asks the route's handler for a
 * reply. The reply is written at once, or queued if the route is held. A route without a handler
 * gets a 404, so on() has to come before the call it should answer.
 */
#pragma once

// A stand-in for the account back end: HTTPS on loopback with the test certificate, the
// requests it received, and answers the test gives per route ("GET v1/me").

#include <QFile>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <map>

class AccountBackEnd {
public:
    struct Request {
        QByteArray method;
        QByteArray target;                      // as sent, percent-encoding kept
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
        // Drops the target's leading slash: GET and /v1/me give "GET v1/me". A query stays in,
        // unlike in the lookup serve() does.
        QByteArray route() const { return method + ' ' + target.mid(1); }
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers = {};
    };
    using Handler = std::function<Reply(const Request&)>;

    static QString tlsData(const char* file) {
        return QStringLiteral(TOLVA_SOURCE_DIR "/src/server/tests/data/tls/") + file;
    }

    // Lets this process's HTTPS clients trust the test certificate authority.
    static void trustTestAuthority() {
        // Starts from the present default, so authorities already trusted stay so.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(tlsData("ca.pem"));
        QSslConfiguration::setDefaultConfiguration(config);
    }

    AccountBackEnd() {
        QFile certificate(tlsData("server.pem")), key(tlsData("server.key"));
        certificate.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(&certificate));
        // The key's algorithm has to be named, as QSslKey doesn't work it out from the file.
        config.setPrivateKey(QSslKey(&key, QSsl::Ec));
        // Clients of this server have no certificate of their own to show.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(config);
        // This signal comes when a connection is in the pending queue, which for a TLS server is
        // after the handshake; newConnection may come before that.
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] { accept(); });
        // The system picks the port, so servers in parallel test runs don't collide; address()
        // reads it back.
        server_.listen(QHostAddress::LocalHost);
    }

    // "https://localhost:<port>" followed by `path`.
    QString address(const QString& path = QString()) const {
        return QStringLiteral("https://localhost:%1").arg(server_.serverPort()) + path;
    }
    // Answers the route ("POST v1/machines", query left out) from now on.
    void on(const QByteArray& route, Handler handler) { handlers_[route] = std::move(handler); }
    // Gives the same answer to each request until the route is set again.
    void on(const QByteArray& route, Reply reply) {
        on(route, [reply](const Request&) { return reply; });
    }

    // Keeps the answers of the route back until release().
    void hold(const QByteArray& route) { held_[route]; }
    qsizetype heldCount(const QByteArray& route) const {
        // Looks up with find(), because operator[] would add an entry and so start holding the
        // route.
        const auto found = held_.find(route);
        return found == held_.end() ? 0 : found->second.size();
    }
    // Ends the hold before writing, so later requests on the route are answered directly. A socket
    // whose client has gone in the meantime is null in its QPointer and is passed over.
    void release(const QByteArray& route) {
        auto waiting = std::move(held_[route]);
        held_.erase(route);
        for (const auto& [socket, answer] : waiting)
            if (socket) socket->write(answer);
    }

    const QList<Request>& requests() const { return requests_; }
    QList<QByteArray> routes() const {
        QList<QByteArray> routes;
        for (const Request& request : requests_) routes << request.route();
        return routes;
    }
    void clear() { requests_.clear(); }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // Belongs to the socket: it gathers bytes across reads and is deleted when the socket
            // is destroyed.
            auto* buffer = new QByteArray();
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                // One read may bring several requests on a kept connection, so serving goes on
                // until the rest is incomplete.
                while (serve(*socket, *buffer)) {}
            });
        }
    }

    // Answers one whole request at the buffer's front; false while it is not all there.
    bool serve(QTcpSocket& socket, QByteArray& buffer) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return false;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line after the headers. Nothing has been removed from the buffer yet,
        // so the next read parses the same head again.
        if (buffer.size() < end + 4 + length) return false;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        // Recorded before the lookup, so requests that end in a 404 or are held are listed too.
        requests_ << request;

        QByteArray route = request.route();
        // "GET v1/me?x=1" is looked up as "GET v1/me".
        route = route.left(route.indexOf('?') < 0 ? route.size() : route.indexOf('?'));
        const auto handler = handlers_.find(route);
        const Reply reply =
            handler == handlers_.end() ? Reply{404, R"({"message":"no such route"})"} : handler->second(request);
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(reply.status) + " Answer\r\n";
        for (const auto& [name, value] : reply.headers) answer += name + ": " + value + "\r\n";
        // The length tells the client where the body ends, since the connection stays open.
        answer += "content-length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
        // The handler has already run by now; holding delays only the writing of its answer.
        if (const auto held = held_.find(route); held != held_.end())
            held->second.push_back({QPointer<QTcpSocket>(&socket), answer});
        else
            socket.write(answer);
        return true;
    }

    QSslServer server_;
    std::map<QByteArray, Handler> handlers_;
    // A key that is present means the route is held, even while its list is empty.
    std::map<QByteArray, std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>>> held_;
    QList<Request> requests_;
};
