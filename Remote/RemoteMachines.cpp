/*
 * Keeps the list of ssh machines and a map of connections under the same ids. Loading fills the
 * list from the store and makes a connection per record; adding, updating and removing change the
 * list in memory first, then the connection, then write the whole list back. Calls naming a
 * machine look its connection up and pass through, with a neutral answer when there is none.
 * Connection signals are sent on with the machine's id, and reported builds go into a locked table
 * that other threads read. The connection test and the ssh configuration reading use neither list
 * nor map.
 */
#include "Remote/RemoteMachines.h"

#include "Platform/Async/Background.h"
#include "Platform/Bundle.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Desktop/WakeNotifier.h"
#include "Remote/RemoteConnection.h"
#include "Remote/RemoteWorkspaceHost.h"
#include "Remote/SSHCommand.h"
#include "Remote/SSHConfig.h"
#include "Remote/SSHFailure.h"
#include "Remote/SSHRunner.h"
#include "TolvaCore/TolvaLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QThread>

#include <condition_variable>

using namespace std::chrono_literals;

namespace {

// What the connection test runs: the marker, then the kernel's name and the processor.
const QString testScript = QStringLiteral("printf \"%s\\n\" tolva-out:1; uname -sm");
constexpr auto testTimeout = 30s;
constexpr auto longestWait = 120s;

// T comes from the argument, so an empty answer has to be passed as a typed optional: a bare
// std::nullopt would make a future of the wrong type.
template <class T>
QFuture<T> ready(T value) {
    return Platform::finished(std::move(value));
}

}  // namespace

RemoteMachines::Surroundings RemoteMachines::Surroundings::user() { return {SSHCommand::executable, QDir::homePath()}; }

RemoteMachines::RemoteMachines(std::shared_ptr<MachineStore> store, QString remoteDirectory, const QString& bundleID,
                               ConnectionFactory makeConnection, Platform::WakeNotifier* wake,
                               Surroundings surroundings, QObject* parent)
    : RemoteMachineAccess(parent), store_(std::move(store)), remoteDirectory_(std::move(remoteDirectory)),
      bundleID_(checkedBundleID(bundleID)), makeConnection_(std::move(makeConnection)),
      surroundings_(std::move(surroundings)) {
    // Without a notifier nothing calls resumeAfterWake, and waiting machines keep to their own
    // retry delays.
    if (wake) connect(wake, &Platform::WakeNotifier::woke, this, &RemoteMachines::resumeAfterWake);
}

// Destroying the map destroys every connection with it. The build table lives on for as long as
// another thread shares it.
RemoteMachines::~RemoteMachines() = default;

QString RemoteMachines::checkedBundleID(const QString& given) {
    // One character outside the set rejects the whole name instead of being dropped: "org.tool-2"
    // is kept, while "org/tool" gives the default identifier.
    for (const QChar c : given)
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-') return Platform::Bundle::developmentIdentifier();
    return given;
}

// The list.

QFuture<void> RemoteMachines::load() { return Platform::launch(this, loading()); }

Platform::Task<> RemoteMachines::loading() {
    if (isLoaded_) co_return;
    const StoreResult<QList<RemoteMachine>> loaded = co_await Platform::awaitedOrDropped(store_->load());
    // Checked again because another load may have finished while this one was suspended; going on
    // would replace its connections with new ones.
    if (isLoaded_) co_return;
    if (loaded) {
        setMachines(*loaded);
    } else {
        // Nothing resets this, so saving stays off for the model's lifetime and the stored list
        // that couldn't be read is not overwritten. Later changes to the list live in memory only.
        readOnly_ = true;
        const QString description = describe(loaded.error());
        setError(QStringLiteral("Couldn't read your remote machines: ") + description);
        qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("读取远程机器失败：%1").arg(description);
    }
    for (const RemoteMachine& machine : machines_) makeConnection(machine);
    // Set after a failed read too: loading is then over, and a second call returns at once.
    isLoaded_ = true;
    emit isLoadedChanged();
    emit onMachinesChange(machines_);
}

