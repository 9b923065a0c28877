#pragma once

#include "TolvaCore/Daemon/DaemonStream.h"
#include "TolvaCore/Link/LinkTransport.h"

#include "link/initiator.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class QThread;
class QTimer;
class MachineLink;

// One stream of a machine link: one daemon connection, the same bytes as on "daemon.sock".
class LinkStream final : public DaemonStream {
public:
    // A reader this far behind loses the stream; the link and its other streams go on.
    static constexpr qsizetype backlogLimit = 64 * 1024 * 1024;

    LinkStream(std::uint32_t id, std::weak_ptr<MachineLink> link) : id_(id), link_(std::move(link)) {}

    std::uint32_t id() const { return id_; }

    std::optional<QByteArray> receive() override;
    void send(QByteArray bytes) override;
    void sendAndWait(QByteArray bytes) override;
    void close() override;

private:
    friend class MachineLink;
    // False when the chunk would put the reader past the backlog limit; nothing is taken then.
    bool deliver(QByteArray chunk);
    void finish();

    const std::uint32_t id_;
    const std::weak_ptr<MachineLink> link_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> chunks_;
    qsizetype buffered_ = 0;
    bool ended_ = false;
};

// This side of a machine link to another machine's daemon: the transport, the handshake as
// initiator and the streams over it. Everything but the owner's calls runs on a thread of
// the link's own, where the transport lives.
class MachineLink : public std::enable_shared_from_this<MachineLink> {
public:
    struct Welcome {
        QString device;  // the other machine's id for this one
        QString hostname;
        QString name;
        friend bool operator==(const Welcome&, const Welcome&) = default;
    };
    struct Pairing {
        QString offer;
        QByteArray secret;  // the offer's 32 bytes
    };
    using Identity = machine_link::Key;
    using ConnectResult = std::expected<Welcome, LinkError>;
    using Duration = std::chrono::milliseconds;

    static constexpr Duration pairingTimeout = machine_link::kPairingConnectLimit;
    static constexpr Duration reconnectTimeout = machine_link::kReconnectLimit;

    // Over TCP to the host and port; nothing happens before connect().
    static std::shared_ptr<MachineLink> make(const QString& host, quint16 port);
    static std::shared_ptr<MachineLink> make(std::unique_ptr<LinkTransport> transport);
    ~MachineLink();
    MachineLink(const MachineLink&) = delete;
    MachineLink& operator=(const MachineLink&) = delete;

    // Runs once, on the link's thread, when the link closes. Set it before connect().
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

    // Starts the transport and the handshake; once. The link is closed before a failure
    // is given. The future finishes on the link's thread.
    QFuture<ConnectResult> connect(const Identity& identity, const QByteArray& peerKey, const QString& name,
                                   const std::optional<Pairing>& pairing, Duration timeout);
    // A new stream, registered and opened; on a link that is not open, one that has ended.
    // Not from the link's own thread (onClose runs there).
    std::shared_ptr<LinkStream> openStream();
    // From any thread, any number of times.
    void close();

private:
    friend class LinkStream;
    struct Token {};

public:
    MachineLink(Token, std::unique_ptr<LinkTransport> transport);

private:
    using Clock = machine_link::Initiator::Clock;

    void post(std::function<void(MachineLink&)> action);
    void start(machine_link::Initiator::Options options, std::function<void(ConnectResult)> fulfil);
    void transportReady(std::optional<LinkError> error);
    void receiveNext();
    void received(std::optional<QByteArray> chunk);
    void settle();
    void flush(std::function<void()> done = {});
    void armTimer();
    void closeHere();
    void finishConnect(ConnectResult result);

    // On the link's thread.
    void sendOnStream(std::uint32_t id, QByteArray bytes, std::function<void()> done);
    void closeStream(std::uint32_t id);

    QThread* thread_;
    QObject* context_;  // lives on thread_; posts go through it
    std::unique_ptr<LinkTransport> transport_;
    std::optional<machine_link::Initiator> initiator_;
    std::function<void(ConnectResult)> fulfil_;
    std::map<std::uint32_t, std::shared_ptr<LinkStream>> streams_;
    std::map<std::uint64_t, std::function<void()>> waiting_;  // sends whose callers wait
    std::uint64_t nextWaiting_ = 0;
    QTimer* timer_ = nullptr;
    bool isReady_ = false;
    bool isClosed_ = false;
    std::function<void()> onClose_;
};
