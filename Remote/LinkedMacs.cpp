/*
 * Runs a connection loop for a paired Mac and publishes the outcome as list, states and clients.
 * connectMac starts keepConnected, which gets this computer's key, dials the stored hosts, puts
 * the winning link into the Mac's LinkBox and runs a DaemonClient on it until that closes, then
 * starts over after a wait. Bridges and workspace hosts hold the box rather than the link, so they
 * outlast reconnects. Stopping goes through a shared cancel mark: disconnectMac sets it, and the
 * loop looks at it after its waits. Pairing ends in add, which saves the entry and starts its
 * loop.
 */
#include "Remote/LinkedMacs.h"

#include "Platform/Async/FutureWatch.h"
#include "Remote/LinkBridge.h"
#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/Daemon/DaemonWorkspaceHost.h"
#include "TolvaCore/Daemon/DeviceApproval.h"
#include "TolvaCore/Link/PairingCode.h"
#include "TolvaCore/TolvaLog.h"

#include <QDir>
#include <QUrl>

using namespace std::chrono_literals;

// MARK: LinkBox

std::shared_ptr<MachineLink> LinkBox::swap(std::shared_ptr<MachineLink> link) {
    // The old link is handed out rather than closed here, so callers close it without holding the
    // lock.
    std::lock_guard lock(mutex_);
    return std::exchange(current_, std::move(link));
}

std::shared_ptr<LinkStream> LinkBox::openStream() const {
    // The link is copied under the lock and used outside it: a slow openStream doesn't hold up
    // swap, and the copy keeps the link alive if it is replaced meanwhile.
    std::shared_ptr<MachineLink> link;
    {
        std::lock_guard lock(mutex_);
        link = current_;
    }
    return link ? link->openStream() : nullptr;
}

// MARK: texts

QString LinkedMacs::unreachableMessage() {
    return tr("Can't reach it. Check that the computer is on and awake, and that this computer is on a network that "
              "reaches it, "
              "like the same Wi\u2011Fi or Tailscale.");
}
QString LinkedMacs::approvalMessage() { return tr("Waiting for approval on that computer."); }
QString LinkedMacs::reconnectingMessage() { return tr("Disconnected. Reconnecting\u2026"); }
QString LinkedMacs::damagedLinkFailure() { return tr("The link is damaged."); }
QString LinkedMacs::expiredLinkFailure() {
    return tr("The link has expired or was already used. Show a new pairing code on that computer.");
}

QString LinkedMacs::unpairedMessage() {
    return tr("This computer isn't paired with it anymore. Pair again with a new link, or remove it.");
}

// An offline Mac shows as reconnecting because its loop is still trying, and its message says why.
// Unpaired is the state in which the loop has given up, so it shows as failed.
RemoteConnectionState LinkedMacs::connectionState(const State& state) {
    using Connection = RemoteConnectionState::Case;
    switch (state.state) {
    case State::Case::connected: return {Connection::connected, {}};
    case State::Case::unpaired: return {Connection::failed, unpairedMessage()};
    case State::Case::offline: return {Connection::reconnecting, state.message};
    case State::Case::connecting: break;
    }
    return {Connection::connecting, {}};
}

// MARK: the model

LinkedMacs::LinkedMacs(QString file, QString bridgeRoot, QString deviceName, IdentityLoader loadIdentity,
                       Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), file_(std::move(file)), bridgeRoot_(std::move(bridgeRoot)), deviceName_(std::move(deviceName)),
      loadIdentity_(std::move(loadIdentity)), executor_(executor) {}

LinkedMacs::~LinkedMacs() {
    // Bridges never close themselves, and the links' threads outlive nothing of ours.
    for (const auto& id : tasks_.keys()) disconnectMac(id);
    // A Mac found to be unpaired has no task any more, as its loop took the mark out, but its
    // bridge is still open; the loop over tasks_ misses it.
    for (const auto& bridge : std::as_const(bridges_)) bridge->close();
    for (const auto& box : std::as_const(links_)) {
        if (auto link = box->swap(nullptr)) link->close();
    }
}

