#pragma once

#include "TolvaCore/Link/LinkTransport.h"

#include <QString>

#include <deque>
#include <memory>

class QTcpSocket;

// Plain TCP straight to a machine's daemon, Nagle off, no proxy.
class TCPTransport final : public LinkTransport {
public:
    TCPTransport(QString host, quint16 port);
    ~TCPTransport() override;

    void start(Completion ready, std::function<void()> closed) override;
    void send(QByteArray bytes, Completion completion) override;
    void receive(std::function<void(std::optional<QByteArray>)> completion) override;
    void cancel() override;

private:
    struct PendingSend {
        qint64 end;  // where the send ends in the bytes handed to the socket
        Completion completion;
    };

    void report(std::optional<LinkError> error);
    void ended();
    void deliver();
    void failPending(const LinkError& error);

    QString host_;
    quint16 port_;
    std::unique_ptr<QTcpSocket> socket_;
    Completion ready_;
    std::function<void()> closed_;
    std::function<void(std::optional<QByteArray>)> receiving_;
    std::deque<PendingSend> sends_;
    qint64 queued_ = 0;
    qint64 written_ = 0;
    bool isEnded_ = false;
};
