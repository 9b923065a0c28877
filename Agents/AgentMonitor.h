#pragma once

#include "Agents/AgentHookServer.h"
#include "Platform/Files/FileWatch.h"
#include "Platform/Async/MainExecutor.h"
#include "Platform/Process/ProcessExitWatch.h"
#include "TolvaCore/Agents/AgentActivity.h"
#include "TolvaCore/Agents/AgentConversation.h"
#include "TolvaCore/Agents/ForegroundProcess.h"
#include "TolvaCore/Agents/InterruptChecks.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the coding agent in each terminal session is doing, fed by hook messages, terminal
// signals and the agents' processes. Lives on the main thread; only the hook inputs may be
// called from other threads.
class AgentMonitor : public QObject {
    Q_OBJECT
public:
    // What the monitor asks of the application; left out, every session is on this computer.
    class Source {
    public:
        virtual ~Source() = default;
        // Whether the session's terminal runs on another machine.
        virtual bool isRemoteSession(const QUuid&) const { return false; }

        // The source that answers nothing.
        static const Source& none();
    };

    // hookExecutable: the tolva-hook program; directory: where the hook socket goes;
    // listens: whether to open that socket (terminals without a session daemon).
    // codexIndex: Codex's session index; none for its default place. The source outlives the monitor.
    AgentMonitor(std::optional<QString> hookExecutable, QString directory, bool listens,
                 Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                 std::optional<QString> codexIndex = std::nullopt, const Source& source = Source::none(),
                 QObject* parent = nullptr);
    ~AgentMonitor() override;

    // Queries.
    std::optional<AgentActivity> activity(const QUuid& session) const;
    const QHash<QUuid, AgentActivity>& activities() const { return activities_; }
    const QHash<QUuid, AgentKind>& runningAgents() const { return runningAgents_; }
    const QHash<QUuid, AgentConversation>& resuming() const { return resuming_; }
    const std::optional<QUuid>& focusedSessionID() const { return focusedSessionID_; }
    void setFocusedSessionID(const std::optional<QUuid>& session);
    // The variables a terminal about to start needs to reach this monitor's hooks.
    QHash<QString, QString> sessionEnvironment(const QUuid& session) const;
    // The socket's path while it listens.
    std::optional<QString> socketPath() const;

    // Reads the last bytes of a file on the session's machine; `done` runs on the main thread.
    using RemoteTailReader = std::function<void(const QUuid& session, const QString& path, qint64 bytes,
                                                std::function<void(std::optional<QByteArray>)> done)>;
    void setReadRemoteTail(RemoteTailReader reader);
    // Reads a remote session's conversation title; one lookup per session at a time.
    void lookUpRemoteTitle(const QUuid& session);

    // Hook messages. A daemon's hook may be called from its link's thread; decoding happens
    // there. A remote daemon's hooks name files and processes of its own machine.
    void receiveDaemonHook(const QByteArray& message, bool replayed, bool fromRemoteDaemon = false);
    void handleHookMessage(const AgentHookMessage& message, bool replayed, bool fromRemoteDaemon = false);

    // Terminal signals.
    void foregroundChanged(const std::optional<ForegroundProcess>& process, const QUuid& session);
    // Reads a local transcript's title off the main thread.
    void titleChanged(const QUuid& session);
    void agentTitleChanged(const std::optional<QString>& title, const QString& conversationID, const QUuid& session);
    void terminalProgressChanged(const QUuid& session, bool progress);
    void keyPressed(const QString& key, const QUuid& session);

    // Pruning.
    void sessionsLost(const QList<QUuid>& sessions);
    void keepOnly(const QSet<QUuid>& sessions);

    // A terminal started with the command that resumes a stored conversation.
    void noteResuming(const AgentConversation& conversation, const QUuid& session);
    std::optional<AgentConversation> finishResuming(const QUuid& session);

    void stopListening();