// Changes the list in memory and notifies; saving, and starting or stopping connections, is up to
// the caller.
void LinkedMacs::setMacs(std::vector<LinkedMac> macs) {
    if (macs == macs_) return;
    macs_ = std::move(macs);
    emit macsChanged();
}

LinkedMacs::State LinkedMacs::state(const QUuid& id) const { return states_.value(id, State{}); }

bool LinkedMacs::isLinked(const QUuid& id) const { return find(id).has_value(); }

DaemonClient* LinkedMacs::client(const QUuid& id) const {
    const auto found = clients_.find(id);
    return found == clients_.end() ? nullptr : found->second.get();
}

std::vector<QUuid> LinkedMacs::clientIds() const {
    std::vector<QUuid> ids;
    for (const auto& [id, client] : clients_) ids.push_back(id);
    return ids;
}

std::optional<LinkedMac> LinkedMacs::find(const QUuid& id) const {
    const auto found = std::find_if(macs_.begin(), macs_.end(), [&](const LinkedMac& mac) { return mac.id == id; });
    if (found == macs_.end()) return std::nullopt;
    return *found;
}

void LinkedMacs::setState(const QUuid& id, State state) {
    states_.insert(id, std::move(state));
    emit statesChanged();
}

// Makes the box on first use and keeps it through disconnects, so a bridge or host that captured
// it finds the next link in it. Replacing the box for a known id would leave those holders with an
// empty one.
std::shared_ptr<LinkBox> LinkedMacs::linkBox(const QUuid& id) {
    auto& box = links_[id];
    if (!box) box = std::make_shared<LinkBox>();
    return box;
}

// Names the folder by the first eight hex digits of the id, which keeps the socket path short:
// local socket paths have a limit of about a hundred bytes. An id starting 1B4E28BA-2FA1 gives the
// folder 1b4e28ba.
QString LinkedMacs::bridgeDirectory(const QUuid& id) const {
    return QDir(bridgeRoot_).filePath(id.toString(QUuid::WithoutBraces).left(8).toLower());
}

QString LinkedMacs::bridgeSocket(const QUuid& id) const {
    return QDir(bridgeDirectory(id)).filePath(QStringLiteral("daemon.sock"));
}

std::shared_ptr<WorkspaceHost> LinkedMacs::workspaceHost(const QUuid& id) {
    const DaemonClient* ready = client(id);
    if (!ready || !ready->isReady()) return nullptr;
    return host(id);
}

// The host captures the box and not this object or a link, so its requests go over whichever link
// is current when they are made.
std::shared_ptr<WorkspaceHost> LinkedMacs::host(const QUuid& id) {
    return std::make_shared<DaemonWorkspaceHost>(
        [box = linkBox(id)]() -> std::shared_ptr<DaemonStream> { return box->openStream(); }, executor_);
}

// MARK: the list and its file

void LinkedMacs::load() {
    auto read = LinkedMacsFile::read(file_);
    if (read) {
        setMacs(std::move(*read));
    } else {
        // Remembered until a save succeeds, so that the save copies the damaged file aside. A
        // missing file leaves nothing to copy.
        keepUnreadable_ = read.error() == LinkedMacsFile::ReadFailure::undecodable;
    }
    // Goes over a copy, because connectMac emits signals and a handler may change macs_ during the
    // loop.
    for (const LinkedMac& mac : std::vector(macs_)) connectMac(mac.id);
}

void LinkedMacs::save() {
    if (auto written = LinkedMacsFile::write(file_, macs_, keepUnreadable_); !written) {
        qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("连着的 Mac 存不下来：%1").arg(written.error());
        return;
    }
    // Cleared after a successful write alone: a failed save tries again to keep the damaged file,
    // while later saves don't replace the kept copy with a good file.
    keepUnreadable_ = false;
}

void LinkedMacs::rename(const QUuid& id, const QString& name) {
    auto found = std::find_if(macs_.begin(), macs_.end(), [&](const LinkedMac& mac) { return mac.id == id; });
    if (found == macs_.end() || found->name == name) return;
    found->name = name;
    emit macsChanged();
    save();
}

