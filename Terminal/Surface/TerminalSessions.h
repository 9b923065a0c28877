#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Terminal/Daemon/TerminalDaemonRecords.h"
#include "Terminal/Daemon/TerminalRegistryRecords.h"
#include "Terminal/Surface/TerminalSession.h"
#include "TolvaCore/Chat/ChatConnection.h"
#include "TolvaCore/Daemon/DeviceApproval.h"
#include "TolvaCore/Link/MachineNetworkStatus.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TerminalDaemon;

// The application's terminal registry: it owns every terminal, knows which daemon serves
// each (this machine's, an ssh machine's, or none for terminals in process), applies the
// daemons' events to its terminals and passes them on through its hooks, follows the
// foreground programs, releases the surfaces of terminals hidden for long, relays phone and
// device settings to the daemons, and is the chat connection of its terminals. Main thread only.
class TerminalSessions : public QObject, public ChatConnection, private TerminalSession::Source {
    Q_OBJECT

public:
    using ReleasePolicy = TerminalRegistryRecords::ReleasePolicy;
    using RunningProgram = TerminalRegistryRecords::RunningProgram;
    using SeenForeground = TerminalRegistryRecords::SeenForeground;
    using LayoutProject = TerminalDaemonRecords::LayoutProject;
    using PhoneSettings = TerminalDaemonRecords::PhoneSettings;
    using PhoneDriver = TerminalDaemonRecords::PhoneDriver;
    using SessionEdit = TerminalDaemonRecords::SessionEdit;
    using Clock = Platform::MainExecutor::Clock;

    // Which daemons a device decision goes to.
    struct MachineChoice {
        enum class Kind { every, thisMac, machine };
        Kind kind = Kind::every;
        QUuid machine;
        static MachineChoice every() { return {}; }
        static MachineChoice thisMac() { return {Kind::thisMac, {}}; }
        static MachineChoice remote(const QUuid& machine) { return {Kind::machine, machine}; }
    };

    // What the registry asks of the application about a session. Each answer left out is
    // the neutral one: no machine, no environment, no startup command, nothing adopted or
    // edited, no agent running.
    class Source {
    public:
        virtual ~Source() = default;
        virtual std::optional<QUuid> machineOf(const QUuid& session) const;
        virtual TerminalSession::Environment environment(const QUuid& session) const;
        virtual std::optional<QString> startupCommand(const QUuid& session) const;
        // Whether a session another client opened joins the project.
        virtual bool adoptSession(const QUuid& session, const QUuid& project, const std::optional<QString>& directory,
                                  const std::optional<QUuid>& machine);
        // Whether a phone's edit of a session is done.
        virtual QFuture<bool> editSession(const QUuid& session, const SessionEdit& edit,
                                          const std::optional<QUuid>& machine);
        virtual bool isAgentRunning(const QUuid& session) const;

        // The source that answers nothing.
        static Source& none();
    };

    // Without a daemon every terminal of this machine runs in process. The source outlives
    // the registry.
    explicit TerminalSessions(std::shared_ptr<TerminalDaemon> daemon,
                              Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                              Source& source = Source::none());
    ~TerminalSessions() override;

    // The daemon of this machine, or none.
    const std::shared_ptr<TerminalDaemon>& daemon() const { return daemon_; }
    // The daemon serving a session: its machine's (none while that machine has none), else this machine's.
    std::shared_ptr<TerminalDaemon> daemon(const QUuid& session) const;
    // The same for a machine already known (none: this machine).
    std::shared_ptr<TerminalDaemon> daemon(const QUuid& session, const std::optional<QUuid>& machine) const;
    const QHash<QUuid, std::shared_ptr<TerminalDaemon>>& remoteDaemons() const { return remoteDaemons_; }
    const QHash<QUuid, std::shared_ptr<TerminalSession>>& sessions() const { return sessions_; }

