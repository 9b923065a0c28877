#pragma once

#include "TolvaCore/Daemon/DeviceApproval.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class AccountModel;
class TerminalSessions;

// The devices of the account that some daemon holds back until the user decides, merged
// over the local daemon and the ssh machines' daemons, without those already decided. The
// user's decisions go to the daemons; a denied device also leaves the account. Main thread only.
class DeviceApprovals final : public QObject {
    Q_OBJECT
public:
    using Devices = std::vector<PendingDevice>;

    DeviceApprovals(DeviceDecisions decisions, TerminalSessions& terminals, AccountModel& account,
                    QObject* parent = nullptr);

    // In display order: the local daemon's, then each machine's by its id.
    const Devices& pending() const { return pending_; }
    const DeviceDecisions& decisions() const { return decisions_; }
    // One daemon's report (machine none: the local daemon).
    void devicesPending(const Devices& devices, const std::optional<QUuid>& machine);
    void refresh();
    void approve(const PendingDevice& device);
    void deny(const PendingDevice& device);

signals:
    void pendingChanged();
    // The devices that joined and left `pending`, matched by public key.
    void onChange(const DeviceApprovals::Devices& added, const DeviceApprovals::Devices& removed);

private:
    DeviceDecisions decisions_;
    TerminalSessions& terminals_;
    AccountModel& account_;
    Devices pending_;
    // The latest report of each daemon.
    std::map<std::optional<QUuid>, Devices> lists_;
};