// A report equal to what is stored ends here, without a signal or a write. The running link is
// left alone; the new addresses count from the next dial, as the loop looks the Mac up again on
// each pass.
void LinkedMacs::updateAddresses(const QUuid& id, const QStringList& addresses, quint16 port) {
    auto found = std::find_if(macs_.begin(), macs_.end(), [&](const LinkedMac& mac) { return mac.id == id; });
    if (found == macs_.end() || (found->hosts == addresses && found->port == port)) return;
    found->hosts = addresses;
    found->port = port;
    emit macsChanged();
    save();
}

// MARK: starting and stopping

void LinkedMacs::connectMac(const QUuid& id) {
    // The mark in tasks_ stands for a running loop, so a second call can't start another one for
    // the same Mac.
    if (tasks_.contains(id)) return;
    setState(id, State{});
    openBridge(id);
    auto cancelled = std::make_shared<bool>(false);
    // Put in before the loop starts, because the loop itself takes the mark out when it ends
    // unpaired.
    tasks_.insert(id, cancelled);
    Platform::launch(this, keepConnected(id, cancelled));
}

// Safe to call for a Mac that isn't connected, as each part is skipped when absent. The mark is
// set first: closing the link and client below can wake the loop, which must then see that it is
// cancelled. State and list entry stay, and so does the box, now empty.
void LinkedMacs::disconnectMac(const QUuid& id) {
    if (const auto task = tasks_.take(id)) *task = true;
    if (const auto bridge = bridges_.take(id)) bridge->close();
    if (const auto box = links_.value(id)) {
        if (auto link = box->swap(nullptr)) link->close();
    }
    if (const auto found = clients_.find(id); found != clients_.end()) {
        // Out of the map before it is closed, so handlers that ask for this Mac's client get none.
        // The object itself lives until after clientsChanged, which lets listeners drop their
        // pointers first.
        const auto client = std::move(found->second);
        clients_.erase(found);
        client->close();
        emit clientsChanged();
    }
}

void LinkedMacs::reconnect(const QUuid& id) {
    // A Mac that is still dialling or waiting has no client, so it gets past this line: its wait
    // is cut short and dialling starts afresh at the shortest back-off. An unpaired one is tried
    // again the same way.
    if (const DaemonClient* up = client(id); up && !up->isClosed()) return;
    if (!isLinked(id)) return;
    disconnectMac(id);
    connectMac(id);
}

void LinkedMacs::reconnectAll() {
    for (const LinkedMac& mac : std::vector(macs_)) reconnect(mac.id);
}

void LinkedMacs::remove(const QUuid& id) {
    // Comes first, so that the loop is cancelled and the bridge closed before the box and the
    // socket's folder are taken away.
    disconnectMac(id);
    std::vector<LinkedMac> kept;
    std::copy_if(macs_.begin(), macs_.end(), std::back_inserter(kept),
                 [&](const LinkedMac& mac) { return mac.id != id; });
    setMacs(std::move(kept));
    if (states_.remove(id)) emit statesChanged();
    links_.remove(id);
    LinkBridge::removeFolder(bridgeDirectory(id));
    save();
}

// A bridge that fails to start is logged and not recorded: the Mac still connects without it, and
// the next connectMac tries again.
void LinkedMacs::openBridge(const QUuid& id) {
    if (bridges_.contains(id)) return;
    auto bridge = LinkBridge::make(
        bridgeSocket(id), [box = linkBox(id)]() -> std::shared_ptr<DaemonStream> { return box->openStream(); });
    if (auto started = bridge->start(); !started) {
        qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("做客的终端的桥开不了：%1").arg(started.error());
        return;
    }
    bridges_.insert(id, std::move(bridge));
}

// The result of a finished load is picked up by the next call, not by a callback. While a load
// runs, callers share its future: three Macs started together wait for one load. A load that gave
// no key is forgotten, so the call that finds it finished starts a new one.
QFuture<std::optional<MachineLink::Identity>> LinkedMacs::identity() {
    if (loadingIdentity_ && loadingIdentity_->isFinished()) {
        // A cancelled load finishes without a result, and result() may not be called on it.
        if (loadingIdentity_->resultCount() > 0) identity_ = loadingIdentity_->result();
        loadingIdentity_.reset();
    }
    if (identity_ || !loadIdentity_) return Platform::finished(identity_);
    if (!loadingIdentity_) loadingIdentity_ = loadIdentity_();
    return *loadingIdentity_;
}

