#pragma once

#include "TolvaCore/RemoteMachine.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// How the projects model and the views reach ssh machines. Main thread only; the
// asynchronous operations finish on the main thread.
class RemoteMachineAccess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RemoteMachineAccess() override;

    // In their stored order.
    virtual QList<RemoteMachine> machines() const = 0;
    // None when the machine has no connection.
    virtual std::optional<RemoteConnectionState> state(const QUuid& machine) const = 0;
    // As reported when it connected; none while unknown.
    virtual std::optional<QString> home(const QUuid& machine) const = 0;

    // Marks the connection wanted and starts it when idle; also retries after a failure.
    // (Named apart from QObject::connect, which a plain connect() would hide.)
    virtual void connectMachine(const QUuid& machine) = 0;
    virtual void disconnectMachine(const QUuid& machine) = 0;
    // True once connected, false when it failed or the machine has no connection.
    virtual QFuture<bool> ensureConnected(const QUuid& machine) = 0;
    // None when the machine is not connected or has no connection.
    virtual QFuture<std::optional<RemotePathKind>> pathKind(const QString& path, const QUuid& machine) = 0;
    // The folder's subfolders in the shell's order; empty when it cannot be entered,
    // none when there is no connection or the command failed.
    virtual QFuture<std::optional<QStringList>> folderNames(const QString& path, const QUuid& machine) = 0;

    // Appends, connects and saves the machine list.
    virtual QFuture<void> add(const RemoteMachine& machine) = 0;
    // Replaces the stored record of the same id, when there is one and it differs.
    virtual QFuture<void> update(const RemoteMachine& machine) = 0;
    // Tries ssh with the record's settings; the record need not be stored.
    virtual QFuture<RemoteTestResult> test(const RemoteMachine& machine) = 0;
    // The host aliases of the user's ssh configuration.
    virtual QFuture<QStringList> sshConfigHosts() = 0;

signals:
    void machinesChanged();
    void stateChanged(const QUuid& machine);
    void homeChanged(const QUuid& machine);
};
