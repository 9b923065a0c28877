#include "TolvaCore/tests/LinkTesting.h"
#include "TolvaCore/tests/ScriptedResponder.h"

#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/Link/WebSocketTransport.h"

#include "link/tests/responder_peer.h"

#include <QWebSocket>
#include <QWebSocketServer>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace LinkTesting;
using machine_link::FrameKind;

namespace {

// Counts how often a link's close callback ran; the link runs it on its own thread.
struct CloseCount {
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    std::function<void()> callback() const {
        return [count = count] { ++*count; };
    }
    int value() const { return *count; }
};

// A link connected to a scripted responder that welcomes it.
struct ScriptedLink {
    ScriptedResponder responder;
    std::shared_ptr<MachineLink> link = MachineLink::make(QStringLiteral("127.0.0.1"), responder.port());
    CloseCount closes;
    MachineLink::ConnectResult result;

    explicit ScriptedLink(machine_link::Welcome welcome = {"DEVICE", "box", "Box", false}) {
        link->setOnClose(closes.callback());
        auto connected = link->connect(newIdentity(), responder.publicKey(), "Guest", std::nullopt, 10s);
        EXPECT_TRUE(responder.waitUntil([](auto& peer) { return peer.hello().has_value(); }));
        responder.act([&](auto& peer) { peer.welcome(welcome); });
        result = Testing::resultOf(connected);
    }
};

std::vector<machine_link::testing::ReceivedFrame> framesOf(ScriptedResponder& responder, std::uint8_t kind) {
    std::vector<machine_link::testing::ReceivedFrame> found;
    responder.waitUntil([&](auto& peer) {
        found.clear();
        for (const auto& frame : peer.frames) {
            if (frame.kind == kind) found.push_back(frame);
        }
        return true;
    });
    return found;
}

}  // namespace

TEST(MachineLink, PairsWithARealDaemonAndCarriesItsConnections) {
    LinkedDaemon daemon;
    const auto identity = newIdentity();
    const auto pairing = daemon.offer(QStringLiteral("AB12CD34"));

    auto link = MachineLink::make(QStringLiteral("127.0.0.1"), daemon.port());
    const auto welcome = Testing::resultOf(
        link->connect(identity, daemon.publicKey(), QStringLiteral("Guest Mac"), pairing, MachineLink::pairingTimeout));
    ASSERT_TRUE(welcome) << welcome.error().description().toStdString();
    EXPECT_FALSE(welcome->device.isEmpty());
    EXPECT_FALSE(welcome->hostname.isEmpty());

    auto control = link->openStream();
    auto second = link->openStream();
    EXPECT_EQ(control->id(), 1u);
    EXPECT_EQ(second->id(), 3u);
    DaemonClient client(control);
    EXPECT_TRUE(eventually([&] { return client.isReady(); }));
    second->close();

    // The pairing is kept: the same key connects without an offer.
    auto again = MachineLink::make(QStringLiteral("127.0.0.1"), daemon.port());
    const auto known = Testing::resultOf(again->connect(identity, daemon.publicKey(), QStringLiteral("Guest Mac"),
                                                        std::nullopt, MachineLink::reconnectTimeout));
    ASSERT_TRUE(known);
    EXPECT_EQ(known->device, welcome->device);

    // A used offer is gone.
    auto reused = MachineLink::make(QStringLiteral("127.0.0.1"), daemon.port());
    const auto refused = Testing::resultOf(reused->connect(newIdentity(), daemon.publicKey(), QStringLiteral("Other"),
                                                           pairing, MachineLink::pairingTimeout));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().isRefusal()) << refused.error().description().toStdString();
}