    // The terminal of a stored session, made on the first call.
    std::shared_ptr<TerminalSession> openSession(const QUuid& id, const QUrl& directory);
    std::shared_ptr<TerminalSession> session(const QUuid& id) const { return sessions_.value(id); }
    // Installs (or with none removes) a machine's daemon; its waiting terminals start.
    void setRemoteDaemon(std::shared_ptr<TerminalDaemon> daemon, const QUuid& machine);
    // None when typed, else the sentence for the user.
    QFuture<std::optional<QString>> sendPrompt(const QString& text, const QUuid& session, bool submit);
    // Types the paths, shell-escaped, each followed by a space.
    void insertPaths(const QStringList& paths, const QUuid& session);
    void showDropNotice(const std::optional<QString>& message, bool isError, const QUuid& session);
    // Closes and forgets every terminal not listed, here and at its daemon.
    void keepOnly(const QSet<QUuid>& ids, bool closeUnknown);

    // Foreground programs.
    std::optional<QString> programName(const QUuid& session) const;
    const QHash<QUuid, QString>& programNames() const { return programNames_; }
    bool isProgramRunning(const QUuid& session) const;
    std::vector<RunningProgram> runningPrograms() const;
    void startForegroundTimer();
    // Checks now, and again 0.15 and 0.6 seconds after the last of a burst of checks.
    void checkForeground(const QUuid& session);
    void refreshForeground(const QUuid& session);
    void refreshAllForegrounds();
    static const QSet<QString>& shellNames();
    static std::optional<QString> processName(qint32 pid) { return TerminalRegistryRecords::processName(pid); }

    // Surfaces of hidden terminals.
    void startReleaseLoop();
    void releaseHiddenSurfaces(Clock::time_point now);

    // Quitting and restarting the daemon. True while the daemon answers, else asks the
    // service manager and waits for it (up to its time-out; an unknown answer is false),
    // so only the quit flow calls it.
    bool canKeepRunningInBackground() const;
    void shutDownDaemon();
    // Why this machine's terminals run inside the application and end with it, for the window
    // to say until the user has read it; none when a daemon serves them or nobody needs telling.
    const std::optional<QString>& insideNotice() const { return insideNotice_; }
    void setInsideNotice(const std::optional<QString>& why);
    int earlierLoginTerminals() const { return earlierLoginTerminals_; }
    bool reopensAfterRestart() const { return reopensAfterRestart_; }
    void restartEarlierLoginTerminals();
    void dismissEarlierLoginTerminals();
    void reopenAfterRestart();

    // Phone layout, phone settings and device decisions (machine none: this machine).
    void setLayout(const std::vector<LayoutProject>& layout, const std::optional<QUuid>& machine);
    void setPhoneSettings(const PhoneSettings& settings, const std::optional<QUuid>& machine);
    const std::map<std::optional<QUuid>, std::vector<LayoutProject>>& layouts() const { return layouts_; }
    const std::map<std::optional<QUuid>, PhoneSettings>& phoneSettings() const { return phoneSettings_; }
    bool canApproveDevices() const;
    void approveDevice(const QString& publicKey, const MachineChoice& choice);
    void denyDevice(const QString& publicKey, const MachineChoice& choice);
    std::vector<std::shared_ptr<TerminalDaemon>> daemons(const MachineChoice& choice) const;
    void sendDeviceDecision(const QString& type, const QString& publicKey, const MachineChoice& choice);

