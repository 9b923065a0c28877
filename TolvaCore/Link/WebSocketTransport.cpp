/*
 * Moves the link's bytes as whole messages, queued in inbox_ until a receive takes them one at a
 * time. start opens the socket and has to come before send and receive. Success, errors and
 * disconnects all meet in report, which answers ready_ the first time and ends the link on a later
 * error. The queue is drained before the reader is told of the end.
 */
#include "TolvaCore/Link/WebSocketTransport.h"

#include <QNetworkRequest>
#include <QRegularExpression>
#include <QWebSocket>

namespace {

// Qt 6.4 tells of an upgrade answered with another status only in its error text.
std::optional<int> refusedStatus(const QString& error) {
    // An error text with "status code: 403" in it gives 403; a text without three digits after
    // those words gives none and counts as a transport error.
    static const QRegularExpression status(QStringLiteral("status code: (\\d{3})"));
    const auto match = status.match(error);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toInt();
}

}  // namespace

WebSocketTransport::WebSocketTransport(QUrl url) : url_(std::move(url)) {}

WebSocketTransport::~WebSocketTransport() {
    if (socket_) socket_->disconnect();
}

void WebSocketTransport::start(Completion ready, std::function<void()> closed) {
    ready_ = std::move(ready);
    closed_ = std::move(closed);
    socket_ = std::make_unique<QWebSocket>();
    socket_->setMaxAllowedIncomingMessageSize(messageLimit);
    QObject::connect(socket_.get(), &QWebSocket::connected, [this] { report(std::nullopt); });
    QObject::connect(socket_.get(), &QWebSocket::disconnected, [this] { report(LinkError::closed()); });
    QObject::connect(socket_.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [this](QAbstractSocket::SocketError) {
                         const QString error = socket_->errorString();
                         // 101 is the status of an accepted upgrade, so an error that names it is
                         // no refusal.
                         if (const auto status = refusedStatus(error); status && status != 101)
                             return report(LinkError::refused(*status));
                         report(LinkError::transport(error));
                     });
    QObject::connect(socket_.get(), &QWebSocket::binaryMessageReceived,
                     [this](const QByteArray& message) { arrived(message); });
    // Text carries nothing of the link: the reader is told to ask again.
    QObject::connect(socket_.get(), &QWebSocket::textMessageReceived, [this](const QString&) { arrived({}); });
    QNetworkRequest request(url_);
    request.setTransferTimeout(15000);
    socket_->open(request);
}

void WebSocketTransport::report(std::optional<LinkError> error) {
    // ready_ is emptied before it is called, so it is answered once and the next error takes the
    // path below.
    if (ready_) return std::exchange(ready_, nullptr)(std::move(error));
    if (!error) return;
    isEnded_ = true;
    deliver();
    if (closed_) closed_();
}

void WebSocketTransport::arrived(QByteArray chunk) {
    inbox_.push_back(std::move(chunk));
    deliver();
}

void WebSocketTransport::send(QByteArray bytes, Completion completion) {
    if (!socket_ || isEnded_) return completion(LinkError::closed());
    socket_->sendBinaryMessage(bytes);
    // Posted rather than called, so send returns before its completion runs. The socket is the
    // context: if it is destroyed first, the completion is dropped unrun.
    QMetaObject::invokeMethod(
        socket_.get(), [completion = std::move(completion)] { completion(std::nullopt); }, Qt::QueuedConnection);
}

void WebSocketTransport::receive(std::function<void(std::optional<QByteArray>)> completion) {
    if (!socket_) return completion(std::nullopt);
    receiving_ = std::move(completion);
    // Posted so that a reader asking again from its own completion starts from the event loop
    // instead of nesting deeper with each queued message.
    QMetaObject::invokeMethod(socket_.get(), [this] { deliver(); }, Qt::QueuedConnection);
}

void WebSocketTransport::deliver() {
    if (!receiving_) return;
    if (!inbox_.empty()) {
        // An empty chunk is still a chunk: only none means the end. The queue and receiving_ are
        // both updated before the call, because the completion may set the next receiver.
        QByteArray chunk = std::move(inbox_.front());
        inbox_.pop_front();
        std::exchange(receiving_, nullptr)(std::move(chunk));
    } else if (isEnded_) {
        std::exchange(receiving_, nullptr)(std::nullopt);
    }
}

void WebSocketTransport::cancel() {
    ready_ = nullptr;
    closed_ = nullptr;
    isEnded_ = true;
    if (socket_) {
        socket_->disconnect();
        socket_->close(QWebSocketProtocol::CloseCodeNormal);
    }
    // Messages not yet read are dropped, so a receive after cancel gets none rather than old
    // bytes.
    inbox_.clear();
    if (auto receiving = std::exchange(receiving_, nullptr)) receiving(std::nullopt);
}
