#pragma once

#include "Tolva/Phone/PhoneAccount.h"

class AccountModel;
class DeviceApprovals;

// The application's account as the phone pane reads it.
class AccountForPhones final : public PhoneAccount {
public:
    explicit AccountForPhones(AccountModel& account, QObject* parent = nullptr);

    std::optional<QString> signedInEmail() const override;
    QString server() const override;
    bool isBusy() const override;
    std::optional<QString> error() const override;
    std::vector<Device> devices() const override;
    bool canReachAccount() const override;
    QFuture<void> reload() override;
    QFuture<void> removeDevice(const QString& id) override;
    QFuture<void> signOut() override;

private:
    AccountModel& account_;
};

// The application's device approvals as the phone pane reads them.
class ApprovalsForPhones final : public PhoneApprovals {
public:
    explicit ApprovalsForPhones(DeviceApprovals& approvals, QObject* parent = nullptr);

    std::vector<PendingDevice> pending() const override;
    void approve(const PendingDevice& device) override;
    void deny(const PendingDevice& device) override;

private:
    DeviceApprovals& approvals_;
};
