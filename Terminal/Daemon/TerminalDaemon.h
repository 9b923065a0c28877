#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Terminal/Daemon/DaemonEvent.h"
#include "Terminal/Daemon/DaemonLauncher.h"
#include "Terminal/Daemon/DaemonLink.h"
#include "Terminal/Daemon/TerminalDaemonRecords.h"
#include "TolvaCore/Chat/ChatConnection.h"
#include "TolvaCore/Daemon/RequestQueue.h"
#include "Terminal/Daemon/ControlRequests.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The audit login session of this process, when it has one.
std::optional<qint32> ownLoginSession();

struct TerminalDaemonOptions {
    bool isRemote = false;
    // The build the daemon ought to run; by default the digest of the executable.
    std::function<std::optional<QString>()> expectedBuild;
    std::chrono::milliseconds retireDelay = std::chrono::seconds(3);
    std::optional<qint32> ownLoginSession = ::ownLoginSession();
    Platform::MainExecutor* executor = &Platform::MainExecutor::main();
    std::shared_ptr<DaemonLink::Sleeper> sleeper = std::make_shared<DaemonLink::Sleeper>();
};

// The application's handle on one session daemon, this machine's or an ssh machine's:
// its link, what the daemon last reported, the requests waiting for an answer and the
// signals through which the terminal sessions follow the daemon. Main thread only.
class TerminalDaemon : public QObject {
    Q_OBJECT
public:
    using LiveSession = TerminalDaemonRecords::LiveSession;
    using PhoneDriver = TerminalDaemonRecords::PhoneDriver;
    using SessionEdit = TerminalDaemonRecords::SessionEdit;
    using Completion = TerminalDaemonRecords::Completion;
    using TranscriptSubscription = TerminalDaemonRecords::TranscriptSubscription;
    using LayoutProject = TerminalDaemonRecords::LayoutProject;
    using LayoutSession = TerminalDaemonRecords::LayoutSession;
    using LayoutResume = TerminalDaemonRecords::LayoutResume;
    using LayoutTask = TerminalDaemonRecords::LayoutTask;
    using PhoneSettings = TerminalDaemonRecords::PhoneSettings;
    using HookReceiver = std::function<void(const QByteArray&, bool)>;

    using Options = TerminalDaemonOptions;

    TerminalDaemon(QString executable, QString directory, DaemonLauncher launcher, Options options = {});
    // Stops the links and waits for their threads, so the closures given to start() are no longer called.
    ~TerminalDaemon();
    TerminalDaemon(const TerminalDaemon&) = delete;
    TerminalDaemon& operator=(const TerminalDaemon&) = delete;

    // Whether the daemon socket of this directory has a usable path (at most 103 bytes), in the
    // directory or in the runtime directory.
    static bool socketPathFits(const QString& directory);

    // Starts the link once; `onHook` gets relayed hook messages on the link's thread.
    void start(HookReceiver onHook);
    // Stops the link and forgets it; its late events no longer reach this handle.
    void disconnect();
    // Makes a link that waits before reconnecting try at once.
    void wakeLink();
    bool hasSession(const QUuid& session) const { return sessions_.contains(session); }

    const QString& executable() const { return executable_; }
    const QString& directory() const { return directory_; }
    const DaemonLauncher& launcher() const { return launcher_; }
    bool isRemote() const { return isRemote_; }
    const QHash<QUuid, LiveSession>& sessions() const { return sessions_; }
    bool isConnected() const { return isConnected_; }
    const QSet<QString>& features() const { return features_; }
    bool isFromEarlierLogin() const { return isFromEarlierLogin_; }
    const std::shared_ptr<DaemonLink>& link() const { return link_; }

    // Attach command lines (every argument single-quoted for a POSIX shell).
    QString attachCommand(const QUuid& session, const std::optional<QString>& cwd) const;
    static QString guestAttachCommand(const QString& executable, const QString& directory, const QUuid& session);
    std::optional<qint32> foregroundPID(const QUuid& session) const;
    std::optional<ProcessCommandLine> foregroundProcess(const QUuid& session) const;

