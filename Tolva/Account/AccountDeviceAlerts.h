#pragma once

#include "TolvaCore/Daemon/DeviceApproval.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class AccountModel;
class DeviceApprovals;
class TerminalSessions;
namespace Platform {
class Notifications;
class UserDefaults;
}  // namespace Platform

// The desktop notifications about the account's devices: one when a device newly signs in to
// the account (while the local daemon does not approve devices itself), one for each device
// that newly waits for approval, with a Deny button. A click opens the settings at the phone
// pane. The devices already known are kept in the defaults, so a device that joined while
// the application was not running is announced at the next launch. Main thread only.
class AccountDeviceAlerts final : public QObject {
    Q_OBJECT
public:
    struct Baseline {
        QString account;
        QSet<QString> known;
    };
    static inline const QString baselineKey = QStringLiteral("accountDeviceBaseline");

    AccountDeviceAlerts(AccountModel& account, TerminalSessions& terminals, DeviceApprovals& approvals,
                        Platform::Notifications& notifications, Platform::UserDefaults& defaults,
                        QObject* parent = nullptr);

    // How a click opens the settings window; a click that came before runs it at once.
    void setOpenSettings(std::function<void()> open);
    const std::optional<Baseline>& baseline() const { return baseline_; }

    void observeAccount();
    void accountDeviceAdded(const QString& id, const QString& name, const std::optional<QString>& platform,
                            bool pending);
    void approvalsChanged(const std::vector<PendingDevice>& added, const std::vector<PendingDevice>& removed);
    void handleResponse(const QString& category, const QString& action, const QHash<QString, QString>& userInfo);
    void openPhoneSettings();

private:
    void alertSignedIn(const QString& id, const QString& name, const std::optional<QString>& platform);
    void saveBaseline(const QString& account, const QSet<QString>& known);
    void deliver(const QString& identifier, const QString& category, const QString& title, const QString& body,
                 const QHash<QString, QString>& userInfo);

    AccountModel& account_;
    TerminalSessions& terminals_;
    DeviceApprovals& approvals_;
    Platform::Notifications& notifications_;
    Platform::UserDefaults& defaults_;
    std::optional<Baseline> baseline_;
    QSet<QString> alerted_;
    QSet<QString> asked_;
    std::function<void()> openSettings_;
    bool pendingOpen_ = false;
};
