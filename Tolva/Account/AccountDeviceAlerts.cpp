/*
 * Turns news of devices on the account into desktop notifications, and clicks on them into a
 * denial or the phone settings pane. News comes by three routes: the account's device list, the
 * terminals' announcement of an added device, and changes in the devices waiting for approval. The
 * baseline, kept in the user defaults, holds one account and the ids already known for it, so a
 * restart does not announce them again. The list and the announcement can report the same device,
 * so both check the baseline and a set of ids already alerted.
 */
#include "Tolva/Account/AccountDeviceAlerts.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Desktop/Notifications.h"
#include "Platform/UserDefaults.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/Account/AccountModel.h"
#include "Tolva/Account/DeviceApprovals.h"
#include "TolvaCore/Json/JsonCoding.h"
#include "TolvaCore/TolvaLog.h"
#include "TolvaUI/Settings/SettingsPane.h"

#include <QGuiApplication>
#include <QPointer>

namespace {

const QString signedInCategory = QStringLiteral("account-device");
const QString approvalCategory = QStringLiteral("device-approval");
const QString denyAction = QStringLiteral("deny");

// An absent or unlisted platform compares unequal to both names and gets the general title.
QString signedInTitle(const std::optional<QString>& platform) {
    if (platform == QLatin1String("web")) return QStringLiteral("New browser signed in");
    if (platform == QLatin1String("ios")) return QStringLiteral("New iPhone signed in");
    return QStringLiteral("New device signed in");
}

QString waitingTitle(const std::optional<QString>& platform) {
    if (platform == QLatin1String("web")) return QStringLiteral("New browser wants to connect");
    if (platform == QLatin1String("ios")) return QStringLiteral("New iPhone wants to connect");
    return QStringLiteral("New device wants to connect");
}

// Anything malformed gives nullopt, the same as nothing stored: observeAccount then records the
// current devices without alerting.
std::optional<AccountDeviceAlerts::Baseline> readBaseline(const QVariant& stored) {
    const auto json = JsonCoding::parse(stored.toByteArray());
    if (!json || !json->is_object()) return std::nullopt;
    try {
        AccountDeviceAlerts::Baseline baseline{JsonCoding::required<QString>(*json, "account"), {}};
        const nlohmann::json& known = json->at("known");
        if (!known.is_array()) return std::nullopt;
        for (const nlohmann::json& id : known) baseline.known.insert(id.get<QString>());
        return baseline;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// The baseline is read before observeAccount runs; otherwise the first list would replace the
// stored one unannounced. The closing call covers an account that was loaded before the signals
// were connected.
AccountDeviceAlerts::AccountDeviceAlerts(AccountModel& account, TerminalSessions& terminals, DeviceApprovals& approvals,
                                         Platform::Notifications& notifications, Platform::UserDefaults& defaults,
                                         QObject* parent)
    : QObject(parent), account_(account), terminals_(terminals), approvals_(approvals), notifications_(notifications),
      defaults_(defaults), baseline_(readBaseline(defaults.value(baselineKey))) {
    notifications_.setCategory(approvalCategory, {{denyAction, QStringLiteral("Deny")}});
    connect(&notifications_, &Platform::Notifications::responded, this, &AccountDeviceAlerts::handleResponse);
    connect(&terminals_, &TerminalSessions::onAccountDeviceAdded, this,
            [this](const PairedDevice& device, const std::optional<QString>& platform, bool pending) {
                accountDeviceAdded(device.id, device.name, platform, pending);
            });
    connect(&approvals_, &DeviceApprovals::onChange, this, &AccountDeviceAlerts::approvalsChanged);
    connect(&account_, &AccountModel::stateChanged, this, &AccountDeviceAlerts::observeAccount);
    connect(&account_, &AccountModel::devicesChanged, this, &AccountDeviceAlerts::observeAccount);
    observeAccount();
}

void AccountDeviceAlerts::observeAccount() {
    const auto& state = account_.state();
    // An empty list is never recorded: as a new account's baseline it would make every device in
    // the next list look new.
    if (!state.signedIn || account_.devices().isEmpty()) return;
    QSet<QString> ids;
    for (const Account::Device& device : account_.devices()) ids.insert(device.id);
    // The first list seen for an account is taken as known. With a baseline for one account and B
    // and C listed under another, B and C are saved and nobody is alerted.
    if (!baseline_ || baseline_->account != state.email) return saveBaseline(state.email, ids);
    for (const Account::Device& device : account_.devices()) {
        // Where this machine can approve devices no sign-in alert is shown, but the ids still join
        // the baseline below.
        if (terminals_.canApproveDevices() || baseline_->known.contains(device.id) || alerted_.contains(device.id))
            continue;
        alertSignedIn(device.id, device.name, device.platform);
    }
    // A union, so a device that leaves the list and returns is not new again: known {A, B} and a
    // list of {B, C} alerts C and saves {A, B, C}.
    saveBaseline(baseline_->account, baseline_->known | ids);
}

void AccountDeviceAlerts::accountDeviceAdded(const QString& id, const QString& name,
                                             const std::optional<QString>& platform, bool pending) {
    // Returning before the baseline is touched leaves a pending id unknown, so a later list can
    // still alert it.
    if (pending || terminals_.canApproveDevices()) return;
    const auto& state = account_.state();
    if (!state.signedIn || alerted_.contains(id)) return;
    // Without a baseline for this account the alert still goes out, but nothing is saved: a
    // baseline of this one id would make the account's other devices look new.
    if (baseline_ && baseline_->account == state.email) {
        if (baseline_->known.contains(id)) return;
        saveBaseline(baseline_->account, baseline_->known | QSet<QString>{id});
    }
    alertSignedIn(id, name, platform);
}

void AccountDeviceAlerts::approvalsChanged(const std::vector<PendingDevice>& added,
                                           const std::vector<PendingDevice>& removed) {
    for (const PendingDevice& device : added) {
        // An id is asked about once; its removal below does not clear it from the set.
        if (asked_.contains(device.id)) continue;
        asked_.insert(device.id);
        // Carries all that a denial needs, so handleResponse looks nothing up. An absent platform
        // travels as an empty string and is turned back there.
        deliver(QStringLiteral("device-approval.") + device.id, approvalCategory, waitingTitle(device.platform),
                QStringLiteral("“") + device.name +
                    QStringLiteral("” signed in to your Tolva account. To allow it, click here and pick the code it "
                                   "shows."),
                {{"id", device.id},
                 {"name", device.name},
                 {"publicKey", device.publicKey},
                 {"platform", device.platform.value_or(QString())}});
    }
    if (removed.empty()) return;
    QStringList identifiers;
    // Must match the identifier delivered above, or the notification of a device no longer waiting
    // would stay.
    for (const PendingDevice& device : removed) identifiers << QStringLiteral("device-approval.") + device.id;
    notifications_.removeDelivered(identifiers);
}

void AccountDeviceAlerts::alertSignedIn(const QString& id, const QString& name,
                                        const std::optional<QString>& platform) {
    // Marked before delivery, whose failure is only logged, so a failed alert is not tried again.
    alerted_.insert(id);
    deliver(QStringLiteral("account-device.") + id, signedInCategory, signedInTitle(platform),
            name +
                QStringLiteral(" signed in to your Tolva account. If this wasn't you, remove it in Settings › Mobile."),
            {});
}

void AccountDeviceAlerts::deliver(const QString& identifier, const QString& category, const QString& title,
                                  const QString& body, const QHash<QString, QString>& userInfo) {
    Platform::whenFinished(notifications_.add({identifier, category, title, body, userInfo}), this,
                           [](const std::optional<QString>& failure) {
                               if (failure)
                                   qCInfo(TolvaLog::app()).noquote()
                                       << QStringLiteral("发不出新设备的通知：%1").arg(*failure);
                           });
}

// Updates the copy in memory and the stored one together, in the shape readBaseline expects:
// {"account": "a", "known": ["x", "y"]}.
void AccountDeviceAlerts::saveBaseline(const QString& account, const QSet<QString>& known) {
    baseline_ = Baseline{account, known};
    nlohmann::json ids = nlohmann::json::array();
    for (const QString& id : known) ids.push_back(id);
    defaults_.setValue(baselineKey,
                       QByteArray::fromStdString(nlohmann::json{{"account", account}, {"known", ids}}.dump()));
}

void AccountDeviceAlerts::handleResponse(const QString& category, const QString& action,
                                         const QHash<QString, QString>& userInfo) {
    if (category == approvalCategory && action == denyAction) {
        // Without both the id and the key nothing is denied, and the settings stay closed too.
        if (!userInfo.contains("id") || !userInfo.contains("publicKey")) return;
        const QString platform = userInfo.value("platform");
        approvals_.deny({userInfo.value("id"), userInfo.value("name"), userInfo.value("publicKey"),
                         platform.isEmpty() ? std::nullopt : std::optional(platform)});
        return;
    }
    if ((category == approvalCategory || category == signedInCategory) &&
        action == Platform::Notifications::defaultAction)
        openPhoneSettings();
}

void AccountDeviceAlerts::openPhoneSettings() {
    // Chosen before the settings open, and kept in the defaults even when nothing can open them
    // yet.
    SettingsPanes::select(defaults_, SettingsPane::phone);
    if (openSettings_)
        openSettings_();
    else
        pendingOpen_ = true;
}

// A click can arrive before there is a way to open the settings; it is remembered and replayed
// here once.
void AccountDeviceAlerts::setOpenSettings(std::function<void()> open) {
    openSettings_ = std::move(open);
    if (!pendingOpen_) return;
    // Cleared first, because openPhoneSettings sets it again if the function given is empty.
    pendingOpen_ = false;
    openPhoneSettings();
}
