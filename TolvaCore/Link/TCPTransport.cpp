/*
 * Carries the link's bytes over one socket and turns its signals into callbacks. start has to come
 * first, since send and receive are refused until it has made the socket. The outcome of
 * connecting goes to ready_ through report; a later failure or disconnect goes through ended,
 * which fails the waiting sends, serves the reader and calls closed_. Bytes that arrive stay in
 * the socket until a receive asks for them.
 */
#include "TolvaCore/Link/TCPTransport.h"

#include <QNetworkProxy>
#include <QTcpSocket>

namespace {
constexpr qint64 chunkLimit = 65536;
}

TCPTransport::TCPTransport(QString host, quint16 port) : host_(std::move(host)), port_(port) {}

TCPTransport::~TCPTransport() {
    // The slots capture this, and a socket closing in its own destructor can still emit, when the
    // callbacks declared after socket_ are already gone.
    if (socket_) socket_->disconnect();
}

void TCPTransport::start(Completion ready, std::function<void()> closed) {
    ready_ = std::move(ready);
    closed_ = std::move(closed);
    socket_ = std::make_unique<QTcpSocket>();
    socket_->setProxy(QNetworkProxy::NoProxy);
    QObject::connect(socket_.get(), &QTcpSocket::connected, [this] {
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        report(std::nullopt);
    });
    QObject::connect(socket_.get(), &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
        // Before readiness a failure is the connect's; a peer that closes is an end.
        if (ready_) return report(LinkError::transport(socket_->errorString()));
        ended();
    });
    QObject::connect(socket_.get(), &QTcpSocket::disconnected, [this] { ended(); });
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { deliver(); });
    QObject::connect(socket_.get(), &QTcpSocket::bytesWritten, [this](qint64 count) {
        written_ += count;
        // A send is done once the running total reaches its end: sends of 10 and 5 bytes end at 10
        // and 15, so 12 written bytes finish only the first. The entry leaves the queue before its
        // completion runs, as that may send again.
        while (!sends_.empty() && sends_.front().end <= written_) {
            auto completion = std::move(sends_.front().completion);
            sends_.pop_front();
            completion(std::nullopt);
        }
    });
    socket_->connectToHost(host_, port_);
}

void TCPTransport::report(std::optional<LinkError> error) {
    if (!ready_) return;
    auto ready = std::exchange(ready_, nullptr);
    ready(std::move(error));
}

void TCPTransport::ended() {
    if (ready_) return report(LinkError::closed());
    isEnded_ = true;
    failPending(LinkError::closed());
    deliver();
    if (closed_) closed_();
}

void TCPTransport::failPending(const LinkError& error) {
    auto sends = std::exchange(sends_, {});
    for (auto& send : sends) send.completion(error);
}

void TCPTransport::send(QByteArray bytes, Completion completion) {
    if (!socket_ || isEnded_ || socket_->state() != QAbstractSocket::ConnectedState) {
        return completion(LinkError::closed());
    }
    if (socket_->write(bytes) != bytes.size()) return completion(LinkError::transport(socket_->errorString()));
    queued_ += bytes.size();
    sends_.push_back({queued_, std::move(completion)});
}

void TCPTransport::receive(std::function<void(std::optional<QByteArray>)> completion) {
    if (!socket_) return completion(std::nullopt);
    receiving_ = std::move(completion);
    // Later, on the event loop, so that a reader that asks again at once does not recurse.
    QMetaObject::invokeMethod(socket_.get(), [this] { deliver(); }, Qt::QueuedConnection);
}

void TCPTransport::deliver() {
    if (!receiving_ || !socket_) return;
    // Buffered bytes go before the end, so a reader still gets what came before the close. 150000
    // bytes take three receives: 65536, 65536 and 18928.
    if (socket_->bytesAvailable() > 0) {
        std::exchange(receiving_, nullptr)(socket_->read(chunkLimit));
    } else if (isEnded_ || socket_->state() != QAbstractSocket::ConnectedState) {
        std::exchange(receiving_, nullptr)(std::nullopt);
    }
}

void TCPTransport::cancel() {
    ready_ = nullptr;
    closed_ = nullptr;
    isEnded_ = true;
    if (socket_) {
        // The slots go before abort, whose signals would otherwise run ended in the middle of the
        // cancel.
        socket_->disconnect();
        socket_->abort();
    }
    failPending(LinkError::closed());
    if (auto receiving = std::exchange(receiving_, nullptr)) receiving(std::nullopt);
}
