#pragma once

#include "Platform/Async/MainTask.h"
#include "Remote/RemoteMachineConnection.h"
#include "TolvaCore/Git/WorkspaceHosts.h"
#include "TolvaCore/Remote/RemoteMachineAccess.h"
#include "TolvaCore/RemoteMachine.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <stop_token>
#include <memory>
#include <mutex>
#include <optional>

namespace Platform {
class WakeNotifier;
}

// The ssh machines the user added, one connection each, and the daemon build each host
// last reported. Main thread only, except where a call says otherwise.
class RemoteMachines final : public RemoteMachineAccess, public WorkspaceHosts::Machines {
    Q_OBJECT
public:
    using ConnectionFactory = std::function<std::unique_ptr<RemoteMachineConnection>(
        const RemoteMachine& machine, const QString& bundleID, const QString& bridgeDirectory)>;
    // Where the connection test and the ssh configuration are found.
    struct Surroundings {
        QString ssh;
        QString home;
        static Surroundings user();
    };

    // `remoteDirectory` holds one bridge folder per machine; `wake` (may be none) tells when
    // the machine woke, to cut the retry back-off short.
    RemoteMachines(std::shared_ptr<MachineStore> store, QString remoteDirectory, const QString& bundleID,
                   ConnectionFactory makeConnection, Platform::WakeNotifier* wake,
                   Surroundings surroundings = Surroundings::user(), QObject* parent = nullptr);
    ~RemoteMachines() override;

    // Letters, numbers, "." and "-", else the default identifier: it names folders on hosts.
    static QString checkedBundleID(const QString& given);

    QList<RemoteMachine> machines() const override { return machines_; }
    std::optional<RemoteConnectionState> state(const QUuid& machine) const override;
    std::optional<QString> home(const QUuid& machine) const override;
    void connectMachine(const QUuid& machine) override;
    void disconnectMachine(const QUuid& machine) override;
    QFuture<bool> ensureConnected(const QUuid& machine) override;
    QFuture<std::optional<RemotePathKind>> pathKind(const QString& path, const QUuid& machine) override;
    QFuture<std::optional<QStringList>> folderNames(const QString& path, const QUuid& machine) override;
    QFuture<void> add(const RemoteMachine& machine) override;
    QFuture<void> update(const RemoteMachine& machine) override;
    QFuture<RemoteTestResult> test(const RemoteMachine& machine) override;
    QFuture<QStringList> sshConfigHosts() override;

    bool isLoaded() const { return isLoaded_; }
    bool isReadOnly() const { return readOnly_; }
    // The last load or save failure, worded for the user; a view may clear it.
    const std::optional<QString>& error() const { return error_; }
    void clearError();
    const QString& bundleID() const { return bundleID_; }

    // Reads the list once; a failed read leaves it empty and never written. Connects nothing.
    QFuture<void> load();
    QFuture<void> remove(QUuid machine);
    std::optional<RemoteMachine> machine(const std::optional<QUuid>& id) const;
    RemoteMachineConnection* connection(const QUuid& machine) const;
    // The listed machines' files and git, while the machine is connected.
    bool serves(const QUuid& machine) const override { return state(machine).has_value(); }
    std::shared_ptr<WorkspaceHost> workspaceHost(const QUuid& machine) override;
    QFuture<RemoteFileRead> readFile(const QString& path, const QUuid& machine);
    QFuture<bool> writeFile(const QByteArray& contents, const QString& path, const QUuid& machine);

    // The daemon build each host last reported, readable from any thread; link threads hold
    // this, not the model.
    class DaemonBuilds {
    public:
        std::optional<QString> of(const QUuid& machine) const;
        void record(const QUuid& machine, const QString& build);

    private:
        mutable std::mutex lock_;
        QHash<QUuid, QString> builds_;
    };

    // Any thread.
    QString bridgeDirectory(const QUuid& machine) const;
    std::optional<QString> daemonBuild(const QUuid& machine) const { return daemonBuilds_->of(machine); }
    std::shared_ptr<const DaemonBuilds> daemonBuilds() const { return daemonBuilds_; }
    // Blocks until the machine's connection is up, at most 120 s, or false at once when `stop`
    // asks; never on the main thread, which `main` posts to. Holds the model only through a
    // guarded pointer, so it may outlive it.
    static bool waitUntilConnected(const Platform::ExecutorHandle& main, QPointer<RemoteMachines> model,
                                   const QUuid& machine, std::stop_token stop = {});

    // At quit: ends every ssh process; states are left as they are and nothing is saved.
    void stopAll();

signals:
    void isLoadedChanged();
    void errorChanged();
    // After every change of the list.
    void onMachinesChange(const QList<RemoteMachine>& machines);
    // Forwarded from every connection.
    void onStateChange(const QUuid& machine, const RemoteConnectionState& state);

private:
    void makeConnection(const RemoteMachine& machine);
    QFuture<void> save();
    Platform::Task<> loading();
    Platform::Task<> removing(QUuid machine);
    Platform::Task<> saving();
    void setMachines(QList<RemoteMachine> machines);
    void setError(std::optional<QString> error);
    void resumeAfterWake();

    QList<RemoteMachine> machines_;
    bool isLoaded_ = false;
    std::optional<QString> error_;
    bool readOnly_ = false;
    // Ordered by id, so a walk over them is the same every time.
    std::map<QUuid, std::unique_ptr<RemoteMachineConnection>> connections_;
    const std::shared_ptr<MachineStore> store_;
    const QString remoteDirectory_;
    const QString bundleID_;
    const ConnectionFactory makeConnection_;
    const Surroundings surroundings_;
    const std::shared_ptr<DaemonBuilds> daemonBuilds_ = std::make_shared<DaemonBuilds>();
};
