#pragma once

#include "TolvaCore/RemoteMachine.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// One machine's connection as the machines model drives it: master, probe, install and
// bridge over ssh. Main thread only; its futures finish on the main thread.
class RemoteMachineConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RemoteMachineConnection() override;

    virtual const RemoteMachine& machine() const = 0;
    virtual RemoteConnectionState state() const = 0;
    // The home folder the probe reported; none before the first probe.
    virtual std::optional<QString> home() const = 0;
    virtual bool wantsConnection() const = 0;
    // A connect attempt is running.
    virtual bool isConnecting() const = 0;

    // Marks it wanted and, unless connected or connecting, starts an attempt now.
    virtual void connectMachine() = 0;
    // Unwanted, retry cancelled, bridge and master ended, disconnected.
    virtual void disconnectMachine() = 0;
    // False when unwanted (it never starts one), true when connected, else how the attempt ends.
    virtual QFuture<bool> ensureConnected() = 0;
    // Joins the attempt in flight or starts one; whether the connection came up.
    virtual QFuture<bool> establish() = 0;
    virtual void cancelRetry() = 0;
    // Takes a changed record; a wanted connection reconnects with it.
    virtual void update(const RemoteMachine& machine) = 0;
    // At quit: the retry cancelled, bridge and master ended; the state is left as it is.
    virtual void stopProcesses() = 0;

    virtual QFuture<std::optional<RemotePathKind>> pathKind(const QString& path) = 0;
    virtual QFuture<std::optional<QStringList>> subdirectories(const QString& path) = 0;
    // Only while connected: `failed` or false otherwise.
    virtual QFuture<RemoteFileRead> readFile(const QString& path) = 0;
    virtual QFuture<bool> writeFile(const QByteArray& contents, const QString& path) = 0;

signals:
    void stateChanged(const RemoteConnectionState& state);
    void homeChanged();
    // The daemon build the host reported.
    void daemonBuildReported(const QString& build);
};
