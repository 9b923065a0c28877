#pragma once

// A real tolvad with its direct link switched on at a free loopback port, and stand-ins for
// hosts that refuse or never answer, for tests of this side of the machine link.

#include "DaemonTesting.h"

#include "TolvaCore/JsonCoding.h"
#include "TolvaCore/Link/MachineLink.h"

#include <QFuture>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <netinet/in.h>

namespace LinkTesting {

using namespace DaemonTesting;

// A port nothing listens on right now.
inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

template <class T>
T waitFor(const QFuture<T>& future) {
    EXPECT_TRUE(eventually([&] { return future.isFinished(); }));
    return future.result();
}

class LinkedDaemon {
public:
    LinkedDaemon() : port_(freePort()) {
        control_ = daemon_.connect();
        control_->send(R"({"role":"control","protocol":1})" "\n");
        request(QStringLiteral(R"({"type":"network_enable","enabled":true,"port":%1,"networks":[]})").arg(port_));
        nextEvent("network");
        QFile file(daemon_.directory() + "/network.json");
        file.open(QIODevice::ReadOnly);
        const auto json = JsonCoding::parse(file.readAll());
        publicKeyText_ = json ? QString::fromStdString(json->value("public_key", "")) : QString();
        publicKey_ = QByteArray::fromBase64(publicKeyText_.toLatin1());
    }

    const RealDaemon& daemon() const { return daemon_; }
    quint16 port() const { return port_; }
    const QByteArray& publicKey() const { return publicKey_; }
    const QString& publicKeyText() const { return publicKeyText_; }

    void request(const QString& json) { control_->send(json.toUtf8() + '\n'); }

    // The next control event of this type on the Mac's own connection, others skipped.
    std::optional<Json> nextEvent(const std::string& type) {
        for (;;) {
            const qsizetype end = pending_.indexOf('\n');
            if (end < 0) {
                const auto chunk = control_->receive();
                if (!chunk) return std::nullopt;
                pending_ += *chunk;
                continue;
            }
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            const auto event = JsonCoding::parse(line);
            if (event && event->is_object() && event->value("type", "") == type) return *event;
        }
    }

    // An offer of the daemon, taken before this returns.
    MachineLink::Pairing offer(const QString& id, int seconds = 600) {
        const QByteArray secret(32, char(id.size() + 0x40));
        request(QStringLiteral(R"({"type":"pairing_offer","id":"%1","secret":"%2","seconds":%3})")
                    .arg(id, QString::fromLatin1(secret.toBase64()))
                    .arg(seconds));
        request(QStringLiteral(R"({"type":"network_status"})"));
        nextEvent("network");
        return {id, secret};
    }

    void stop() { control_->send(R"({"type":"shutdown"})" "\n"); }

private:
    RealDaemon daemon_;
    quint16 port_;
    std::shared_ptr<SocketStream> control_;
    QByteArray pending_;
    QByteArray publicKey_;
    QString publicKeyText_;
};

// Takes connections and never says a word.
class SilentHost {
public:
    explicit SilentHost(const QString& address = QStringLiteral("127.0.0.3")) {
        server_.listen(QHostAddress(address), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (auto* socket = server_.nextPendingConnection()) socket->setParent(&server_);
        });
    }
    quint16 port() const { return server_.serverPort(); }
    bool isListening() const { return server_.isListening(); }

private:
    QTcpServer server_;
};

inline MachineLink::Identity newIdentity() { return machine_link::KeyPair::generate().private_key; }

}  // namespace LinkTesting