// MARK: the connection loop

QFuture<LinkedMacs::DialResult> LinkedMacs::dial(const LinkedMac& mac,
                                                 const std::optional<MachineLink::Identity>& identity) {
    const auto key = DeviceCode::decodeKey(mac.key);
    // An empty host list has to fail here: with no connect to report back, the future below would
    // never finish.
    if (!key || mac.hosts.isEmpty()) {
        return Platform::finished<DialResult>(std::unexpected(LinkError::handshake(QStringLiteral("bad key"))));
    }
    // Counts as a failed pass like any other, so the loop asks for the identity again after its
    // wait.
    if (!identity) {
        return Platform::finished<DialResult>(
            std::unexpected(LinkError::transport(QStringLiteral("no link identity"))));
    }
    auto [future, fulfil] = Platform::promised<DialResult>();
    // Every host at once; the first that answers wins, and a refusal outweighs every other failure.
    struct Collection {
        int left = 0;
        std::optional<Dialled> won;
        // The error reported if no host wins.
        LinkError kept = LinkError::closed();
        std::vector<std::shared_ptr<MachineLink>> links;
        std::function<void(DialResult)> fulfil;
    };
    auto collection = std::make_shared<Collection>();
    collection->left = int(mac.hosts.size());
    collection->fulfil = std::move(fulfil);
    // All links are made before the first connect, so a winner finds the complete list of others
    // to close.
    for (const QString& host : mac.hosts) collection->links.push_back(MachineLink::make(host, mac.port));
    for (const auto& link : collection->links) {
        const auto connected = link->connect(*identity, *key, deviceName_, std::nullopt, MachineLink::reconnectTimeout);
        Platform::whenFinished(connected, this, [collection, link](MachineLink::ConnectResult result) {
            // The future is fulfilled when the last host has reported, not at the first success.
            // With hosts A, B and C, B answering brings left from 3 to 2 and closes A and C; their
            // reports bring it to 0, and B's link is handed on.
            --collection->left;
            if (result) {
                if (collection->won) {
                    // A host can have connected before the winner's close reached it; its link is
                    // surplus.
                    link->close();
                } else {
                    collection->won = Dialled{link, *result};
                    for (const auto& other : collection->links) {
                        if (other != link) other->close();
                    }
                }
            } else if (result.error().isRefusal()) {
                collection->kept = result.error();
            } else if (!collection->kept.isRefusal() && !collection->won) {
                // A refusal already kept stays, since it says more than a timeout on another
                // address: the machine was reached and said no.
                collection->kept = result.error();
            }
            if (collection->left > 0) return;
            auto fulfil = std::move(collection->fulfil);
            if (collection->won) {
                fulfil(*collection->won);
            } else {
                fulfil(std::unexpected(collection->kept));
            }
            // The callbacks hold the collection and the collection holds the links; emptying the
            // list lets go of the losing ones.
            collection->links.clear();
        });
    }
    return future;
}

QFuture<bool> LinkedMacs::after(Platform::MainExecutor::Duration delay) {
    auto [future, fulfil] = Platform::promised<bool>();
    executor_.schedule(delay, [fulfil = std::move(fulfil)] { fulfil(true); });
    return future;
}

QFuture<bool> LinkedMacs::watchClient(const QUuid& id, DaemonClient& client) {
    auto [future, fulfil] = Platform::promised<bool>();
    // The last report is shared because connect takes its own copy of this lambda; the direct call
    // below and the later signals then compare against the same value.
    auto noteReachable = [this, id, &client, last = std::make_shared<std::optional<DaemonClient::Reachable>>()] {
        const auto now = client.reachable();
        if (!now || now == *last) return;
        *last = now;
        // An empty report is ignored: storing it would leave the Mac with no host to dial.
        if (!now->addresses.isEmpty()) updateAddresses(id, now->addresses, now->port);
    };
    connect(&client, &DaemonClient::reachableChanged, this, noteReachable);
    // Picks up a report that arrived before the signal was connected.
    noteReachable();
    // A close that has already happened would not be signalled to the connection made below, and
    // the loop would wait on.
    if (client.isClosed()) {
        fulfil(true);
        return future;
    }
    // The promise goes with the client: a client dropped by a disconnect cancels the watch.
    connect(&client, &DaemonClient::isClosedChanged, &client, [&client, fulfil = std::move(fulfil)] {
        if (client.isClosed()) fulfil(true);
    });
    return future;
}

