/*
 * Answers a remote machine's operations from values a test sets, in place of a connection. An
 * operation that returns a future goes through answer(), which records the call and then either
 * delivers the result at once or queues that work until releaseHeld(). connectMachine() and
 * disconnectMachine() only record. State and home change only through their setters, so a test
 * that wants a machine connected sets that state itself. The machine list changes when add() or
 * update() is answered, not when it is called.
 */
#include "TestSupport/RecordingRemoteMachineAccess.h"

#include <algorithm>

RecordingRemoteMachineAccess::RecordingRemoteMachineAccess(QList<RemoteMachine> machines, QObject* parent)
    : RemoteMachineAccess(parent), machines_(std::move(machines)) {}

template <class T>
QFuture<T> RecordingRemoteMachineAccess::answer(Call call, std::function<T()> value) {
    // Recorded before the answer is worked out, so onCall can still change what this very call
    // returns.
    record(std::move(call));
    // Shared, because QPromise can only be moved while std::function needs a callable it can copy.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    // value runs when the answer is delivered, not when the call is made: a held pathKind() sees a
    // path added to pathKinds before the release.
    auto finish = [promise, value = std::move(value)] {
        if constexpr (std::is_void_v<T>)
            value();
        else
            promise->addResult(value());
        promise->finish();
    };
    if (holds_)
        held_.push_back(std::move(finish));
    else
        finish();
    return future;
}

void RecordingRemoteMachineAccess::record(Call call) {
    calls_.push_back(std::move(call));
    if (onCall) onCall(calls_.back());
}

void RecordingRemoteMachineAccess::releaseHeld() {
    // Taken out before any answer runs: a finished future may lead to a new call, which while
    // holding goes into the emptied held_ and waits for the next release instead of growing the
    // list being walked.
    auto held = std::move(held_);
    held_.clear();
    for (auto& finish : held) finish();
}

std::optional<RemoteConnectionState> RecordingRemoteMachineAccess::state(const QUuid& machine) const {
    const auto found = states_.constFind(machine);
    if (found == states_.cend()) return std::nullopt;
    return *found;
}

std::optional<QString> RecordingRemoteMachineAccess::home(const QUuid& machine) const {
    const auto found = homes_.constFind(machine);
    if (found == homes_.cend()) return std::nullopt;
    return *found;
}

namespace {

template <class T>
void store(QHash<QUuid, T>& values, const QUuid& machine, const std::optional<T>& value) {
    // No value removes the entry, so the getter finds nothing and returns nullopt again.
    if (value)
        values.insert(machine, *value);
    else
        values.remove(machine);
}

}  // namespace

void RecordingRemoteMachineAccess::setState(const QUuid& machine, std::optional<RemoteConnectionState> state) {
    store(states_, machine, state);
    emit stateChanged(machine);
}

void RecordingRemoteMachineAccess::setHome(const QUuid& machine, std::optional<QString> home) {
    store(homes_, machine, home);
    emit homeChanged(machine);
}

void RecordingRemoteMachineAccess::connectMachine(const QUuid& machine) {
    record({QStringLiteral("connect"), machine, {}, {}});
}

void RecordingRemoteMachineAccess::disconnectMachine(const QUuid& machine) {
    record({QStringLiteral("disconnect"), machine, {}, {}});
}

QFuture<bool> RecordingRemoteMachineAccess::ensureConnected(const QUuid& machine) {
    // Starts no connection: it reports the state at delivery, and a machine with no state set
    // answers false.
    return answer<bool>({QStringLiteral("ensureConnected"), machine, {}, {}}, [this, machine] {
        const auto current = state(machine);
        return current && current->isConnected();
    });
}

QFuture<std::optional<RemotePathKind>> RecordingRemoteMachineAccess::pathKind(const QString& path,
                                                                              const QUuid& machine) {
    return answer<std::optional<RemotePathKind>>({QStringLiteral("pathKind"), machine, path, {}},
                                                 [this, path]() -> std::optional<RemotePathKind> {
                                                     // Asked first, since value() on a missing key would
                                                     // return a default kind that looks like a real
                                                     // answer.
                                                     if (!pathKinds.contains(path)) return std::nullopt;
                                                     return pathKinds.value(path);
                                                 });
}

QFuture<std::optional<QStringList>> RecordingRemoteMachineAccess::folderNames(const QString& path,
                                                                              const QUuid& machine) {
    return answer<std::optional<QStringList>>({QStringLiteral("folderNames"), machine, path, {}},
                                              [this, path]() -> std::optional<QStringList> {
                                                  if (!folders.contains(path)) return std::nullopt;
                                                  return folders.value(path);
                                              });
}

QFuture<void> RecordingRemoteMachineAccess::add(const RemoteMachine& machine) {
    return answer<void>({QStringLiteral("add"), machine.id, {}, machine}, [this, machine] {
        machines_.append(machine);
        emit machinesChanged();
    });
}

QFuture<void> RecordingRemoteMachineAccess::update(const RemoteMachine& machine) {
    return answer<void>({QStringLiteral("update"), machine.id, {}, machine}, [this, machine] {
        const auto stored = std::find_if(machines_.begin(), machines_.end(),
                                         [&](const RemoteMachine& m) { return m.id == machine.id; });
        // An unknown id or an equal record changes nothing and emits nothing, yet the future still
        // finishes.
        if (stored == machines_.end() || *stored == machine) return;
        *stored = machine;
        emit machinesChanged();
    });
}

QFuture<RemoteTestResult> RecordingRemoteMachineAccess::test(const RemoteMachine& machine) {
    return answer<RemoteTestResult>({QStringLiteral("test"), machine.id, {}, machine}, [this] { return testResult; });
}

QFuture<QStringList> RecordingRemoteMachineAccess::sshConfigHosts() {
    return answer<QStringList>({QStringLiteral("sshConfigHosts"), {}, {}, {}}, [this] { return configHosts; });
}