TEST(MachineLink, FailsToConnectWithTheCauseAndClosesFirst) {
    LinkedDaemon daemon;
    SilentHost silent;
    ASSERT_TRUE(silent.isListening());
    const struct {
        const char* what;
        QString host;
        quint16 port;
        QByteArray key;
        LinkError::Kind kind;
        QString reason;
    } cases[] = {
        {"nothing listens", "127.0.0.1", freePort(), daemon.publicKey(), LinkError::Kind::transport, {}},
        {"the host never answers", "127.0.0.3", silent.port(), daemon.publicKey(), LinkError::Kind::handshake,
         "timeout"},
        {"the daemon does not know this key", "127.0.0.1", daemon.port(), daemon.publicKey(),
         LinkError::Kind::handshake, "refused"},
        {"another daemon's key", "127.0.0.1", daemon.port(), QByteArray(32, 7), LinkError::Kind::handshake, "refused"},
        {"no key at all", "127.0.0.1", daemon.port(), QByteArray(5, 1), LinkError::Kind::handshake, "bad key"},
    };
    for (const auto& c : cases) {
        CloseCount closes;
        auto link = MachineLink::make(c.host, c.port);
        link->setOnClose(closes.callback());
        const auto result =
            Testing::resultOf(link->connect(newIdentity(), c.key, QStringLiteral("Guest"), std::nullopt, 1s));
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().kind, c.kind) << c.what << ": " << result.error().description().toStdString();
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(result.error().reason, c.reason) << c.what;
        }
        EXPECT_TRUE(eventually([&] { return closes.value() == 1; })) << c.what;
        EXPECT_TRUE(link->openStream()->receive() == std::nullopt) << c.what;
    }
}

TEST(MachineLink, ReadsTheWelcomeAsTheInitiatorMust) {
    {
        ScriptedLink scripted({"DEV", "", "", false});
        ASSERT_TRUE(scripted.result);
        EXPECT_EQ(*scripted.result, (MachineLink::Welcome{"DEV", "", ""}));
    }
    ScriptedLink pending({"DEV", "box", "Box", true});
    ASSERT_FALSE(pending.result);
    EXPECT_EQ(pending.result.error().kind, LinkError::Kind::pendingApproval);
    EXPECT_TRUE(eventually([&] { return pending.closes.value() == 1; }));
}

TEST(MachineLink, CutsStreamsIntoFramesAndFollowsThePeersFrames) {
    ScriptedLink scripted;
    ASSERT_TRUE(scripted.result);
    auto& responder = scripted.responder;
    // A ping at once after the handshake.
    EXPECT_TRUE(responder.waitUntil(
        [](auto& peer) { return !peer.frames.empty() && peer.frames[0].stream == 0 && peer.frames[0].kind == 4; }));

    auto first = scripted.link->openStream();
    auto second = scripted.link->openStream();
    first->sendAndWait(QByteArray(65515, 'x'));
    first->sendAndWait(QByteArray());
    // The empty frame may come a moment after the bytes.
    EXPECT_TRUE(responder.waitUntil([](auto& peer) {
        return peer.data_bytes == 65515 && std::count_if(peer.frames.begin(), peer.frames.end(),
                                                         [](const auto& frame) { return frame.kind == 2; }) == 3;
    }));
    const auto opens = framesOf(responder, 1);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].stream, 1u);
    EXPECT_EQ(opens[1].stream, 3u);
    const auto data = framesOf(responder, 2);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0].payload.size(), 65514u);
    EXPECT_EQ(data[1].payload.size(), 1u);
    EXPECT_EQ(data[2].payload.size(), 0u);

    // Frames for streams that are not open leave the link and the others alone.
    responder.act([](auto& peer) {
        peer.send(9, FrameKind::data, machine_link::ByteView(reinterpret_cast<const std::uint8_t*>("lost"), 4));
        peer.send(7, FrameKind::close);
        peer.send(3, FrameKind::open);
        peer.send(3, FrameKind::data, machine_link::ByteView(reinterpret_cast<const std::uint8_t*>("hello"), 5));
        peer.send(1, FrameKind::close);
    });
    EXPECT_EQ(second->receive(), QByteArray("hello"));
    EXPECT_EQ(first->receive(), std::nullopt);
    // Closed by the peer: closing it here sends nothing; the other one sends its close.
    first->close();
    second->close();
    EXPECT_TRUE(responder.waitUntil([](auto& peer) {
        return std::any_of(peer.frames.begin(), peer.frames.end(), [](auto& f) { return f.kind == 3; });
    }));
    const auto closes = framesOf(responder, 3);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].stream, 3u);
    EXPECT_EQ(scripted.closes.value(), 0);

    // A frame too short to name a stream and a kind ends the link.
    responder.act([](auto& peer) {
        const std::uint8_t four[] = {0, 0, 0, 1};
        peer.send_plaintext(four);
    });
    EXPECT_TRUE(responder.waitUntilEnded());
    EXPECT_TRUE(eventually([&] { return scripted.closes.value() == 1; }));
    scripted.link->close();
    scripted.link->close();
    EXPECT_EQ(scripted.link->openStream()->receive(), std::nullopt);
    EXPECT_EQ(scripted.closes.value(), 1);
}