    // The chat connection.
    QString openTranscript(const QUuid& session, AgentKind agent, const QString& path,
                           TranscriptHandler handler) override;
    void loadOlder(const QString& token, quint32 epoch, quint64 before) override;
    void closeTranscript(const QString& token) override;
    QFuture<std::optional<QString>> sendPrompt(const QString& text, const QUuid& session) override;
    QFuture<std::optional<QString>> typeText(const QString& text, const QUuid& session) override;
    QFuture<ChatDrop> drop(const QByteArray& data, const QString& name, const QUuid& session) override;
    QFuture<std::optional<QByteArray>> transcriptImage(const QUuid& session, const QString& path, quint64 at,
                                                       int index) override;
    QFuture<std::vector<ChatCompletion>> complete(ChatCompletion::Kind kind, const QString& query, AgentKind agent,
                                                  const QUuid& session) override;
    QFuture<std::optional<QString>> sendKeys(const QStringList& keys, const QUuid& session,
                                             const QStringList& screen) override;
    QFuture<std::optional<QString>> readScreen(const QUuid& session) override;

signals:
    void onDirectoryChange(const QUuid& session, const QUrl& directory);
    void onAgentTitle(const QUuid& session, const QString& conversation, const QString& title);
    void onCommandFinish(const QUuid& session, std::optional<int> exitCode);
    void onProgressChange(const QUuid& session, bool active);
    void onKeyPress(const QUuid& session, const QString& key);
    void onForegroundChange(const QUuid& session, const std::optional<ForegroundProcess>& process);
    void onStartupCommand(const QUuid& session);
    void onTitleChange(const QUuid& session);
    void onRemoteSessionOpen(const QUuid& machine);
    void onRemoteFileDrop(const QUuid& session, const QList<QUrl>& files);
    void onOpenLink(const QUuid& session, const QString& link);
    void onAccountDeviceAdded(const PairedDevice& device, const std::optional<QString>& platform, bool pending);
    void onDevicesPending(const std::optional<QUuid>& machine, const std::vector<PendingDevice>& devices);
    void onSessionsLost(const QList<QUuid>& sessions);
    void programNamesChanged();
    void earlierLoginTerminalsChanged();
    void insideNoticeChanged();

private:
    // What its terminals ask, answered from the registry's own source.
    bool isAgentInForeground(const QUuid& session) const override { return source_.isAgentRunning(session); }
    std::optional<QString> reopenCommand(const QUuid& session) const override {
        return source_.startupCommand(session);
    }

    void installHandlers(TerminalDaemon& daemon, const std::optional<QUuid>& machine);
    void installCallbacks(TerminalSession& terminal);
    std::optional<QUuid> machine(const QUuid& session) const { return source_.machineOf(session); }
    std::shared_ptr<TerminalDaemon> daemonOfMachine(const std::optional<QUuid>& machine) const;
    bool announces(const std::shared_ptr<TerminalDaemon>& daemon, const char* feature) const;
    void setEarlierLoginTerminals(int count);
    void setProgramName(const QUuid& session, const std::optional<QString>& name);
    void scheduleForegroundPoll();
    void scheduleRecheck(const QUuid& session);
    void recheckForeground(const QUuid& session);
    void scheduleReleasePass();
    // Runs the action on this registry after the delay while it lives.
    Platform::ScheduledAction after(Platform::MainExecutor::Duration delay,
                                    std::function<void(TerminalSessions&)> action);

    const std::shared_ptr<TerminalDaemon> daemon_;
    QHash<QUuid, std::shared_ptr<TerminalDaemon>> remoteDaemons_;
    QHash<QUuid, std::shared_ptr<TerminalSession>> sessions_;
    QHash<QUuid, SeenForeground> foregroundProcesses_;
    QHash<QUuid, QString> programNames_;
    Platform::ScheduledAction foregroundTimer_;
    // The checks shortly after a session's last check: one timer each, moved on by every
    // check meanwhile, so a burst of checks is checked again once.
    struct Recheck {
        Clock::time_point since;
        std::size_t next = 0;  // of the delays
        Platform::ScheduledAction timer;
    };
    QHash<QUuid, Recheck> rechecks_;
    QHash<QUuid, PhoneDriver> drivers_;
    std::map<std::optional<QUuid>, std::vector<LayoutProject>> layouts_;
    std::map<std::optional<QUuid>, PhoneSettings> phoneSettings_;
    int earlierLoginTerminals_ = 0;
    std::optional<QString> insideNotice_;
    bool reopensAfterRestart_ = false;
    // The terminals shown in a window when the restart was asked for.
    QSet<QUuid> shownAtRestart_;
    ReleasePolicy releasePolicy_;
    Platform::ScheduledAction releaseLoop_;
    QHash<QString, std::shared_ptr<TerminalDaemon>> transcriptDaemons_;
    QHash<QUuid, std::optional<QUuid>> knownSessions_;
    Platform::MainExecutor& executor_;
    Source& source_;
};
