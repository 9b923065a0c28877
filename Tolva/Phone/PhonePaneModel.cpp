/*
 * Keeps the phone pane's state current by asking the machines' daemons for their network status,
 * and runs pairing on top of those answers. While started, a poll refreshes the statuses and
 * schedules the next poll once it has finished; answers pass through setStatus, which signals only
 * real changes. Pairing opens an offer on each ready machine, remembers the devices known at that
 * moment, and counts as done when a later status lists another one. Offers are withdrawn on
 * expiry, on a new pairing and on stop, so starting and stopping must follow the pane's
 * visibility.
 */
#include "Tolva/Phone/PhonePaneModel.h"

#include "Platform/Async/FutureWatch.h"
#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/Phone/MobileSettings.h"
#include "TolvaCore/Remote/RemoteMachineAccess.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QRandomGenerator>

#include <set>

namespace {

// The platform value that marks an account device as a browser; devices with another value are
// listed as phones.
const QString web = QStringLiteral("web");

bool isReady(const MachineNetworkStatus& status) {
    return std::holds_alternative<MachineNetworkStatus::Ready>(status.reachability());
}

// 32 bytes from the system's secure generator.
QByteArray pairingSecret() {
    // Left uninitialized because the next line overwrites it all: 32 / 4 = 8 words of four bytes
    // each.
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), secret.size() / 4);
    return secret;
}

// The first eight hex digits of a random UUID, in capitals: 3f2a9c1e-... gives 3F2A9C1E.
QString offerID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper(); }

}  // namespace

PhonePaneModel::PhonePaneModel(Models models, QString scheme,
                               std::function<std::optional<QImage>(const QString&)> qrImage,
                               Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), models_(models), scheme_(std::move(scheme)), qrImage_(std::move(qrImage)), executor_(executor) {
    // Not tied to start: a change of the account's state refreshes the statuses also while the
    // polling is stopped.
    connect(&models_.account, &PhoneAccount::stateChanged, this, [this] { refreshStatuses(); });
}

// Destroying the model withdraws open offers too, so a code can't outlive the object that tracks
// it.
PhonePaneModel::~PhonePaneModel() { stop(); }

void PhonePaneModel::start() {
    if (isRunning_) return;
    isRunning_ = true;
    poll();
    if (models_.account.canReachAccount()) {
        Platform::whenFinished(models_.account.reload(), this, [this] { refreshStatuses(); });
    } else {
        refreshStatuses();
    }
}

void PhonePaneModel::stop() {
    // Cleared first: a refresh still under way can't be called back here, but when it finishes
    // while stopped it finds this false and schedules no further poll.
    isRunning_ = false;
    nextPoll_.cancel();
    expiry_.cancel();
    endPairing();
}

void PhonePaneModel::poll() {
    // Goes on also when a daemon went away under the request.
    auto* watcher = new QFutureWatcher<void>(this);
    // Connected before the future is set, so that a refresh that is already finished is not
    // missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (!isRunning_) return;
        // The first finished refresh counts as loaded even if no machine answered; otherwise the
        // pane would wait forever with no daemon running.
        if (!hasLoadedStatuses_) {
            hasLoadedStatuses_ = true;
            emit loadedChanged();
        }
        // The interval runs from the end of one refresh to the start of the next, so a slow daemon
        // stretches the cycle instead of piling up requests. A refresh that takes 3 seconds gives
        // a poll about every 5.
        nextPoll_ = executor_.schedule(pollInterval, [this] { poll(); });
    });
    watcher->setFuture(refreshStatuses());
}

void PhonePaneModel::clearWrongCode() {
    if (!wrongCode_) return;
    wrongCode_.reset();
    emit wrongCodeChanged();
}

// This machine comes first, then the remote ones in the order of the machine list; those without a
// daemon are left out. The order matters to route, where the first match decides. The list shares
// ownership of the daemons, so don't hold it across a wait.
std::vector<PhonePaneModel::Machine> PhonePaneModel::daemonMachines() const {
    std::vector<Machine> found;
    if (const auto& local = models_.terminals.daemon())
        found.push_back({std::nullopt, models_.mobile.displayName(), local});
    for (const RemoteMachine& machine : models_.machines.machines())
        if (const auto daemon = models_.terminals.remoteDaemons().value(machine.id))
            found.push_back({machine.id, machine.name, daemon});
    return found;
}

