#pragma once

// A real tolvad with its direct link switched on at a free loopback port, and stand-ins for
// hosts that refuse or never answer, for tests of this side of the machine link.

#include "DaemonTesting.h"

#include "TolvaCore/Json/JsonCoding.h"
#include "TolvaCore/Link/MachineLink.h"
#include "TolvaCore/Link/PairingCode.h"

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

// A real tolvad with its direct link on; it can be stopped and started again over the same
// folder, which keeps its key, port and paired devices.
class LinkedDaemon {
public:
    LinkedDaemon() {
        start();
        // A port found free can be taken by another program before the daemon binds it: another
        // one is tried then.
        for (int tried = 0; tried < 20 && !listensAtAFreePort(); ++tried) {}
        QFile file(dir_.filePath(QStringLiteral("network.json")));
        file.open(QIODevice::ReadOnly);
        const auto json = JsonCoding::parse(file.readAll());
        publicKeyText_ = json ? QString::fromStdString(json->value("public_key", "")) : QString();
        publicKey_ = QByteArray::fromBase64(publicKeyText_.toLatin1());
    }
    ~LinkedDaemon() { run_.abandon(); }
    LinkedDaemon(const LinkedDaemon&) = delete;
    LinkedDaemon& operator=(const LinkedDaemon&) = delete;

    QString directory() const { return dir_.path(); }
    QString socketPath() const { return dir_.filePath(QStringLiteral("daemon.sock")); }
    std::shared_ptr<SocketStream> connect() const { return std::make_shared<SocketStream>(socketPath()); }
    quint16 port() const { return port_; }
    const QByteArray& publicKey() const { return publicKey_; }
    const QString& publicKeyText() const { return publicKeyText_; }

    // Starts the daemon and opens the Mac's own control connection.
    void start() {
        Platform::ProcessRunner::Request run{QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolvad"),
                                             {QStringLiteral("server"), QStringLiteral("--dir"), dir_.path()},
                                             {},
                                             {},
                                             {},
                                             {}};
        run_ = Platform::ProcessRunner::start(run, [](Platform::ProcessRunner::Outcome) {});
        for (int i = 0; i < 3000 && !connect()->isConnected(); ++i) std::this_thread::sleep_for(20ms);
        control_ = connect();
        pending_.clear();
        control_->send(R"({"role":"control","protocol":1})"
                       "\n");
        nextEvent("welcome");
    }
    // Ends the process, and with it every link to it.
    void stop() {
        run_.abandon();
        for (int i = 0; i < 3000 && connect()->isConnected(); ++i) std::this_thread::sleep_for(20ms);
    }

    void request(const QString& json) { control_->send(json.toUtf8() + '\n'); }

    // The next control event of this type on the Mac's own connection, others skipped.
    std::optional<nlohmann::json> nextEvent(const std::string& type) {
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
    // The status after every request sent so far.
    nlohmann::json status() {
        request(QStringLiteral(R"({"type":"network_status"})"));
        return nextEvent("network").value_or(nlohmann::json());
    }

    // The devices paired with the daemon, as its "network.json" keeps them.
    nlohmann::json devices() const {
        QFile file(dir_.filePath(QStringLiteral("network.json")));
        file.open(QIODevice::ReadOnly);
        const auto json = JsonCoding::parse(file.readAll());
        return json ? json->value("devices", nlohmann::json::array()) : nlohmann::json::array();
    }

    // An offer of the daemon, taken before this returns.
    MachineLink::Pairing offer(const QString& id, int seconds = 600) {
        const QByteArray secret(32, char(id.size() + 0x40));
        request(QStringLiteral(R"({"type":"pairing_offer","id":"%1","secret":"%2","seconds":%3})")
                    .arg(id, QString::fromLatin1(secret.toBase64()))
                    .arg(seconds));
        status();
        return {id, secret};
    }

    // A pairing link to this daemon at these hosts, as the phone pane writes it.
    QString pairingLink(const QStringList& hosts, const QString& offerId,
                        const QString& name = QStringLiteral("Studio")) {
        const auto pairing = offer(offerId);
        const PairingCode code(
            {{name, hosts, port_, publicKeyText_, pairing.offer, QString::fromLatin1(pairing.secret.toBase64())}});
        return code.url(QStringLiteral("tolva"))->toString();
    }

private:
    // Switches the link on at a port found free; false when the daemon could not listen there.
    bool listensAtAFreePort() {
        port_ = freePort();
        request(QStringLiteral(R"({"type":"network_enable","enabled":true,"port":%1,"networks":[]})").arg(port_));
        const auto status = nextEvent("network");
        return status && status->value("/status/listening"_json_pointer, false);
    }

    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/tolvad-XXXXXX")};
    quint16 port_ = 0;
    Platform::ProcessRunner::Run run_;
    std::shared_ptr<SocketStream> control_;
    QByteArray pending_;
    QByteArray publicKey_;
    QString publicKeyText_;
};

// Takes connections and never says a word.
class SilentHost {
public:
    explicit SilentHost(const QString& address = QStringLiteral("127.0.0.3"), quint16 port = 0) {
        server_.listen(QHostAddress(address), port);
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
