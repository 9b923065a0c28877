#pragma once

#include "TolvaCore/Daemon/DeviceApproval.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// What the phone pane uses of the user's account: its state, its devices, and the few
// operations the pane starts. Main thread only; `changed` after any change of what it shows.
class PhoneAccount : public QObject {
    Q_OBJECT
public:
    struct Device {
        QString id;
        QString name;
        QString platform;  // "web" for a browser
        friend bool operator==(const Device&, const Device&) = default;
    };

    using QObject::QObject;
    ~PhoneAccount() override;

    // The account's e-mail address while signed in.
    virtual std::optional<QString> signedInEmail() const = 0;
    // The account server's address as typed.
    virtual QString server() const = 0;
    virtual bool isBusy() const = 0;
    virtual std::optional<QString> error() const = 0;
    virtual std::vector<Device> devices() const = 0;
    // A usable server address and a stored token.
    virtual bool canReachAccount() const = 0;
    // Reloads the signed-in account and its devices.
    virtual QFuture<void> reload() = 0;
    virtual QFuture<void> removeDevice(const QString& id) = 0;
    virtual QFuture<void> signOut() = 0;

signals:
    void changed();
    // Signed in or out.
    void stateChanged();
};

// The devices waiting for the user's approval, and the decisions about them.
class PhoneApprovals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PhoneApprovals() override;

    virtual std::vector<PendingDevice> pending() const = 0;
    // Remembers the approval, tells every connected daemon and lists the rest.
    virtual void approve(const PendingDevice& device) = 0;
    // Remembers the denial, tells the daemons and removes the device from the account.
    virtual void deny(const PendingDevice& device) = 0;

signals:
    void pendingChanged();
};