bool PhonePaneModel::anyMachineReady() const {
    return std::any_of(statuses_.begin(), statuses_.end(), [](const auto& entry) { return isReady(entry.second); });
}

std::map<PhonePaneModel::MachineKey, QString> PhonePaneModel::machineNames() const {
    std::map<MachineKey, QString> names;
    for (const Machine& machine : daemonMachines()) names[machine.key] = machine.name;
    return names;
}

// Gathers one entry per machine and device, then lets Phone::group turn them into phones. Machines
// without a known status contribute nothing, so a phone known only there is absent until that
// machine answers.
std::vector<PhonePaneModel::Phone> PhonePaneModel::pairedPhones() const {
    std::vector<Phone::Entry> entries;
    for (const Machine& machine : daemonMachines())
        if (const auto status = statuses_.find(machine.key); status != statuses_.end())
            for (const PairedDevice& device : status->second.devices) entries.push_back({machine.key, device});
    return Phone::group(entries);
}

namespace {

// Leaves out devices still waiting for approval, since the pane shows those in a section of their
// own. The comparison with `browsers` picks one side: true keeps only web devices, false only the
// others, so an account device is never in both lists.
std::vector<PhoneAccount::Device> accountDevices(const PhoneAccount& account, const PhoneApprovals& approvals,
                                                 bool browsers) {
    QSet<QString> pending;
    for (const PendingDevice& device : approvals.pending()) pending.insert(device.id);
    std::vector<PhoneAccount::Device> kept;
    for (const PhoneAccount::Device& device : account.devices())
        if ((device.platform == web) == browsers && !pending.contains(device.id)) kept.push_back(device);
    return kept;
}

}  // namespace

std::vector<PhoneAccount::Device> PhonePaneModel::accountPhones() const {
    return accountDevices(models_.account, models_.approvals, false);
}

std::vector<PhoneAccount::Device> PhonePaneModel::browserDevices() const {
    return accountDevices(models_.account, models_.approvals, true);
}

std::optional<QString> PhonePaneModel::pairingHint() const { return pairingHint(!daemonMachines().empty(), statuses_); }

// The order of the checks matters: a single ready machine is enough for no hint, and the empty map
// must be handled before the all-off test, because all_of is true for an empty range and would
// wrongly ask to check a network.
std::optional<QString> PhonePaneModel::pairingHint(bool hasMachines,
                                                   const std::map<MachineKey, MachineNetworkStatus>& statuses) {
    if (std::any_of(statuses.begin(), statuses.end(), [](const auto& entry) { return isReady(entry.second); }))
        return std::nullopt;
    if (!hasMachines) return QStringLiteral("No machine is ready for iPhone yet.");
    if (statuses.empty()) return QStringLiteral("Can't read the machines' connection settings.");
    if (std::all_of(statuses.begin(), statuses.end(), [](const auto& entry) {
            return std::holds_alternative<MachineNetworkStatus::Off>(entry.second.reachability());
        }))
        return QStringLiteral("Check a network in step 2 first.");
    return QStringLiteral("No machine can be reached directly right now. See step 2.");
}

std::optional<PhonePaneModel::Route> PhonePaneModel::route(const QStringList& devices) const {
    std::vector<MachineKey> order;
    for (const Machine& machine : daemonMachines()) order.push_back(machine.key);
    return route(devices, order, statuses_);
}

// Within a machine the links are searched before the connected list. A link without an address
// goes through the relay; one with an address is split into Tailscale and local. For example, if
// the first machine only lists the phone as connected while the second has a local link to it, the
// answer is unknown, since the first machine that knows the phone decides.
std::optional<PhonePaneModel::Route> PhonePaneModel::route(const QStringList& devices,
                                                           const std::vector<MachineKey>& machines,
                                                           const std::map<MachineKey, MachineNetworkStatus>& statuses) {
    for (const MachineKey& machine : machines) {
        const auto status = statuses.find(machine);
        if (status == statuses.end()) continue;
        for (const MachineNetworkStatus::Link& link : status->second.links) {
            if (!devices.contains(link.device)) continue;
            if (!link.address) return Route::relay;
            return NetworkAddress::isTailscale(*link.address) ? Route::tailscale : Route::local;
        }
        for (const QString& connected : status->second.connected)
            if (devices.contains(connected)) return Route::unknown;
    }
    return std::nullopt;
}

