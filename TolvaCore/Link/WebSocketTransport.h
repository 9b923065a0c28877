/*
 * Declares a transport whose callbacks and inbox hold its state between socket signals; ready_
 * being set means that connecting is still undecided.
 */
#pragma once

#include "TolvaCore/Link/LinkTransport.h"

#include <QUrl>

#include <deque>
#include <memory>

class QWebSocket;

// The link's bytes in binary WebSocket messages, through a relay endpoint.
class WebSocketTransport final : public LinkTransport {
public:
    explicit WebSocketTransport(QUrl url);
    ~WebSocketTransport() override;

    void start(Completion ready, std::function<void()> closed) override;
    void send(QByteArray bytes, Completion completion) override;
    void receive(std::function<void(std::optional<QByteArray>)> completion) override;
    void cancel() override;

    // 4194304 bytes, given to the socket in start as the cap on one incoming message.
    static constexpr quint64 messageLimit = 4 * 1024 * 1024;

private:
    void report(std::optional<LinkError> error);
    void arrived(QByteArray chunk);
    void deliver();

    QUrl url_;
    std::unique_ptr<QWebSocket> socket_;
    Completion ready_;
    std::function<void()> closed_;
    std::function<void(std::optional<QByteArray>)> receiving_;
    // Messages that came while no receive was waiting, oldest first.
    std::deque<QByteArray> inbox_;
    bool isEnded_ = false;
};
