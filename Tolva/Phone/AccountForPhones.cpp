#include "Tolva/Phone/AccountForPhones.h"

#include "Tolva/Account/AccountModel.h"
#include "Tolva/Account/DeviceApprovals.h"

AccountForPhones::AccountForPhones(AccountModel& account, QObject* parent) : PhoneAccount(parent), account_(account) {
    connect(&account_, &AccountModel::changed, this, &PhoneAccount::changed);
    connect(&account_, &AccountModel::devicesChanged, this, &PhoneAccount::changed);
    connect(&account_, &AccountModel::stateChanged, this, &PhoneAccount::stateChanged);
}

std::optional<QString> AccountForPhones::signedInEmail() const {
    if (!account_.state().signedIn) return std::nullopt;
    return account_.state().email;
}

QString AccountForPhones::server() const { return account_.server(); }

bool AccountForPhones::isBusy() const { return account_.isBusy(); }

std::optional<QString> AccountForPhones::error() const { return account_.error(); }

std::vector<PhoneAccount::Device> AccountForPhones::devices() const {
    std::vector<Device> devices;
    for (const Account::Device& device : account_.devices())
        devices.push_back({device.id, device.name, device.platform});
    return devices;
}

bool AccountForPhones::canReachAccount() const { return account_.client().has_value() && account_.hasSession(); }

QFuture<void> AccountForPhones::reload() { return account_.reloadAccount(); }

QFuture<void> AccountForPhones::removeDevice(const QString& id) { return account_.removeDevice(id); }

QFuture<void> AccountForPhones::signOut() { return account_.signOut(); }

ApprovalsForPhones::ApprovalsForPhones(DeviceApprovals& approvals, QObject* parent)
    : PhoneApprovals(parent), approvals_(approvals) {
    connect(&approvals_, &DeviceApprovals::pendingChanged, this, &PhoneApprovals::pendingChanged);
}

std::vector<PendingDevice> ApprovalsForPhones::pending() const { return approvals_.pending(); }

void ApprovalsForPhones::approve(const PendingDevice& device) { approvals_.approve(device); }

void ApprovalsForPhones::deny(const PendingDevice& device) { approvals_.deny(device); }