// Empty without a pairing, for a machine that got no offer, and for one whose status is gone. With
// a and b known at the offer and a, c, b listed now, the result is c.
std::vector<PairedDevice> PhonePaneModel::newDevices(const MachineKey& machine) const {
    std::vector<PairedDevice> found;
    if (!pairing_) return found;
    const auto before = pairing_->devicesBefore.find(machine);
    const auto status = statuses_.find(machine);
    if (before == pairing_->devicesBefore.end() || status == statuses_.end()) return found;
    for (const PairedDevice& device : status->second.devices)
        if (!before->second.contains(device.id)) found.push_back(device);
    return found;
}

// Looks only at machines that got an offer, and one new device on one of them is enough. Computed
// from the current statuses each time, so it turns true with the refresh that brings the device.
bool PhonePaneModel::isPaired() const {
    if (!pairing_) return false;
    return std::any_of(pairing_->devicesBefore.begin(), pairing_->devicesBefore.end(),
                       [this](const auto& entry) { return !newDevices(entry.first).empty(); });
}

QFuture<void> PhonePaneModel::refreshStatuses() { return Platform::launch(this, refreshStatusesTask()); }

Platform::Task<> PhonePaneModel::refreshStatusesTask() {
    // Only weakly across the waits: a daemon that goes meanwhile (its machine removed) ends
    // its request, and this refresh with it.
    std::vector<std::pair<MachineKey, std::weak_ptr<TerminalDaemon>>> machines;
    for (const Machine& machine : daemonMachines()) machines.emplace_back(machine.key, machine.daemon);
    for (const auto& machine : machines) {
        QFuture<std::optional<MachineNetworkStatus>> asked;
        // The strong pointer lives only within this if statement, so it is released before the
        // wait below and does not keep a removed machine's daemon alive.
        if (const auto daemon = machine.second.lock())
            asked = daemon->network(std::nullopt, std::nullopt, std::nullopt);
        else
            continue;
        const std::optional<MachineNetworkStatus> answer = co_await Platform::awaitedOrDropped(asked);
        // A missing answer is passed on as well and erases the old status, so an unresponsive
        // machine stops counting as ready.
        setStatus(machine.first, answer);
    }
    // Drops statuses of machines that were not in the list taken at the start, such as one removed
    // since the last refresh; the loop above never visits those.
    std::set<MachineKey> keys;
    for (const auto& machine : machines) keys.insert(machine.first);
    if (std::erase_if(statuses_, [&](const auto& entry) { return !keys.contains(entry.first); }) > 0)
        emit statusesChanged();
}

// None removes the entry. Signals only when the map really changes, because the pane rebuilds its
// rows on that signal and would otherwise do so with every poll.
void PhonePaneModel::setStatus(const MachineKey& machine, const std::optional<MachineNetworkStatus>& status) {
    const auto current = statuses_.find(machine);
    if (!status) {
        if (current == statuses_.end()) return;
        statuses_.erase(current);
    } else {
        if (current != statuses_.end() && current->second == *status) return;
        statuses_[machine] = *status;
    }
    emit statusesChanged();
}

// Does nothing if the machine has no daemon now. The answer carries the machine's new status, so
// the choice shows without waiting for the next poll.
void PhonePaneModel::selectNetworks(const QStringList& networks, const MachineKey& machine) {
    for (const Machine& candidate : daemonMachines()) {
        if (candidate.key != machine) continue;
        // An empty list switches the phone listener off.
        const auto answer = networks.isEmpty() ? candidate.daemon->network(false, std::nullopt, std::nullopt)
                                               : candidate.daemon->network(true, std::nullopt, networks);
        Platform::whenFinished(answer, this, [this, machine](const std::optional<MachineNetworkStatus>& status) {
            // Unlike in a refresh, a missing answer keeps the old status here.
            if (status) setStatus(machine, status);
        });
        return;
    }
}