// One pass is find, identity, dial, then either a client watched until it closes or a failure and
// a wait. The arguments are taken by value, as the coroutine outlives its caller's references.
// While it is suspended a disconnect may have cleared or replaced this Mac's link and client, so
// the mark has to be checked after an await before shared state is touched.
Platform::Task<> LinkedMacs::keepConnected(QUuid id, std::shared_ptr<bool> cancelled) {
    std::size_t attempt = 0;
    int refusals = 0;
    for (;;) {
        if (*cancelled) co_return;
        // Looked up anew on each pass, so changed addresses are dialled and a removed Mac ends the
        // loop.
        const auto mac = find(id);
        if (!mac) co_return;
        // g++ 12 destroys temporaries of a co_await operand twice: the futures and fallbacks are named.
        QFuture<std::optional<MachineLink::Identity>> loading = identity();
        std::optional<MachineLink::Identity> noIdentity;
        const auto ownKey = co_await Platform::awaited(executor_, std::move(loading), std::move(noIdentity));
        if (*cancelled) co_return;
        QFuture<DialResult> dialling = dial(*mac, ownKey);
        DialResult gone = std::unexpected(LinkError::closed());
        const DialResult dialled = co_await Platform::awaited(executor_, std::move(dialling), std::move(gone));
        if (*cancelled) {
            // The link isn't in the box yet, so disconnectMac couldn't close it.
            if (dialled) dialled->link->close();
            co_return;
        }
        if (dialled) {
            // The other computer's own name wins over the stored one; an empty name changes
            // nothing.
            if (!dialled->welcome.name.isEmpty() && dialled->welcome.name != mac->name)
                rename(id, dialled->welcome.name);
            auto client = std::make_unique<DaemonClient>(dialled->link->openStream(), executor_);
            if (auto replaced = linkBox(id)->swap(dialled->link)) replaced->close();
            // Taken before the pointer moves into the map; the object stays at the same address.
            DaemonClient& watched = *client;
            clients_[id] = std::move(client);
            emit clientsChanged();
            setState(id, State{State::Case::connected, {}});
            QFuture<bool> closing = watchClient(id, watched);
            co_await Platform::awaited(executor_, std::move(closing), false);
            // After a reconnect the box and the map may already hold the link and client of a
            // newer loop; going on would close those.
            if (*cancelled) co_return;
            if (auto dropped = linkBox(id)->swap(nullptr)) dropped->close();
            if (clients_.erase(id)) emit clientsChanged();
            setState(id, State::offline(reconnectingMessage()));
            const Platform::MainExecutor::Duration reconnectWait = backOff[0];
            co_await Platform::pause(executor_, reconnectWait);
            // The shortest wait has just been used, so if the next dial fails the wait is 2
            // seconds, not 1 again.
            attempt = 1;
            refusals = 0;
            continue;
        }
        const LinkError& error = dialled.error();
        if (error.kind == LinkError::Kind::pendingApproval) {
            setState(id, State::offline(approvalMessage()));
        } else if (error.isRefusal()) {
            // One refusal is not taken as final: the Mac is shown as unreachable and dialled once
            // more. Only a second one ends the loop, and a failure of another kind in between
            // starts the count over; waiting for approval leaves it as it is.
            if (refusals > 0) {
                setState(id, State{State::Case::unpaired, {}});
                // Without this connectMac would take the ended loop for a running one and do
                // nothing.
                tasks_.remove(id);
                co_return;
            }
            setState(id, State::offline(unreachableMessage()));
            refusals = 1;
        } else {
            setState(id, State::offline(unreachableMessage()));
            refusals = 0;
        }
        // The waits run 1, 2, 5, 10 and 30 seconds for attempts 0 to 4; the index is held at the
        // last entry, so later attempts stay at 30.
        const Platform::MainExecutor::Duration wait = backOff[std::min(attempt, std::size(backOff) - 1)];
        co_await Platform::pause(executor_, wait);
        ++attempt;
    }
}

