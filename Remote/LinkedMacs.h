#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "Remote/LinkedMac.h"
#include "TolvaCore/Git/WorkspaceHosts.h"
#include "TolvaCore/Link/MachineLink.h"
#include "TolvaCore/RemoteMachine.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class DaemonClient;
class LinkBridge;
class WorkspaceHost;

// The link of the moment of one linked Mac, shared with the threads of its guest bridge and
// with its workspace hosts, so they always reach the current link.
class LinkBox {
public:
    // Puts the link in and gives the one it replaces.
    std::shared_ptr<MachineLink> swap(std::shared_ptr<MachineLink> link);
    // A new stream of the current link; none without one.
    std::shared_ptr<LinkStream> openStream() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<MachineLink> current_;
};

// The link state of one linked Mac. Outside the model: clang reads a nested type with member
// initialisers as not default-constructible until the enclosing type is complete.
struct LinkedMacState {
    enum class Case { offline, connecting, connected, unpaired };
    Case state = Case::connecting;
    QString message;  // for offline
    static LinkedMacState offline(QString message) { return {Case::offline, std::move(message)}; }
    friend bool operator==(const LinkedMacState&, const LinkedMacState&) = default;
};

// The other Macs this one is paired with: their list and its file, one link and daemon
// client per Mac kept up with back-off, each Mac's state, a guest bridge per Mac and
// workspace hosts on their daemons. Main thread.
class LinkedMacs final : public QObject, public WorkspaceHosts::Machines {
    Q_OBJECT

public:
    using State = LinkedMacState;
    // The outcome of pairing one machine of a link: no failure means paired.
    struct PairingResult {
        QString name;
        std::optional<QString> failure;
        friend bool operator==(const PairingResult&, const PairingResult&) = default;
    };
    // None while the secret store can't be reached; asked again at the next need.
    using IdentityLoader = std::function<QFuture<std::optional<MachineLink::Identity>>()>;

    static QString unreachableMessage();
    static QString approvalMessage();
    static QString reconnectingMessage();
    static QString damagedLinkFailure();
    static QString expiredLinkFailure();
    static QString unpairedMessage();
    // How a Mac's state shows as a connection, in settings and in the sidebar.
    static RemoteConnectionState connectionState(const State& state);
    // The waits between failed passes.
    static constexpr std::chrono::seconds backOff[] = {std::chrono::seconds(1), std::chrono::seconds(2),
                                                       std::chrono::seconds(5), std::chrono::seconds(10),
                                                       std::chrono::seconds(30)};

    // Reads and connects nothing yet.
    LinkedMacs(QString file, QString bridgeRoot, QString deviceName, IdentityLoader loadIdentity,
               Platform::MainExecutor& executor = Platform::MainExecutor::main(), QObject* parent = nullptr);
    ~LinkedMacs() override;

    // The name links made from now on give this computer.
    void setDeviceName(QString name) { deviceName_ = std::move(name); }
    const QString& deviceName() const { return deviceName_; }
    const std::vector<LinkedMac>& macs() const { return macs_; }
    // Notifies only when the list differs.
    void setMacs(std::vector<LinkedMac> macs);
    const QHash<QUuid, State>& states() const { return states_; }
    // `connecting` for a Mac without a state.
    State state(const QUuid& id) const;
    bool isLinked(const QUuid& id) const;
    bool serves(const QUuid& machine) const override { return isLinked(machine); }
    // The daemon client of a Mac whose link is up; none otherwise.
    DaemonClient* client(const QUuid& id) const;
    std::vector<QUuid> clientIds() const;

    // A workspace host on the Mac's daemon once its client is ready; none before.
    std::shared_ptr<WorkspaceHost> workspaceHost(const QUuid& id) override;
    // The same host whatever the client; its requests fail while the Mac has no link.
    std::shared_ptr<WorkspaceHost> host(const QUuid& id);
    QString bridgeDirectory(const QUuid& id) const;
    QString bridgeSocket(const QUuid& id) const;
    const QString& file() const { return file_; }

    // Reads the file and starts every Mac.
    void load();
    void save();

    // None when the text holds no pairing link; else one result per machine, in the link's order.
    QFuture<std::optional<std::vector<PairingResult>>> pair(const QString& link);
    // Records a paired Mac (renewing the entry of one with the same key), saves, starts it.
    void add(LinkedMac mac);
    void remove(const QUuid& id);
    // Restarts a Mac unless its client is up.
    void reconnect(const QUuid& id);
    void reconnectAll();

    void connectMac(const QUuid& id);
    void disconnectMac(const QUuid& id);
    void rename(const QUuid& id, const QString& name);
    void updateAddresses(const QUuid& id, const QStringList& addresses, quint16 port);

signals:
    void macsChanged();
    void statesChanged();
    void clientsChanged();

private:
    struct Dialled {
        std::shared_ptr<MachineLink> link;
        MachineLink::Welcome welcome;
    };
    using DialResult = std::expected<Dialled, LinkError>;

    std::optional<LinkedMac> find(const QUuid& id) const;
    void setState(const QUuid& id, State state);
    std::shared_ptr<LinkBox> linkBox(const QUuid& id);
    void openBridge(const QUuid& id);
    // One load at a time, however many Macs wait for it: two loads could each make a key.
    QFuture<std::optional<MachineLink::Identity>> identity();
    QFuture<DialResult> dial(const LinkedMac& mac, const std::optional<MachineLink::Identity>& identity);
    Platform::Task<> keepConnected(QUuid id, std::shared_ptr<bool> cancelled);
    // Finishes once the client has closed; cancelled with the client.
    QFuture<bool> watchClient(const QUuid& id, DaemonClient& client);
    QFuture<bool> after(Platform::MainExecutor::Duration delay);
    Platform::Task<std::optional<std::vector<PairingResult>>> pairing(QString text);

    const QString file_;
    const QString bridgeRoot_;
    QString deviceName_;
    const IdentityLoader loadIdentity_;
    Platform::MainExecutor& executor_;
    std::vector<LinkedMac> macs_;
    QHash<QUuid, State> states_;
    std::map<QUuid, std::unique_ptr<DaemonClient>> clients_;
    QHash<QUuid, std::shared_ptr<bool>> tasks_;  // a Mac's connection task, by its cancel mark
    QHash<QUuid, std::shared_ptr<LinkBox>> links_;
    QHash<QUuid, std::shared_ptr<LinkBridge>> bridges_;
    std::optional<MachineLink::Identity> identity_;
    std::optional<QFuture<std::optional<MachineLink::Identity>>> loadingIdentity_;
    bool keepUnreadable_ = false;  // the file did not decode: kept aside before it is replaced
};