    static constexpr Platform::MainExecutor::Duration resumeTimeout = std::chrono::seconds(20);
    static constexpr Platform::MainExecutor::Duration codexInterval = std::chrono::seconds(1);
    static constexpr Platform::MainExecutor::Duration remoteTitleInterval = std::chrono::seconds(20);
    // Titled remote conversations are looked up again at every this many ticks.
    static constexpr qint64 remoteTitleRefreshTicks = 15;

signals:
    void activitiesChanged();
    void runningAgentsChanged();
    void resumingChanged();
    void focusedSessionIDChanged();
    void onConversationChange(const QUuid& session, const std::optional<AgentConversation>& conversation);

private:
    using Change = std::function<std::optional<AgentActivity>(const std::optional<AgentActivity>&)>;

    // The one path by which any input changes a session's activity.
    void updateActivity(const QUuid& session, const Change& change);
    void clearActivity(const QUuid& session);
    void settleActivity(const QUuid& session);
    void setAgentTitle(const QString& title, const QUuid& session);
    bool isRemote(const QUuid& session) const;
    // folder: where a local agent's process works; kept only with an agent.
    void setRunningAgent(const QUuid& session, std::optional<AgentKind> agent,
                         std::optional<QString> folder = std::nullopt);
    void setCodexForeground(std::optional<qint32> pid, const QUuid& session);
    // An activity restored from replayed hooks stands only while the terminal runs its agent.
    void checkRestored(const QUuid& session);
    void updateExitWatcher(std::optional<qint32> pid, const QUuid& session);
    void processExited(qint32 pid, const QUuid& session);
    void resumeTimedOut(const QUuid& session);
    void listen(const QString& directory);
    void updateRemoteTitleTimer();
    void remoteTitleTick();
    void codexTick();
    void resolveCodexSession(const QUuid& session);
    void adoptOpenCodexSession(const QUuid& session, qint32 pid, const QStringList& ids);
    void adoptCodexConversation(const QString& id, const std::optional<QString>& title, const QUuid& session);
    void updateCodexIndexWatch();
    void codexIndexChanged(Platform::FileWatch::Events events);
    struct RemoteLookup {
        QUuid session;
        QString path;
        std::vector<qint64> sizes;
        AgentKind agent;
        QString conversationID;
    };
    static void continueRemoteLookup(QPointer<AgentMonitor> monitor, RemoteTailReader reader, RemoteLookup lookup,
                                     std::size_t sizeIndex);
    void finishRemoteLookup(const RemoteLookup& lookup, const std::optional<QString>& title);
    bool hasRemoteConversation() const;

    Platform::MainExecutor& executor_;
    std::optional<QString> hookExecutable_;
    bool listens_;
    QHash<QUuid, AgentActivity> activities_;
    QHash<QUuid, AgentKind> runningAgents_;
    QHash<QUuid, QString> runningFolders_;
    // The agent the last readable foreground report of each session recognised (none: another program).
    QHash<QUuid, std::optional<AgentKind>> foregrounds_;
    // Sessions whose activity replayed hooks made and no foreground report has borne out yet.
    QSet<QUuid> restored_;
    QHash<QUuid, AgentConversation> resuming_;
    std::optional<QUuid> focusedSessionID_;
    const Source& source_;
    std::unique_ptr<AgentHookServer> server_;
    QHash<QUuid, std::shared_ptr<Platform::ProcessExitWatch>> exitWatchers_;
    InterruptChecks interruptChecks_;
    QHash<QUuid, Platform::ScheduledAction> resumeTimeouts_;
    QHash<QUuid, qint32> codexForegrounds_;
    std::optional<Platform::ScheduledAction> codexTimer_;
    QString codexIndex_;
    std::unique_ptr<Platform::FileWatch> codexIndexWatch_;
    QSet<QUuid> remoteSessions_;
    RemoteTailReader readRemoteTail_;
    QSet<QUuid> remoteTitleLookups_;
    QSet<QUuid> remoteTitleAgain_;
    std::optional<Platform::ScheduledAction> remoteTitleTimer_;
    qint64 remoteTitleTicks_ = 0;  // since start, never reset
};