TEST(MachineLink, AReaderFarBehindLosesItsStreamAndTheLinkGoesOn) {
    ScriptedLink scripted;
    ASSERT_TRUE(scripted.result);
    auto behind = scripted.link->openStream();
    auto reading = scripted.link->openStream();
    const std::vector<std::uint8_t> piece(32768, 'z');
    const int pieces = int(LinkStream::backlogLimit / qsizetype(piece.size())) + 1;
    scripted.responder.act([&](auto& peer) {
        for (int i = 0; i < pieces; ++i) peer.send(behind->id(), FrameKind::data, piece);
        peer.send(reading->id(), FrameKind::data, machine_link::ByteView(piece.data(), 10));
    });
    EXPECT_EQ(reading->receive(), QByteArray(10, 'z'));
    EXPECT_TRUE(scripted.responder.waitUntil([&](auto& peer) {
        return std::any_of(peer.frames.begin(), peer.frames.end(),
                           [&](auto& f) { return f.kind == 3 && f.stream == behind->id(); });
    }));
    // What it had taken is still there to read, then its end.
    qsizetype read = 0;
    while (const auto chunk = behind->receive()) read += chunk->size();
    EXPECT_EQ(read, LinkStream::backlogLimit);
    EXPECT_EQ(scripted.closes.value(), 0);
    scripted.responder.act(
        [&](auto& peer) { peer.send(reading->id(), FrameKind::data, machine_link::ByteView(piece.data(), 3)); });
    EXPECT_EQ(reading->receive(), QByteArray(3, 'z'));
}

TEST(MachineLink, ClosingAStreamKeepsTheChunksAlreadyReceived) {
    ScriptedLink scripted;
    ASSERT_TRUE(scripted.result);
    auto closing = scripted.link->openStream();
    auto marker = scripted.link->openStream();
    const std::vector<std::uint8_t> kept{'k', 'e', 'p', 't'};
    scripted.responder.act([&](auto& peer) {
        peer.send(closing->id(), FrameKind::data, kept);
        peer.send(marker->id(), FrameKind::data, kept);
    });
    // The link hands frames over in order: the marker's chunk comes after the other one.
    EXPECT_EQ(marker->receive(), QByteArray("kept"));
    closing->close();
    EXPECT_EQ(closing->receive(), QByteArray("kept"));
    EXPECT_EQ(closing->receive(), std::nullopt);
}

TEST(MachineLink, ALinkThatHearsNothingAfterAPingCloses) {
    ScriptedLink scripted;
    ASSERT_TRUE(scripted.result);
    auto stream = scripted.link->openStream();
    // The responder stays silent; the link gives up on its own.
    EXPECT_TRUE(eventually([&] { return scripted.closes.value() == 1; }));
    EXPECT_EQ(stream->receive(), std::nullopt);
    EXPECT_TRUE(scripted.responder.waitUntilEnded());
}