QFuture<void> RemoteMachines::add(const RemoteMachine& machine) {
    QList<RemoteMachine> list = machines_;
    list.append(machine);
    setMachines(std::move(list));
    // The connection has to exist before onMachinesChange is emitted and before connectMachine
    // looks it up; without it that call would do nothing. machinesChanged has already gone out by
    // now.
    makeConnection(machine);
    QFuture<void> saved = save();
    emit onMachinesChange(machines_);
    connectMachine(machine.id);
    return saved;
}

QFuture<void> RemoteMachines::update(const RemoteMachine& machine) {
    const auto at = std::find_if(machines_.cbegin(), machines_.cend(),
                                 [&](const RemoteMachine& stored) { return stored.id == machine.id; });
    // An unknown id or an unchanged record ends here, so saving the same values again neither
    // reconnects the machine nor writes the store.
    if (at == machines_.cend() || *at == machine) return QtFuture::makeReadyFuture();
    QList<RemoteMachine> list = machines_;
    // The write detaches the copy, which leaves machines_ and the iterator into it intact and lets
    // setMachines see a difference.
    list[at - machines_.cbegin()] = machine;
    setMachines(std::move(list));
    if (RemoteMachineConnection* link = connection(machine.id)) link->update(machine);
    QFuture<void> saved = save();
    emit onMachinesChange(machines_);
    return saved;
}

QFuture<void> RemoteMachines::remove(QUuid machine) { return Platform::launch(this, removing(machine)); }

Platform::Task<> RemoteMachines::removing(QUuid machine) {
    if (const auto found = connections_.find(machine); found != connections_.end()) {
        // Taken out of the map before disconnecting, so a listener to the state change this causes
        // no longer finds the machine's connection. The link is destroyed at the end of this
        // block, before the list changes.
        const std::unique_ptr<RemoteMachineConnection> link = std::move(found->second);
        connections_.erase(found);
        link->disconnectMachine();
    }
    QList<RemoteMachine> list = machines_;
    list.removeIf([&](const RemoteMachine& stored) { return stored.id == machine; });
    setMachines(std::move(list));
    QFuture<void> saved = save();
    emit onMachinesChange(machines_);
    co_await Platform::awaitedOrDropped(saved);
}

QFuture<void> RemoteMachines::save() { return Platform::launch(this, saving()); }

Platform::Task<> RemoteMachines::saving() {
    if (readOnly_) co_return;
    // The list's copy is held here, not as a temporary of the awaited expression: g++ 12 may
    // destroy those twice.
    const QFuture<StoreResult<void>> writing = store_->save(machines_);
    const StoreResult<void> saved = co_await Platform::awaitedOrDropped(writing);
    if (saved) co_return;
    const QString description = describe(saved.error());
    // The list in memory keeps the change that failed to save; the next successful save writes it
    // along with the rest.
    setError(QStringLiteral("Couldn't save your remote machines: ") + description);
    qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("保存远程机器失败：%1").arg(description);
}

std::optional<RemoteMachine> RemoteMachines::machine(const std::optional<QUuid>& id) const {
    if (!id) return std::nullopt;
    for (const RemoteMachine& machine : machines_)
        if (machine.id == *id) return machine;
    return std::nullopt;
}

void RemoteMachines::setMachines(QList<RemoteMachine> machines) {
    // Equal lists emit nothing. onMachinesChange is left to the callers, which emit it once the
    // connections match the new list.
    if (machines == machines_) return;
    machines_ = std::move(machines);
    emit machinesChanged();
}

void RemoteMachines::setError(std::optional<QString> error) {
    if (error == error_) return;
    error_ = std::move(error);
    emit errorChanged();
}

// Clears the message only; a list that became read-only stays so.
void RemoteMachines::clearError() { setError(std::nullopt); }

// Connections.

void RemoteMachines::makeConnection(const RemoteMachine& machine) {
    std::unique_ptr<RemoteMachineConnection> link = makeConnection_(machine, bundleID_, bridgeDirectory(machine.id));
    // Copied for the lambdas, which outlive the reference passed in.
    const QUuid id = machine.id;
    connect(link.get(), &RemoteMachineConnection::stateChanged, this, [this, id](const RemoteConnectionState& state) {
        emit stateChanged(id);
        emit onStateChange(id, state);
    });
    connect(link.get(), &RemoteMachineConnection::homeChanged, this, [this, id] { emit homeChanged(id); });
    connect(link.get(), &RemoteMachineConnection::daemonBuildReported, this,
            [this, id](const QString& build) { daemonBuilds_->record(id, build); });
    // Stored after the signals are wired, so nothing can start the connection before its changes
    // are heard. An earlier connection under this id is destroyed here.
    connections_[id] = std::move(link);
}