    // Prompts, keys, screens, completions, images and drops; each future finishes once.
    QFuture<std::optional<QString>> prompt(const QString& text, const QUuid& session, bool submit,
                                           std::optional<qint32> expect);
    QFuture<std::optional<QString>> pressKeys(const QStringList& keys, const QUuid& session, const QStringList& screen,
                                              std::optional<qint32> expect);
    QFuture<std::optional<QString>> readScreen(const QUuid& session);
    QFuture<std::vector<Completion>> complete(const QString& kind, const QString& query, const QString& agent,
                                              const QUuid& session);
    QFuture<std::optional<QByteArray>> transcriptImage(const QUuid& session, const QString& path, quint64 at,
                                                       int index);
    QFuture<ChatDrop> drop(const QByteArray& data, const QString& name, const QUuid& session);

    // The daemon's network side. The waiting ones answer with the next status the daemon
    // reports, oldest request first; none without a daemon that has "network".
    QFuture<std::optional<MachineNetworkStatus>> network(std::optional<bool> enabled, std::optional<quint16> port,
                                                         std::optional<QStringList> networks);
    QFuture<std::optional<MachineNetworkStatus>> configureRelay(const QUrl& url, const QString& token);
    QFuture<std::optional<MachineNetworkStatus>> disableRelay();
    QFuture<std::optional<MachineNetworkStatus>> revokeDevice(const QString& device);
    void offerPairing(const QString& id, const QByteArray& secret, int seconds);
    void cancelPairing(const QString& id);
    const std::vector<PendingDevice>& pendingDevices() const { return pendingDevices_; }

    // Transcript subscriptions: the caller stores the subscription, then opens it.
    QHash<QString, TranscriptSubscription>& transcripts() { return transcripts_; }
    void openTranscript(const QString& id);
    void loadOlderTranscript(const QString& id, quint32 epoch, quint64 before);
    void closeTranscript(const QString& id);

    // Reconciling the daemon's sessions with the application's.
    void closeUnknownSessions(const QSet<QUuid>& keeping);

    // Phone layout and settings, and the one-way session requests.
    const std::optional<std::vector<LayoutProject>>& layout() const { return layout_; }
    void setLayout(std::vector<LayoutProject> layout) { layout_ = std::move(layout); }
    void sendLayout();
    void updatePhoneSettings(const QString& name, bool keepsPhoneSize);
    void sendPhoneSettings();
    void restoreSize(const QUuid& session);
    void finishSessionEdit(const QString& id);
    void close(const QUuid& session);

    // Asked whether an unknown session is adopted; unset adopts none.
    std::function<bool(const QUuid&, const QUuid& project, const std::optional<QString>& directory)> onAdopt;

signals:
    void onForegroundChange(const QUuid& session);
    void onSessionCreated(const QUuid& session, bool startup);
    void onSessionEnded(const QUuid& session);
    void onDriverChange(const QUuid& session, const std::optional<TerminalDaemonRecords::PhoneDriver>& driver);
    void onTerminalTitle(const QUuid& session, const std::optional<QString>& title);
    void onDirectoryChange(const QUuid& session, const QString& path);
    void onAgentTitle(const QUuid& session, const QString& conversation, const QString& title);
    void onSignal(const QUuid& session, std::optional<bool> progress, const std::optional<QString>& key);
    void onConnectionChange(bool connected);
    void onSessionsLost(const QList<QUuid>& sessions);
    void onEarlierLogin(int sessions);
    void onDevicePaired(const PairedDevice& device);
    void onAccountDeviceAdded(const PairedDevice& device, const std::optional<QString>& platform, bool pending);
    void onDevicesPending(const std::vector<PendingDevice>& devices);
    void onSessionEdit(const QString& id, const QUuid& session, const TerminalDaemonRecords::SessionEdit& edit);

public:
    // What a waiting request gives without a daemon or the feature, at its time-out, and
    // for a line longer than the daemon takes.
    template <class T>
    struct Results {
        T unavailable{};
        T timedOut{};
        T tooLarge{};
    };

private:
    template <class T>
    class Waiter {
    public:
        Waiter() : promise_(std::make_shared<QPromise<T>>()) { promise_->start(); }
        QFuture<T> future() const { return promise_->future(); }
        void resume(T value) const {
            promise_->addResult(std::move(value));
            promise_->finish();
        }

    private:
        std::shared_ptr<QPromise<T>> promise_;
    };
    template <class T>
    using Waiters = QHash<QString, Waiter<T>>;