namespace {

// A relay in miniature: each WebSocket it takes is joined to a TCP connection to the daemon.
class RelayStandIn {
public:
    explicit RelayStandIn(quint16 daemonPort) : server_(QStringLiteral("relay"), QWebSocketServer::NonSecureMode) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this, daemonPort] {
            QWebSocket* socket = server_.nextPendingConnection();
            socket->setParent(&server_);
            auto* daemon = new QTcpSocket(socket);
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, daemon,
                             [daemon](const QByteArray& bytes) { daemon->write(bytes); });
            QObject::connect(daemon, &QTcpSocket::readyRead, socket,
                             [socket, daemon] { socket->sendBinaryMessage(daemon->readAll()); });
            daemon->connectToHost(QHostAddress::LocalHost, daemonPort);
            // A text message means nothing to the link.
            socket->sendTextMessage(QStringLiteral("hello"));
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/relay").arg(server_.serverPort())); }

private:
    QWebSocketServer server_;
};

// Answers every upgrade with 404.
class NotFoundServer {
public:
    NotFoundServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            socket->setParent(&server_);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/relay").arg(server_.serverPort())); }

private:
    QTcpServer server_;
};

}  // namespace

TEST(MachineLink, RunsOverAWebSocketThroughARelay) {
    LinkedDaemon daemon;
    RelayStandIn relay(daemon.port());
    auto link = MachineLink::make(std::make_unique<WebSocketTransport>(relay.url()));
    const auto welcome =
        Testing::resultOf(link->connect(newIdentity(), daemon.publicKey(), QStringLiteral("Guest"),
                                        daemon.offer(QStringLiteral("RELAY001")), MachineLink::pairingTimeout));
    ASSERT_TRUE(welcome) << welcome.error().description().toStdString();
    DaemonClient client(link->openStream());
    EXPECT_TRUE(eventually([&] { return client.isReady(); }));

    NotFoundServer missing;
    auto refused = MachineLink::make(std::make_unique<WebSocketTransport>(missing.url()));
    const auto result = Testing::resultOf(refused->connect(newIdentity(), daemon.publicKey(), QStringLiteral("Guest"),
                                                           std::nullopt, MachineLink::reconnectTimeout));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), LinkError::refused(404)) << result.error().description().toStdString();
}

TEST(WebSocketTransport, PassesTextOnAsAnEmptyChunkAndEndsAfterCancel) {
    QWebSocketServer server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode);
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        QWebSocket* socket = server.nextPendingConnection();
        socket->setParent(&server);
        socket->sendTextMessage(QStringLiteral("text"));
        socket->sendBinaryMessage("bytes");
    });
    WebSocketTransport transport(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
    std::optional<std::optional<LinkError>> ready;
    transport.start([&](std::optional<LinkError> error) { ready = error; }, [] {});
    ASSERT_TRUE(eventually([&] { return ready.has_value(); }));
    ASSERT_EQ(*ready, std::nullopt);

    std::vector<std::optional<QByteArray>> chunks;
    for (int i = 0; i < 2; ++i) {
        transport.receive([&](std::optional<QByteArray> chunk) { chunks.push_back(chunk); });
        ASSERT_TRUE(eventually([&] { return chunks.size() == std::size_t(i + 1); }));
    }
    EXPECT_EQ(chunks, (std::vector<std::optional<QByteArray>>{QByteArray(), QByteArray("bytes")}));

    transport.cancel();
    std::optional<std::optional<LinkError>> sent;
    transport.send("late", [&](std::optional<LinkError> error) { sent = error; });
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(*sent, LinkError::closed());
    std::optional<std::optional<QByteArray>> received;
    transport.receive([&](std::optional<QByteArray> chunk) { received = chunk; });
    EXPECT_TRUE(eventually([&] { return received.has_value(); }));
    EXPECT_EQ(*received, std::nullopt);
}
