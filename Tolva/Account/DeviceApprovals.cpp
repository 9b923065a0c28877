/*
 * Keeps the latest device list of each daemon and derives from them the one list still waiting for
 * a decision. A report arrives through the terminals' signal, is stored under its machine and is
 * answered at once for devices that already have a decision. approve() and deny() record the
 * decision, send it out and end, like a report, in refresh(), which rebuilds the merged list and
 * signals only a difference.
 */
#include "Tolva/Account/DeviceApprovals.h"

#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/Account/AccountModel.h"
#include "TolvaCore/Json/JsonCoding.h"

#include <QPointer>

#include <algorithm>

namespace {

TerminalSessions::MachineChoice choiceOf(const std::optional<QUuid>& machine) {
    return machine ? TerminalSessions::MachineChoice::remote(*machine) : TerminalSessions::MachineChoice::thisMac();
}

bool holdsKey(const DeviceApprovals::Devices& devices, const QString& key) {
    return std::any_of(devices.cbegin(), devices.cend(),
                       [&](const PendingDevice& device) { return device.publicKey == key; });
}

// The devices of `from` whose key `other` lacks, in order.
DeviceApprovals::Devices missingFrom(const DeviceApprovals::Devices& from, const DeviceApprovals::Devices& other) {
    DeviceApprovals::Devices missing;
    for (const PendingDevice& device : from)
        if (!holdsKey(other, device.publicKey)) missing.push_back(device);
    return missing;
}

}  // namespace

DeviceApprovals::DeviceApprovals(DeviceDecisions decisions, TerminalSessions& terminals, AccountModel& account,
                                 QObject* parent)
    : QObject(parent), decisions_(std::move(decisions)), terminals_(terminals), account_(account) {
    connect(&terminals_, &TerminalSessions::onDevicesPending, this,
            [this](const std::optional<QUuid>& machine, const Devices& devices) { devicesPending(devices, machine); });
}

void DeviceApprovals::devicesPending(const Devices& devices, const std::optional<QUuid>& machine) {
    // The report replaces the machine's former one whole, so an empty report takes that daemon's
    // devices out of the merge.
    lists_[machine] = devices;
    // Decisions taken while this daemon was away, or on another's behalf, reach it now.
    for (const PendingDevice& device : devices) {
        const auto decision = decisions_.decision(device);
        if (decision == DeviceDecisions::Decision::deny) terminals_.denyDevice(device.publicKey, choiceOf(machine));
        if (decision == DeviceDecisions::Decision::approve)
            terminals_.approveDevice(device.publicKey, choiceOf(machine));
    }
    refresh();
}

void DeviceApprovals::refresh() {
    std::vector<std::pair<QString, const Devices*>> machines;
    // Sorted by the id's text below, as the map orders by QUuid's own comparison. The pointers
    // stay valid because lists_ doesn't change here.
    for (const auto& [machine, devices] : lists_)
        if (machine) machines.emplace_back(JsonCoding::uuidText(*machine), &devices);
    std::sort(machines.begin(), machines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Devices> ordered;
    const auto local = lists_.find(std::nullopt);
    ordered.push_back(local == lists_.end() ? Devices() : local->second);
    for (const auto& [id, devices] : machines) ordered.push_back(*devices);

    Devices result = decisions_.undecided(ordered);
    // With pending_ {A, B} and result {B, C}, added is {C} and removed is {A}. A mere change of
    // order passes this test too and is signalled with both lists empty.
    if (result == pending_) return;
    const Devices added = missingFrom(result, pending_);
    const Devices removed = missingFrom(pending_, result);
    // Replaced only after both differences are taken from the old list, and before the signals, so
    // that a listener reading pending() finds the new one.
    pending_ = std::move(result);
    emit pendingChanged();
    emit onChange(added, removed);
}

void DeviceApprovals::approve(const PendingDevice& device) {
    decisions_.record(device, DeviceDecisions::Decision::approve);
    terminals_.approveDevice(device.publicKey, TerminalSessions::MachineChoice::every());
    // The reference may point into pending(), so don't read device after this call.
    refresh();
}

void DeviceApprovals::deny(const PendingDevice& chosen) {
    // A copy first: the refresh below replaces `pending()`, which the caller may have chosen from.
    const PendingDevice device = chosen;
    decisions_.record(device, DeviceDecisions::Decision::deny);
    terminals_.denyDevice(device.publicKey, TerminalSessions::MachineChoice::every());
    refresh();
    // Later, on the main thread: the caller goes on at once.
    QMetaObject::invokeMethod(
        &account_,
        [account = QPointer(&account_), device] {
            // Tested when the queued call runs, since the session may have ended in between; the
            // removal is then skipped.
            if (account && account->client() && account->hasSession())
                account->removeDeniedDevice(device.id, device.publicKey);
        },
        Qt::QueuedConnection);
}