// The map keeps ownership: the pointer is good until the machine is removed or its connection
// replaced, so don't hold it across an await.
RemoteMachineConnection* RemoteMachines::connection(const QUuid& machine) const {
    const auto found = connections_.find(machine);
    return found == connections_.end() ? nullptr : found->second.get();
}

std::shared_ptr<WorkspaceHost> RemoteMachines::workspaceHost(const QUuid& machine) {
    const auto reached = state(machine);
    if (!reached || !reached->isConnected()) return nullptr;
    // The host gets a lookup instead of a pointer, so it finds the current connection each time it
    // asks. It gets null once the model or the machine is gone, or when the connection is of
    // another class.
    return std::make_shared<RemoteWorkspaceHost>([model = QPointer(this), machine]() -> QPointer<RemoteConnection> {
        return model ? dynamic_cast<RemoteConnection*>(model->connection(machine)) : nullptr;
    });
}

std::optional<RemoteConnectionState> RemoteMachines::state(const QUuid& machine) const {
    if (const RemoteMachineConnection* link = connection(machine)) return link->state();
    return std::nullopt;
}

std::optional<QString> RemoteMachines::home(const QUuid& machine) const {
    if (const RemoteMachineConnection* link = connection(machine)) return link->home();
    return std::nullopt;
}

void RemoteMachines::connectMachine(const QUuid& machine) {
    if (RemoteMachineConnection* link = connection(machine)) link->connectMachine();
}

void RemoteMachines::disconnectMachine(const QUuid& machine) {
    if (RemoteMachineConnection* link = connection(machine)) link->disconnectMachine();
}

QFuture<bool> RemoteMachines::ensureConnected(const QUuid& machine) {
    if (RemoteMachineConnection* link = connection(machine)) return link->ensureConnected();
    return ready(false);
}

QFuture<std::optional<RemotePathKind>> RemoteMachines::pathKind(const QString& path, const QUuid& machine) {
    if (RemoteMachineConnection* link = connection(machine)) return link->pathKind(path);
    return ready(std::optional<RemotePathKind>());
}

QFuture<std::optional<QStringList>> RemoteMachines::folderNames(const QString& path, const QUuid& machine) {
    if (RemoteMachineConnection* link = connection(machine)) return link->subdirectories(path);
    return ready(std::optional<QStringList>());
}

QFuture<RemoteFileRead> RemoteMachines::readFile(const QString& path, const QUuid& machine) {
    if (RemoteMachineConnection* link = connection(machine)) return link->readFile(path);
    // An unknown machine answers as an unconnected one does, so callers handle a single case.
    return ready(RemoteFileRead{RemoteFileRead::Case::failed, {}});
}

QFuture<bool> RemoteMachines::writeFile(const QByteArray& contents, const QString& path, const QUuid& machine) {
    if (RemoteMachineConnection* link = connection(machine)) return link->writeFile(contents, path);
    return ready(false);
}

QString RemoteMachines::bridgeDirectory(const QUuid& machine) const {
    // The first eight hex digits of the id name the folder: an id starting 3f2a91c0-77b1 gives
    // "/3f2a91c0" under the remote directory.
    return remoteDirectory_ + u'/' + machine.toString(QUuid::WithoutBraces).left(8).toLower();
}

std::optional<QString> RemoteMachines::DaemonBuilds::of(const QUuid& machine) const {
    const std::lock_guard hold(lock_);
    const auto found = builds_.constFind(machine);
    if (found == builds_.constEnd()) return std::nullopt;
    return *found;
}

void RemoteMachines::DaemonBuilds::record(const QUuid& machine, const QString& build) {
    const std::lock_guard hold(lock_);
    builds_.insert(machine, build);
}