    // Sends one request that waits for the answer carrying its id.
    template <class T, class Build>
    QFuture<T> request(Waiters<T> TerminalDaemon::* table, const char* feature, Results<T> results,
                       std::chrono::milliseconds timeout, Build build);
    // The request's waiter, which no longer waits, and its place among those in flight.
    template <class T>
    std::optional<Waiter<T>> take(Waiters<T>& table, const QString& id);
    // Sends a network request whose answer is the next status the daemon reports.
    QFuture<std::optional<MachineNetworkStatus>> networkRequest(protocol::ControlRequest request);

    bool has(const char* feature) const { return features_.contains(QLatin1StringView(feature)); }
    bool ready(const char* feature) const { return link_ && isConnected_ && has(feature); }
    void send(const std::string& line);
    void sendClose(const QUuid& session);

    void deliver(quint64 generation, const DaemonEvent& event);
    void handle(const DaemonEvent& event);
    void on(const DaemonEvents::Welcome& event);
    void on(const DaemonEvents::Sessions& event);
    void on(const DaemonEvents::Created& event);
    void on(const DaemonEvents::Driver& event);
    void on(const DaemonEvents::Foreground& event);
    void on(const DaemonEvents::Directory& event);
    void on(const DaemonEvents::TerminalTitle& event);
    void on(const DaemonEvents::AgentTitle& event);
    void on(const DaemonEvents::Signal& event);
    void on(const DaemonEvents::Exited& event);
    void on(const DaemonEvents::Prompted& event);
    void on(const DaemonEvents::Transcript& event);
    void on(const DaemonEvents::TranscriptError& event);
    void on(const DaemonEvents::Keyed& event);
    void on(const DaemonEvents::Screen& event);
    void on(const DaemonEvents::Dropped& event);
    void on(const DaemonEvents::Completions& event);
    void on(const DaemonEvents::TranscriptImage& event);
    void on(const DaemonEvents::Busy& event);
    void on(const DaemonEvents::Network& event);
    void on(const DaemonEvents::DevicePaired& event);
    void on(const DaemonEvents::AccountDeviceAdded& event);
    void on(const DaemonEvents::DevicesPending& event);
    void on(const DaemonEvents::SessionEdited& event);
    void on(const DaemonEvents::Replayed& event);
    void on(const DaemonEvents::Disconnected& event);

    void adoptIfUnknown(const QUuid& session, const std::optional<QUuid>& project,
                        const std::optional<QString>& directory);
    void closeUnexpectedSessions();
    void scheduleRetireCheck();
    void checkEarlierLogin();
    void cancelRetireCheck();

    const QString executable_;
    const QString directory_;
    const DaemonLauncher launcher_;
    const bool isRemote_;
    const std::function<std::optional<QString>()> expectedBuild_;
    const std::chrono::milliseconds retireDelay_;
    const std::optional<qint32> ownLoginSession_;
    Platform::MainExecutor& executor_;
    const std::shared_ptr<DaemonLink::Sleeper> sleeper_;

    QHash<QUuid, LiveSession> sessions_;
    bool isFromEarlierLogin_ = false;
    bool askedEarlierLogin_ = false;
    bool isConnected_ = false;
    QSet<QString> features_;
    Waiters<std::optional<QString>> prompts_;
    Waiters<std::optional<QString>> keyRequests_;
    Waiters<std::optional<QString>> screenRequests_;
    Waiters<ChatDrop> dropRequests_;
    Waiters<std::vector<Completion>> completeRequests_;
    Waiters<std::optional<QByteArray>> imageRequests_;
    std::deque<Waiter<std::optional<MachineNetworkStatus>>> networkRequests_;
    RequestQueue queue_{executor_, [this](const std::string& line) { send(line); }};
    std::vector<PendingDevice> pendingDevices_;
    std::optional<std::vector<LayoutProject>> layout_;
    QSet<QString> sentIcons_;
    std::optional<PhoneSettings> phoneSettings_;
    QHash<QString, TranscriptSubscription> transcripts_;
    QSet<QUuid> closing_;
    std::optional<QSet<QUuid>> expected_;
    std::optional<QList<QUuid>> pendingForegrounds_;
    std::shared_ptr<DaemonLink> link_;
    // Links that disconnect() stopped and whose threads may still be returning.
    std::vector<std::shared_ptr<DaemonLink>> stoppedLinks_;
    Platform::ScheduledAction retireCheck_;

    // Events carry the generation of the link that read them; a replaced link's are dropped.
    quint64 linkGeneration_ = 0;
    // Posted events and time-outs reach the handle only while this lives.
    std::shared_ptr<TerminalDaemon*> alive_ = std::make_shared<TerminalDaemon*>(this);
};