// MARK: pairing

QFuture<std::optional<std::vector<LinkedMacs::PairingResult>>> LinkedMacs::pair(const QString& link) {
    return Platform::launch(this, pairing(link));
}

// No value means the text is no pairing link at all. Otherwise the machines are handled one after
// another, and a failure of one is put in its result without stopping the rest.
Platform::Task<std::optional<std::vector<LinkedMacs::PairingResult>>> LinkedMacs::pairing(QString text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) co_return std::nullopt;
    const auto code = PairingCode::fromLink(url);
    if (!code) co_return std::nullopt;
    std::vector<PairingResult> results;
    for (const PairingCode::Machine& machine : code->machines) {
        const auto key = DeviceCode::decodeKey(machine.key);
        const auto secret = DeviceCode::decodeKey(machine.secret);
        if (!key || !secret) {
            results.push_back({machine.name, damagedLinkFailure()});
            continue;
        }
        // Assumed until a host answers, so it also stands when the list of hosts is empty.
        std::optional<QString> failure = unreachableMessage();
        QFuture<std::optional<MachineLink::Identity>> loading = identity();
        const auto ownKey = co_await Platform::awaitedOrDropped(loading);
        // Without this computer's key there is nothing to connect with, so no host is tried and
        // the machine is reported as unreachable.
        const QStringList hosts = ownKey ? machine.hosts : QStringList();
        // One host after another, unlike dial, so the offer is presented over one connection at a
        // time.
        for (const QString& host : hosts) {
            auto link = MachineLink::make(host, machine.port);
            const MachineLink::Pairing pairing{machine.offer, *secret};
            QFuture<MachineLink::ConnectResult> connecting =
                link->connect(*ownKey, *key, deviceName_, pairing, MachineLink::pairingTimeout);
            const auto result = co_await Platform::awaitedOrDropped(connecting);
            if (result) {
                // Long enough for the first frame to get through, which is when the other side keeps the pairing.
                QFuture<bool> waited = after(300ms);
                co_await Platform::awaitedOrDropped(waited);
                // This link served the pairing alone; add below starts the regular loop, which
                // dials its own.
                link->close();
                // Keeps the machine's whole host list, not just the address that answered, so
                // later dials can use the others.
                add(LinkedMac{QUuid::createUuid(), result->name.isEmpty() ? machine.name : result->name, machine.hosts,
                              machine.port, machine.key, result->device, QDateTime::currentDateTimeUtc()});
                failure.reset();
                break;
            }
            // The machine itself said no, and its other addresses lead to the same answer. Other
            // failures go on to the next host.
            if (result.error().isRefusal()) {
                failure = expiredLinkFailure();
                break;
            }
        }
        results.push_back({machine.name, failure});
    }
    co_return results;
}

// The key decides whether a Mac is known; the fresh id made by pairing is kept for new ones only.
void LinkedMacs::add(LinkedMac mac) {
    const auto known =
        std::find_if(macs_.begin(), macs_.end(), [&](const LinkedMac& other) { return other.key == mac.key; });
    if (known != macs_.end()) {
        // Already linked: the entry keeps its place and id and takes the rest anew.
        mac.id = known->id;
        // Held as an index because disconnectMac emits signals, and a handler that makes macs_
        // reallocate would leave the iterator dangling.
        const auto position = std::size_t(known - macs_.begin());
        // The old loop has to be stopped first: with its mark still in tasks_, connectMac below
        // would return at once and the renewed entry would not be dialled.
        disconnectMac(mac.id);
        macs_[position] = mac;
    } else {
        macs_.push_back(mac);
    }
    emit macsChanged();
    save();
    connectMac(mac.id);
}
