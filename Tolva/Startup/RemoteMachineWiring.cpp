/*
 * Ties the remote machines to the terminals, the agent monitor and the other models by connecting
 * signals to lambdas, so those models need no knowledge of ssh. The three install functions act
 * when a signal arrives, while tailReader() returns a function for the agent monitor to call. The
 * machines model is held through QPointer and checked at each entry; terminals, projects and
 * artworks are plain pointers and have to outlive the signals that use them. Slow work goes
 * through futures or the main executor, and its result is handled in a callback.
 */
#include "Tolva/Startup/RemoteMachineWiring.h"

#include "Agents/Setup/AgentSetup.h"
#include "Files/Changes/ChangesMonitor.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Async/MainExecutor.h"
#include "Projects/Artwork/ProjectArtworks.h"
#include "Projects/ProjectsModel.h"
#include "Remote/RemoteConnection.h"
#include "Remote/RemoteMachines.h"
#include "Remote/RemoteTransfers.h"
#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/Account/AccountModel.h"
#include "TolvaCore/TolvaLog.h"

#include <QSet>
#include <QUrl>

namespace RemoteMachineWiring {

namespace {

// Null when the model is gone, when it has no connection for the machine, or when the connection
// is of another type than RemoteConnection.
QPointer<RemoteConnection> connectionOf(const QPointer<RemoteMachines>& machines, const QUuid& machine) {
    return machines ? dynamic_cast<RemoteConnection*>(machines->connection(machine)) : nullptr;
}

}  // namespace

void installRemoteDaemons(RemoteMachines& machines, TerminalSessions& terminals, QString executable,
                          AgentMonitor& agents) {
    // Connecting creates no daemon by itself: the first ones appear with the first list change
    // signalled after this call.
    QObject::connect(&machines, &RemoteMachines::onMachinesChange, &machines,
                     [model = QPointer(&machines), terminals = &terminals, executable = std::move(executable),
                      agents = QPointer(&agents)](const QList<RemoteMachine>& listed) {
                         if (!model) return;
                         // The new list is compared with the existing daemons by id. Going from
                         // {A, B} to {B, C} drops A's daemon, leaves B's running and makes one for
                         // C.
                         QSet<QUuid> ids;
                         for (const RemoteMachine& machine : listed) ids.insert(machine.id);
                         // keys() gives a separate list, so taking daemons out inside the loop
                         // doesn't disturb the walk.
                         for (const QUuid& machine : terminals->remoteDaemons().keys())
                             if (!ids.contains(machine)) terminals->setRemoteDaemon(nullptr, machine);
                         const Platform::ExecutorHandle main = Platform::MainExecutor::main().handle();
                         for (const RemoteMachine& machine : listed) {
                             // A machine that stays listed keeps its daemon even if its other
                             // details changed, because the id alone is compared.
                             if (terminals->remoteDaemons().contains(machine.id)) continue;
                             const QUuid id = machine.id;
                             // The link's thread holds neither the model nor the monitor, only guarded pointers
                             // that the main thread reads.
                             auto daemon = std::make_shared<TerminalDaemon>(
                                 executable, model->bridgeDirectory(id),
                                 DaemonLauncher{DaemonLauncher::External{[main, model, id](std::stop_token stop) {
                                     // Runs on the link's thread and gets the main executor for
                                     // reading the guarded model. The stop token goes along so
                                     // that the wait can be told to end.
                                     return RemoteMachines::waitUntilConnected(main, model, id, std::move(stop));
                                 }}},
                                 TerminalDaemon::Options{
                                     .isRemote = true,
                                     .expectedBuild = [builds = model->daemonBuilds(), id] { return builds->of(id); },
                                 });
                             terminals->setRemoteDaemon(daemon, id);
                             daemon->start([main, agents](const QByteArray& message, bool replayed) {
                                 // The monitor belongs to the main thread, so the message is
                                 // copied into a posted task and the guard is read there; a
                                 // message that arrives after the monitor is gone is dropped.
                                 main.post([agents, message, replayed] {
                                     if (agents) agents->receiveDaemonHook(message, replayed, true);
                                 });
                             });
                         }
                     });
}

void installDropUploads(TerminalSessions& terminals, RemoteMachines& machines, ProjectsModel& projects) {
    QObject::connect(
        &terminals, &TerminalSessions::onRemoteFileDrop, &terminals,
        [model = QPointer(&machines), terminals = &terminals, projects = &projects](const QUuid& session,
                                                                                    const QList<QUrl>& files) {
            const auto project = projects->projectOfSession(session);
            // Drops on a session without a project, or whose project is on this computer, end here
            // without a notice.
            if (!model || !project || !project->machine) return;
            const QUuid machine = *project->machine;
            const auto stored = model->machine(machine);
            // Falls back on the project's name when the machine is no longer stored, so the notice
            // still has a label.
            const QString label = stored ? stored->name : project->name;
            terminals->showDropNotice(QStringLiteral("Uploading %1 item(s) to %2…").arg(files.size()).arg(label), false,
                                      session);
            QStringList paths;
            for (const QUrl& file : files) paths << file.toLocalFile();
            // The upload outlives this call, so the callback takes copies of the session and label
            // and uses nothing else from the drop.
            Platform::whenFinished(
                RemoteTransfers::uploadFiles(connectionOf(model, machine), paths,
                                             RemoteTransfers::intoDrops(project->path), {}),
                terminals, [terminals, session, label](const std::expected<QStringList, RemoteError>& uploaded) {
                    if (uploaded) {
                        // Success withdraws the progress notice and then inserts the paths the
                        // upload returned, not the local ones, since the shell in that terminal
                        // sees the remote file system.
                        terminals->showDropNotice(std::nullopt, false, session);
                        terminals->insertPaths(*uploaded, session);
                        return;
                    }
                    const QString description = uploaded.error().description();
                    qCCritical(TolvaLog::terminal()).noquote()
                        << QStringLiteral("拖进远程终端的文件没传过去：%1").arg(description);
                    terminals->showDropNotice(QStringLiteral("Couldn't upload to %1: %2").arg(label, description), true,
                                              session);
                });
        });
}

AgentMonitor::RemoteTailReader tailReader(RemoteMachines& machines, ProjectsModel& projects) {
    return [model = QPointer(&machines), projects = &projects](const QUuid& session, const QString& path, qint64 bytes,
                                                               std::function<void(std::optional<QByteArray>)> done) {
        // Each early exit answers `done` with nullopt at once, so the caller isn't left waiting
        // for a machine that can't be read.
        const auto project = projects->projectOfSession(session);
        if (!model || !project || !project->machine) return done(std::nullopt);
        const QUuid machine = *project->machine;
        const auto host = model->workspaceHost(machine);
        if (!host) return done(std::nullopt);
        QString remotePath = path;
        // "~/" is replaced here with the home the model knows. With home "/home/dev",
        // "~/logs/a.txt" becomes "/home/dev/logs/a.txt", as mid(1) keeps the slash. If the home
        // isn't known yet the read is given up.
        if (path.startsWith(QStringLiteral("~/"))) {
            const auto home = model->home(machine);
            if (!home) return done(std::nullopt);
            remotePath = *home + path.mid(1);
        }
        Platform::whenFinished(host->tail(remotePath, bytes), model.data(), std::move(done));
    };
}

void installConnectedReactions(RemoteMachines& machines, TerminalSessions& terminals, ProjectArtworks& artworks,
                               AgentSetup& agentSetup, AccountModel* account, ChangesMonitor& changes) {
    QObject::connect(
        &machines, &RemoteMachines::onStateChange, &agentSetup,
        [model = QPointer(&machines), terminals = &terminals, artworks = &artworks, agentSetup = &agentSetup,
         account = QPointer(account),
         changes = QPointer(&changes)](const QUuid& machine, const RemoteConnectionState& state) {
            // The signal reports other states too. Everything below runs again on each change to a
            // connected state, so a reconnection repeats it.
            if (!state.isConnected() || !model) return;
            // The account may be null from the start, or gone or signed out when the three seconds
            // are over, so it is checked inside the task and not here.
            Platform::MainExecutor::main().schedule(std::chrono::seconds(3), [account] {
                if (account && account->client() && account->hasSession()) account->refresh();
            });
            // value() gives a null pointer for a machine that has no daemon in the table.
            if (const auto daemon = terminals->remoteDaemons().value(machine)) daemon->wakeLink();
            artworks->machineConnected(machine);
            if (changes) changes->pollAll();
            agentSetup->installRemoteHooks(
                AgentSetup::RemoteHookFiles{
                    .read =
                        [model, machine](const QString& path, std::function<void(RemoteFileRead)> done) {
                            // The installer calls back later, possibly after the model is gone; it
                            // then gets a failure and can finish instead of waiting.
                            if (!model) return done(RemoteFileRead{RemoteFileRead::Case::failed, {}});
                            Platform::whenFinished(model->readFile(path, machine), model.data(), std::move(done));
                        },
                    .write =
                        [model, machine](const QString& path, const QByteArray& bytes, std::function<void(bool)> done) {
                            if (!model) return done(false);
                            Platform::whenFinished(model->writeFile(bytes, path, machine), model.data(),
                                                   std::move(done));
                        },
                },
                [](const QList<AgentKind>& installed) {
                    // An empty list means there is nothing to report, and no line is logged.
                    if (installed.isEmpty()) return;
                    QStringList names;
                    for (const AgentKind agent : installed) names << rawValue(agent);
                    qCInfo(TolvaLog::agents()).noquote()
                        << QStringLiteral("在远程机器上装好了 hooks：%1").arg(names.join(QStringLiteral(", ")));
                });
        });
}

}  // namespace RemoteMachineWiring
