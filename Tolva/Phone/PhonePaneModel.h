#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "Tolva/Phone/PhoneAccount.h"
#include "TolvaCore/Link/MachineNetworkStatus.h"
#include "TolvaCore/Link/PairedPhone.h"
#include "TolvaCore/Link/PairingCode.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class MobileSettings;
class RemoteMachineAccess;
class TerminalDaemon;
class TerminalSessions;

// The state behind the phone pane: every machine's network status, polled every two seconds
// while the pane shows, the pairing in progress with its offers, and the actions of the
// pane's rows. Main thread only.
class PhonePaneModel final : public QObject {
    Q_OBJECT
public:
    // None: this machine.
    using MachineKey = std::optional<QUuid>;
    struct Machine {
        MachineKey key;
        QString name;
        std::shared_ptr<TerminalDaemon> daemon;
    };
    struct Pairing {
        QUuid id;
        PairingCode code;
        QUrl url;
        QImage image;
        std::map<MachineKey, QSet<QString>> devicesBefore;
        std::map<MachineKey, QString> offers;
        std::map<MachineKey, QString> names;
    };
    using Phone = PairedPhone<MachineKey>;
    enum class Route { tailscale, local, relay, unknown };

    static constexpr auto pollInterval = std::chrono::seconds(2);
    static constexpr auto pairingLifetime = std::chrono::seconds(600);
    static inline const QString failedPairing =
        QStringLiteral("No machine is ready for iPhone yet. Check that the port isn't in use.");

    struct Models {
        TerminalSessions& terminals;
        RemoteMachineAccess& machines;
        MobileSettings& mobile;
        PhoneAccount& account;
        PhoneApprovals& approvals;
    };
    // `scheme` is the pairing links' scheme; `qrImage` draws a link (none when it can't).
    PhonePaneModel(Models models, QString scheme, std::function<std::optional<QImage>(const QString&)> qrImage,
                   Platform::MainExecutor& executor = Platform::MainExecutor::main(), QObject* parent = nullptr);
    ~PhonePaneModel() override;

    // While shown: the polling and the account reload; stopping also withdraws the pairing.
    void start();
    void stop();

    const std::map<MachineKey, MachineNetworkStatus>& statuses() const { return statuses_; }
    bool hasLoadedStatuses() const { return hasLoadedStatuses_; }
    const std::optional<Pairing>& pairing() const { return pairing_; }
    const std::optional<QString>& message() const { return message_; }
    const std::optional<PendingDevice>& wrongCode() const { return wrongCode_; }
    void clearWrongCode();

    std::vector<Machine> daemonMachines() const;
    bool anyMachineReady() const;
    std::map<MachineKey, QString> machineNames() const;
    std::vector<Phone> pairedPhones() const;
    std::vector<PhoneAccount::Device> accountPhones() const;
    std::vector<PhoneAccount::Device> browserDevices() const;
    std::optional<QString> pairingHint() const;
    std::optional<Route> route(const QStringList& devices) const;
    // The same from given values: the first machine in order that knows one of the devices
    // decides, a link before the bare list of connected devices.
    static std::optional<Route> route(const QStringList& devices, const std::vector<MachineKey>& machines,
                                      const std::map<MachineKey, MachineNetworkStatus>& statuses);
    static std::optional<QString> pairingHint(bool hasMachines,
                                              const std::map<MachineKey, MachineNetworkStatus>& statuses);
    // Whether a machine of the pairing lists a device it did not have when offered.
    bool isPaired() const;
    // The machine's devices that are new since the offer, in its status's order.
    std::vector<PairedDevice> newDevices(const MachineKey& machine) const;

    // Every machine's status once, one after another; writes only what changed.
    QFuture<void> refreshStatuses();
    void selectNetworks(const QStringList& networks, const MachineKey& machine);
    void pair();
    void endPairing();
    void pickCode(const QString& code, const PendingDevice& device);
    void denyDevice(const PendingDevice& device);
    void removePhone(const Phone& phone);
    void removeAccountDevice(const QString& id);

    PhoneAccount& account() const { return models_.account; }
    PhoneApprovals& approvals() const { return models_.approvals; }
    MobileSettings& mobile() const { return models_.mobile; }

signals:
    void statusesChanged();
    void loadedChanged();
    void pairingChanged();
    void messageChanged();
    void wrongCodeChanged();

private:
    Platform::Task<> refreshStatusesTask();
    void poll();
    void setStatus(const MachineKey& machine, const std::optional<MachineNetworkStatus>& status);
    void setPairing(std::optional<Pairing> pairing);
    void setMessage(std::optional<QString> message);

    Models models_;
    QString scheme_;
    std::function<std::optional<QImage>(const QString&)> qrImage_;
    Platform::MainExecutor& executor_;
    std::map<MachineKey, MachineNetworkStatus> statuses_;
    bool hasLoadedStatuses_ = false;
    std::optional<Pairing> pairing_;
    std::optional<QString> message_;
    std::optional<PendingDevice> wrongCode_;
    bool isRunning_ = false;
    Platform::ScheduledAction nextPoll_;
    Platform::ScheduledAction expiry_;
};
