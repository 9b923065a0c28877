/*
 * Answers the account and approval interfaces from plain fields that a test fills in, read afresh
 * at each call. Operations append a line of text to calls, so a test can check their order and
 * arguments. The account's operations change none of its other fields, and its signals go out
 * through announce(); a decided approval leaves the waiting list and emits the change itself.
 */
#pragma once

#include "Tolva/Phone/PhoneAccount.h"

#include <QStringList>

// An account and approvals the test sets, recording the operations the pane starts.
class ScriptedPhoneAccount final : public PhoneAccount {
public:
    std::optional<QString> email;
    QString serverAddress;
    bool busy = false;
    std::optional<QString> lastError;
    std::vector<Device> accountDevices;
    bool reachable = false;
    QStringList calls;

    std::optional<QString> signedInEmail() const override { return email; }
    QString server() const override { return serverAddress; }
    bool isBusy() const override { return busy; }
    std::optional<QString> error() const override { return lastError; }
    std::vector<Device> devices() const override { return accountDevices; }
    bool canReachAccount() const override { return reachable; }
    QFuture<void> reload() override { return record(QStringLiteral("reload")); }
    QFuture<void> removeDevice(const QString& id) override { return record(QStringLiteral("remove ") + id); }
    QFuture<void> signOut() override { return record(QStringLiteral("sign out")); }

    // After the test changed a field.
    void announce(bool stateToo = false) {
        emit changed();
        if (stateToo) emit stateChanged();
    }

private:
    // The future is finished on return, so nothing stays pending; removeDevice("a") leaves "remove
    // a" in calls.
    QFuture<void> record(const QString& call) {
        calls << call;
        return QtFuture::makeReadyFuture();
    }
};

class ScriptedPhoneApprovals final : public PhoneApprovals {
public:
    std::vector<PendingDevice> waiting;
    QStringList calls;

    std::vector<PendingDevice> pending() const override { return waiting; }
    void approve(const PendingDevice& device) override { decide(QStringLiteral("approve "), device); }
    void deny(const PendingDevice& device) override { decide(QStringLiteral("deny "), device); }

private:
    void decide(const QString& what, const PendingDevice& device) {
        calls << what + device.name;
        // Comes before the signal, so a slot that reads pending() sees the shortened list.
        std::erase(waiting, device);
        emit pendingChanged();
    }
};