void PhonePaneModel::pair() {
    // Withdraws the offers of an earlier pairing first; replacing it directly would lose the ids
    // needed to cancel them.
    endPairing();
    setMessage(std::nullopt);
    const std::vector<Machine> machines = daemonMachines();
    std::vector<PairingCode::Machine> offered;
    std::map<MachineKey, QSet<QString>> devicesBefore;
    std::map<MachineKey, QString> offers;
    for (const Machine& machine : machines) {
        const auto status = statuses_.find(machine.key);
        if (status == statuses_.end() || !isReady(status->second)) continue;
        // Each machine gets its own secret and offer id, and the one code carries them all.
        const QByteArray secret = pairingSecret();
        const QString offer = offerID();
        machine.daemon->offerPairing(offer, secret, int(pairingLifetime.count()));
        // The daemon gets the raw 32 bytes, the code their Base64 text of 44 characters.
        offered.push_back({machine.name, status->second.addresses, status->second.port, status->second.publicKey, offer,
                           QString::fromLatin1(secret.toBase64())});
        // The subscript creates the entry even for a machine without devices. newDevices needs
        // that entry: without it, the first phone ever paired there would not be noticed.
        QSet<QString>& before = devicesBefore[machine.key];
        for (const PairedDevice& device : status->second.devices) before.insert(device.id);
        offers[machine.key] = offer;
    }
    if (offers.empty()) return setMessage(failedPairing);
    PairingCode code(std::move(offered));
    const auto url = code.url(scheme_);
    // Without a link the drawing function is not called, and both failures end in the branch
    // below.
    const auto image = url ? qrImage_(url->toString()) : std::nullopt;
    if (!image) {
        // Nothing will show these offers, so none of them may stay open for a phone.
        for (const Machine& machine : machines)
            if (const auto offer = offers.find(machine.key); offer != offers.end())
                machine.daemon->cancelPairing(offer->second);
        return setMessage(failedPairing);
    }
    // Names of all listed machines, also those without an offer, kept as they were when the code
    // was made.
    std::map<MachineKey, QString> names;
    for (const Machine& machine : machines) names[machine.key] = machine.name;
    setPairing(Pairing{QUuid::createUuid(), std::move(code), *url, *image, std::move(devicesBefore), std::move(offers),
                       std::move(names)});
}

void PhonePaneModel::endPairing() {
    if (!pairing_) return;
    // Only machines that still have a daemon can be told; an offer on one that is gone is just
    // forgotten here.
    for (const Machine& machine : daemonMachines())
        if (const auto offer = pairing_->offers.find(machine.key); offer != pairing_->offers.end())
            machine.daemon->cancelPairing(offer->second);
    setPairing(std::nullopt);
}

void PhonePaneModel::setPairing(std::optional<Pairing> pairing) {
    pairing_ = std::move(pairing);
    // The old timer must go before a new one is set, or the expiry of an earlier pairing could end
    // this one early. Clearing the pairing leaves no timer behind.
    expiry_.cancel();
    if (pairing_) expiry_ = executor_.schedule(pairingLifetime, [this] { endPairing(); });
    emit pairingChanged();
}

void PhonePaneModel::setMessage(std::optional<QString> message) {
    if (message == message_) return;
    message_ = std::move(message);
    emit messageChanged();
}

// There is one try: a wrong pick denies the device at once. The device is kept in wrongCode_ so
// that the alert can name it, until clearWrongCode.
void PhonePaneModel::pickCode(const QString& code, const PendingDevice& device) {
    if (code == device.code()) {
        models_.approvals.approve(device);
        return;
    }
    models_.approvals.deny(device);
    wrongCode_ = device;
    emit wrongCodeChanged();
}

void PhonePaneModel::denyDevice(const PendingDevice& device) { models_.approvals.deny(device); }

void PhonePaneModel::removePhone(const Phone& phone) {
    const std::vector<Machine> machines = daemonMachines();
    for (const Phone::Entry& entry : phone.entries)
        for (const Machine& machine : machines) {
            if (machine.key != entry.machine) continue;
            // Each machine knows the phone under its own device id.
            Platform::whenFinished(machine.daemon->revokeDevice(entry.device.id), this,
                                   [this, key = machine.key](const std::optional<MachineNetworkStatus>& status) {
                                       if (status) setStatus(key, status);
                                   });
        }
}

void PhonePaneModel::removeAccountDevice(const QString& id) {
    // Without access to the account the request is dropped, not kept for later.
    if (models_.account.canReachAccount()) models_.account.removeDevice(id);
}
