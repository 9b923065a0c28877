#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "Remote/RemoteError.h"
#include "Remote/RemoteMachineConnection.h"
#include "Remote/RemotePayload.h"
#include "Remote/SSHCommand.h"
#include "Remote/SSHRunner.h"
#include "TolvaCore/RemoteMachine.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class RemoteBridge;

struct RemoteConnectionOptions {
    Platform::MainExecutor* executor = &Platform::MainExecutor::main();
    // The ssh program every child runs; tests pass a wrapper that adds its configuration.
    QString sshExecutable = QStringLiteral("/usr/bin/ssh");
    // The master's control socket; by default one in the user's own temporary folder.
    std::optional<QString> controlPath;
};

// The application's handle on one ssh machine: its ssh master, the probe and install of the
// daemon there, and the local bridge socket that stands in for the machine's daemon socket.
// Connects when asked, retries after transient failures with a growing delay and stops
// retrying after failures only the user can clear. Main thread only.
class RemoteConnection final : public RemoteMachineConnection {
public:
    using Options = RemoteConnectionOptions;
    // What the probe found on the host.
    struct Probe {
        QString system;
        QString machine;
        QString home;
        std::optional<QString> version;
    };

    static constexpr std::chrono::seconds retryDelays[] = {std::chrono::seconds(1),  std::chrono::seconds(2),
                                                           std::chrono::seconds(5),  std::chrono::seconds(10),
                                                           std::chrono::seconds(30), std::chrono::seconds(60)};

    RemoteConnection(RemoteMachine machine, QString bundleID, RemotePayload payload, QString bridgeDirectory,
                     Options options = {});
    // Stops the bridge and the master.
    ~RemoteConnection() override;

    const RemoteMachine& machine() const override { return machine_; }
    RemoteConnectionState state() const override { return state_; }
    // The host's home folder from the last successful probe; never cleared.
    std::optional<QString> home() const override { return home_; }
    bool wantsConnection() const override { return wantsConnection_; }
    const QString& bridgeDirectory() const { return bridgeDirectory_; }
    // The local socket that stands in for the machine's daemon socket while connected.
    QString bridgeSocketPath() const;
    const QString& controlPath() const { return controlPath_; }
    bool isConnecting() const override { return attemptRunning_; }

    // Every actual change of the state is told through stateChanged, of the home folder through
    // homeChanged; an attempt that knows the host tells the digest of the daemon we carry for
    // it through daemonBuildReported.

    // The user wants the machine connected: starts an attempt unless connected or one runs.
    void connectMachine() override;
    // The user no longer wants it: tears down at once; an attempt in flight ends quietly.
    void disconnectMachine() override;
    // An edited record: reconnects a wanted machine, keeping the control socket.
    void update(const RemoteMachine& machine) override;
    // False when not wanted (never starts one), true when connected, else the attempt's outcome.
    QFuture<bool> ensureConnected() override;
    // Joins the attempt in flight or starts one.
    QFuture<bool> establish() override;
    void cancelRetry() override;
    // At quit: no retry, no bridge, no master.
    void stopProcesses() override;

    // Scripts on the host (the marker protocol of the remote scripts).
    // The text after the marker, whatever the status; throws as a RemoteError otherwise.
    QFuture<std::expected<QString, RemoteError>> run(const QString& script, QByteArray input,
                                                     std::chrono::duration<double> timeout);
    // Connects when wanted; none without a connection, when ssh fails or no marker came.
    // The result's output is what followed the marker.
    QFuture<std::optional<SSHRunner::Result>> runScript(const QString& script, QByteArray input,
                                                        std::chrono::duration<double> timeout,
                                                        qsizetype expectedOutput = 0);
    QFuture<std::optional<RemotePathKind>> pathKind(const QString& path) override;
    QFuture<RemoteFileRead> readFile(const QString& path) override;
    QFuture<bool> writeFile(const QByteArray& contents, const QString& path) override;
    QFuture<std::optional<QStringList>> subdirectories(const QString& path) override;
    QFuture<std::expected<qint64, RemoteError>> size(const QString& path);

    // Whole files and folders as tar streams. Progress counts archive bytes and is told on
    // other threads. An upload answers the remote path the item landed at.
    using Progress = std::function<void(qint64)>;
    QFuture<std::expected<QString, RemoteError>> upload(const QString& localPath, const QString& destination,
                                                        const QString& script, std::chrono::duration<double> timeout,
                                                        Progress progress = {});
    QFuture<std::expected<void, RemoteError>> download(const QString& remotePath, const QString& destination,
                                                       std::chrono::duration<double> timeout, Progress progress = {});

private:
    using Step = std::expected<void, RemoteError>;
    struct Master;

    Platform::Task<bool> attempt();
    Platform::Task<Step> openMaster();
    Platform::Task<std::expected<Probe, RemoteError>> probe();
    Platform::Task<Step> install(RemotePlatform platform, QString architecture, QString version);
    bool failed(const RemoteError& error);
    Step startBridge();
    void stopMaster();
    void tearDown();
    void scheduleRetry();
    void masterDidExit(quint64 generation);
    void setState(RemoteConnectionState state);
    template <class T>
    auto awaited(QFuture<T> future, T fallback) {
        return Platform::awaited(*options_.executor, std::move(future), std::move(fallback));
    }
    std::expected<SSHCommand, RemoteError> command() const;
    SSHRunner::Request sshRequest(QStringList arguments, QByteArray input, std::chrono::duration<double> timeout) const;
    Platform::Task<std::optional<RemotePathKind>> pathKindTask(QString path);
    Platform::Task<RemoteFileRead> readFileTask(QString path);
    Platform::Task<std::optional<QStringList>> subdirectoriesTask(QString path);
    Platform::Task<std::expected<qint64, RemoteError>> sizeTask(QString path);
    Platform::Task<std::expected<QString, RemoteError>> uploadTask(QString localPath, QString destination,
                                                                   QString script,
                                                                   std::chrono::duration<double> timeout,
                                                                   Progress progress);
    Platform::Task<std::expected<void, RemoteError>>
    downloadTask(QString remotePath, QString destination, std::chrono::duration<double> timeout, Progress progress);
    Platform::Task<std::optional<SSHRunner::Result>>
    scriptTask(QString script, QByteArray input, std::chrono::duration<double> timeout, qsizetype expectedOutput);

    RemoteMachine machine_;
    QString bundleID_;
    RemotePayload payload_;
    QString bridgeDirectory_;
    Options options_;
    QString controlPath_;
    RemoteConnectionState state_;
    std::optional<QString> home_;
    bool wantsConnection_ = false;
    std::shared_ptr<Master> master_;
    quint64 masterGenerations_ = 0;
    std::unique_ptr<RemoteBridge> bridge_;
    bool attemptRunning_ = false;
    QFuture<bool> connecting_;
    Platform::ScheduledAction retry_;
    int failures_ = 0;
};