bool RemoteMachines::waitUntilConnected(const Platform::ExecutorHandle& main, QPointer<RemoteMachines> model,
                                        const QUuid& machine, std::stop_token stop) {
    // The main thread answers; this one only waits, so a model gone meanwhile costs nothing.
    struct Cell {
        std::mutex lock;
        std::condition_variable_any answered;  // wakes on the stop token too
        std::optional<bool> value;
        void store(bool connected) {
            {
                // Setting the value under the lock keeps the waiter from missing the notification
                // between checking the value and going to sleep.
                const std::lock_guard hold(lock);
                value = connected;
            }
            answered.notify_all();
        }
    };
    // Shared, because the waiter may give up on a timeout or stop request while the main thread
    // still has an answer to store.
    const auto cell = std::make_shared<Cell>();
    const QCoreApplication* application = QCoreApplication::instance();
    // On the main thread the wait would block the very loop that has to run the posted call.
    if (!application || QThread::currentThread() == application->thread()) return false;
    main.post([model, machine, cell] {
        if (!model) return cell->store(false);
        // Owned by the application, not the model, so it can still deliver after the model has
        // gone.
        auto* watcher = new QFutureWatcher<bool>(QCoreApplication::instance());
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, cell] {
            watcher->deleteLater();
            const QFuture<bool> done = watcher->future();
            // A cancelled future finishes without a result, and that counts as not connected.
            cell->store(done.resultCount() > 0 && done.result());
        });
        // An attempt cut short by the model's end may never finish its future.
        QObject::connect(model, &QObject::destroyed, watcher, [cell] { cell->store(false); });
        // Set after the finished handler is connected, so a future that is already done is still
        // noticed.
        watcher->setFuture(model->ensureConnected(machine));
    });
    std::unique_lock hold(cell->lock);
    cell->answered.wait_for(hold, stop, longestWait, [&] { return cell->value.has_value(); });
    // Still empty after a stop request or the full 120 s, which reads as false. The connection
    // attempt itself is not cancelled.
    return cell->value.value_or(false);
}

void RemoteMachines::resumeAfterWake() {
    for (const auto& [id, link] : connections_) {
        if (!link->wantsConnection() || link->state().isConnected() || link->isConnecting()) continue;
        // The pending retry is dropped first, since the attempt started next takes its place. Its
        // future is ignored because the outcome arrives through stateChanged.
        link->cancelRetry();
        link->establish();
    }
}

void RemoteMachines::stopAll() {
    // The connections stay in the map, so their states can still be read afterwards.
    for (const auto& [id, link] : connections_) link->stopProcesses();
}

// Questions that need no connection of the model's.

QFuture<RemoteTestResult> RemoteMachines::test(const RemoteMachine& machine) {
    // No control socket is used, so the test opens its own ssh connection and leaves a running
    // master alone. A record that gives no valid command fails here before any process starts.
    const auto command = SSHCommand::make(machine, SSHCommand::noControlPath);
    if (!command) return ready(RemoteTestResult{RemoteTestResult::Case::failed, command.error().description()});
    SSHRunner::Request request{
        .executable = surroundings_.ssh,
        .arguments = command->standaloneArguments(SSHCommand::shellCommand(testScript)),
        .input = std::nullopt,
        .environment = {},
        .timeout = testTimeout,
    };
    // The continuation captures nothing of the model, so it may run on another thread or after the
    // model is gone.
    return SSHRunner::run(std::move(request)).then([](const SSHRunner::Result& result) {
        // Success depends on the marker, not the exit status. Output of "tolva-out:1" and then
        // "Linux x86_64" gives "Linux x86_64", without its line end.
        if (const auto answer = SSHCommand::answer(result.output))
            return RemoteTestResult{RemoteTestResult::Case::connected, answer->trimmed()};
        const QString message =
            result.error.isEmpty() ? QStringLiteral("The connection closed unexpectedly.") : result.error;
        return RemoteTestResult{RemoteTestResult::Case::failed,
                                RemoteError{SSHFailure::classify(message)}.description()};
    });
}

QFuture<QStringList> RemoteMachines::sshConfigHosts() {
    // Off the shared pool, which painting waits on, and ended once nobody waits for it.
    return Platform::onThreadOfItsOwnUntilCancelled([home = surroundings_.home](std::function<bool()> stopped) {
        SSHConfig::Reading reading = SSHConfig(home, std::move(stopped)).read();
        for (const QString& note : reading.notes) qCWarning(TolvaLog::terminal()).noquote() << note;
        return reading.aliases;
    });
}
