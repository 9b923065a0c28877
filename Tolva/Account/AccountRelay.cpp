// The relay side of the account: every daemon reached is registered with the account and
// handed the server's address and its machine's token, and let go again at the session's end.
#include "Tolva/Account/AccountModel.h"

#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/Surface/TerminalSessions.h"

// Lists this computer's daemon first, then the ssh machines in the user's order. A machine without
// a connected daemon has no entry in the hash, gives a null pointer and is left out.
QList<AccountModel::RelayTarget> AccountModel::relayTargets() const {
    QList<RelayTarget> targets;
    if (const auto& local = terminals_.daemon()) targets.append({machines_.displayName(), local});
    const auto& remote = terminals_.remoteDaemons();
    for (const RemoteMachine& machine : machines_.machines())
        if (const auto daemon = remote.value(machine.id)) targets.append({machine.name, daemon});
    return targets;
}

// Visits the daemons one after another. The list holds shared pointers, so a daemon stays alive
// across the awaits.
Platform::Task<AccountClient::Result<void>> AccountModel::syncRelayTask(AccountClient client, QString token) {
    const QString server = client.server().toString(QUrl::FullyEncoded);
    for (const RelayTarget& target : relayTargets()) {
        const auto status =
            co_await Platform::awaitedOrDropped(target.daemon->network(std::nullopt, std::nullopt, std::nullopt));
        // A daemon that doesn't answer is passed over and must not keep the others from being
        // synced.
        if (!status) continue;
        // Already set up for this very address, compared as text, so it isn't registered again.
        if (status->relay && status->relay->url == server) continue;
        const auto registered =
            co_await Platform::awaitedOrDropped(client.registerMachine(target.name, status->publicKey, token));
        // A refused registration ends the whole sync; daemons configured before it keep their
        // relay.
        if (!registered) co_return std::unexpected(registered.error());
        co_await Platform::awaitedOrDropped(target.daemon->configureRelay(client.server(), registered->token));
    }
    co_return {};
}

Platform::Task<> AccountModel::disableRelaysTask() {
    for (const RelayTarget& target : relayTargets()) co_await Platform::awaitedOrDropped(target.daemon->disableRelay());
}
