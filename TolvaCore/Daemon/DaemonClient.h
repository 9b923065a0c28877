/*
 * Declares a main-thread mirror of one daemon, with the requests that change it and the chat
 * connection on top. Events update the tables and emit signals, while requests give futures or,
 * for simple edits, nothing. Feature-dependent calls are refused or do nothing until the welcome
 * has filled the feature set. A shared pointer to the client itself guards delayed work: tasks
 * hold it weakly and find nothing once the client is gone.
 */
#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Agents/AgentActivity.h"
#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Chat/ChatConnection.h"
#include "TolvaCore/Daemon/DaemonStream.h"
#include "TolvaCore/Daemon/RequestQueue.h"
#include "TolvaCore/Daemon/DeviceApproval.h"
#include "TolvaCore/Daemon/WireEvent.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Agents/InterruptChecks.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace protocol {
// Declared, not included, so users of this header do not pull in the protocol's own headers.
struct ControlRequest;
namespace control_request {
struct Create;
}
}  // namespace protocol

// The client of one daemon's control connection over a stream (a linked Mac's daemon): a
// mirror of its sessions, layout, agent activities, addresses and pending devices, its
// requests, and the chat connection. Lives on the main thread; lines are decoded away from it.
class DaemonClient : public QObject, public ChatConnection {
    Q_OBJECT

public:
    // Apart from the id, fields are empty until an event tells them. The source file fills this by
    // position, with the project seventh and the driver last, so a field put in between shifts
    // those values.
    struct Session {
        QUuid id;
        std::optional<QString> program;
        // The process id, replaced together with program and agent by each foreground event.
        std::optional<qint32> foreground;
        std::optional<QString> directory;
        std::optional<AgentKind> agent;
        std::optional<QString> title;
        std::optional<QUuid> project;
        // The device named by the last "driver" event; an event without one clears it.
        std::optional<QString> driver;
        friend bool operator==(const Session&, const Session&) = default;
    };
    struct Resumable {
        AgentKind agent;
        std::optional<QString> title;
        std::optional<QString> directory;
        friend bool operator==(const Resumable&, const Resumable&) = default;
    };
    struct TaskInfo {
        enum class State { ready, preparing, failed };
        QUuid id;
        QString name, branch, path;
        State state = State::ready;
        GitWorktree worktree() const { return {path, branch, std::nullopt, name}; }
        friend bool operator==(const TaskInfo&, const TaskInfo&) = default;
    };
    struct ProjectInfo {
        QUuid id;
        QString name;
        QString path;
        // May name sessions that are not running; resumableSessions picks from these and keeps
        // their order.
        std::vector<QUuid> sessions;
        QHash<QUuid, QString> names;
        std::optional<QString> icon;
        std::optional<QString> iconDark;
        // By session id. An entry here is what lets resume find the project.
        QHash<QUuid, Resumable> resumable;
        std::vector<TaskInfo> tasks;
        // From session id to task id; task() looks the id up in tasks.
        QHash<QUuid, QUuid> sessionTasks;

        bool isTerminal() const;
        // Falls back to the ordinary icon when there is no dark one. A dark icon alone is not used
        // for light.
        std::optional<QString> iconFor(bool dark) const { return dark && iconDark ? iconDark : icon; }
        std::optional<TaskInfo> task(const QUuid& session) const;
        friend bool operator==(const ProjectInfo&, const ProjectInfo&) = default;
    };
    struct Reachable {
        QStringList addresses;
        quint16 port = 0;
        friend bool operator==(const Reachable&, const Reachable&) = default;
    };
    // What a new session starts: an agent with an optional prompt, or a shell.
    struct NewSession {
        std::optional<AgentKind> agent;  // none: a shell
        std::optional<QString> prompt;
        static NewSession shell() { return {}; }
        static NewSession agentWith(AgentKind kind, std::optional<QString> prompt = {}) {
            return {kind, std::move(prompt)};
        }
        // The prompt does not count without an agent: two shells are equal whatever their prompts,
        // matching create, which sends no prompt for a shell.
        friend bool operator==(const NewSession& a, const NewSession& b) {
            return a.agent == b.agent && (!a.agent || a.prompt == b.prompt);
        }
    };
    // Why creating or resuming failed: the daemon's word, a missing feature, or no reply.
    struct CreateError {
        enum class Kind { failed, unsupported, unreachable };
        Kind kind;
        // Not always from the daemon: "unknown-session" is set by resume and "too-large" by
        // request, before anything is sent.
        QString word;  // for failed
        friend bool operator==(const CreateError&, const CreateError&) = default;
    };
    using CreateResult = std::expected<QUuid, CreateError>;

    // Sends the hello and starts reading; the welcome is not waited for.
    explicit DaemonClient(std::shared_ptr<DaemonStream> stream,
                          Platform::MainExecutor& executor = Platform::MainExecutor::main(), QObject* parent = nullptr);
    // Answers what still waits, then blocks until the reader thread has ended.
    ~DaemonClient() override;

    // This and the getters below that return references give the live tables, which later events
    // change; copy what must outlast the current call.
    const QHash<QUuid, Session>& sessions() const { return sessions_; }
    const std::vector<ProjectInfo>& projects() const { return projects_; }
    const QHash<QUuid, AgentActivity>& activities() const { return activities_; }
    // True from the first "replayed" event until the connection closes.
    bool isReady() const { return isReady_; }
    const std::optional<Reachable>& reachable() const { return reachable_; }
    const std::vector<PendingDevice>& pendingDevices() const { return pendingDevices_; }
    const QSet<QString>& features() const { return features_; }
    bool isClosed() const { return isClosed_; }

    // Closes the stream and ends the connection at once.
    void close();
    // Expects a bare program name, without a path.
    static bool isShell(const QString& program);
    // Changes the local activity only; the daemon is not told.
    void markRead(const QUuid& session);

    // False for everything before the welcome. The set is kept after closing, so true does not
    // mean the connection still stands.
    bool supports(const QString& feature) const { return features_.contains(feature); }
    bool canCreateDirectories() const { return supports(QStringLiteral("create_directory")); }
    bool supportsSessionEdits() const { return supports(QStringLiteral("session_edits")); }
    bool supportsDeviceApproval() const { return supports(QStringLiteral("device_approval")); }

    QFuture<CreateResult> create(const NewSession& start, const QUuid& project,
                                 const std::optional<QString>& directory = {}, std::optional<int> cols = {},
                                 std::optional<int> rows = {});
    // Works for sessions that a project of the current layout lists as resumable.
    QFuture<CreateResult> resume(const QUuid& session);
    void rename(const QUuid& session, const std::optional<QString>& name);
    void closeSession(const QUuid& session);
    void approveDevice(const QString& publicKey);
    void denyDevice(const QString& publicKey);
    QFuture<std::optional<QByteArray>> projectIcon(const QString& hash);
    std::vector<QUuid> resumableSessions(const ProjectInfo& project) const;

    // ChatConnection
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
    // May come without a visible change, for example after a title for an unknown session.
    void sessionsChanged();
    void projectsChanged();
    void activitiesChanged();
    // Sent on becoming ready and again when a ready connection closes.
    void isReadyChanged();
    void reachableChanged();
    void pendingDevicesChanged();
    // Sent at most once, as a closed client does not open again.
    void isClosedChanged();

private:
    using Reply = std::function<void(std::optional<WireEvent>)>;
    using Duration = Platform::MainExecutor::Duration;

    // Not owned; it has to outlive the client. Declared ahead of queue_, whose initializer uses
    // it.
    Platform::MainExecutor& executor_;
    // Shared with the reader thread, which receives on it while the main thread sends and closes.
    std::shared_ptr<DaemonStream> stream_;
    // Held by everything that runs later on the main thread; gone with the client.
    std::shared_ptr<DaemonClient*> self_;
    QHash<QUuid, Session> sessions_;
    std::vector<ProjectInfo> projects_;
    QHash<QUuid, AgentActivity> activities_;
    bool isReady_ = false;
    std::optional<Reachable> reachable_;
    std::vector<PendingDevice> pendingDevices_;
    QSet<QString> features_;
    bool isClosed_ = false;
    // True from the start until "replayed", and not set again. Meanwhile shells do not remove
    // activities, and hooks without a time are not stamped with the present.
    bool replaying_ = true;
    // By token. An entry lasts until the transcript is closed, fails or loses its connection.
    QHash<QString, TranscriptHandler> transcripts_;
    // By request id. An entry leaves with its answer, its timeout or the closing, whichever is
    // first.
    QHash<QString, Reply> requests_;
    RequestQueue queue_{executor_, [this](const std::string& line) { sendLine(line); }};
    // By hash. Waiters under a hash mean its message has been sent, so no second one goes out.
    QHash<QString, std::vector<std::function<void(std::optional<QByteArray>)>>> iconRequests_;
    // Titles by session, then by conversation, kept apart from activities because they may arrive
    // first.
    QHash<QUuid, QHash<QString, QString>> titles_;
    InterruptChecks interruptChecks_;
    // Joined in the destructor; destroying a std::thread that is still joinable would end the
    // process.
    std::thread reader_;

    // Static, so that code on the reader thread has no client at hand to touch by mistake.
    static void readLoop(std::shared_ptr<DaemonStream> stream, std::weak_ptr<DaemonClient*> client,
                         Platform::MainExecutor& executor);
    // Calls the action later on the main thread while the client exists.
    void later(Duration delay, std::function<void(DaemonClient&)> action);

    // For messages without an awaited reply; they go to the stream directly, past the queue.
    void send(const protocol::ControlRequest& request);
    // The reply of a request that no longer waits, its place in the queue left to the next.
    Reply takeReply(const QString& id);
    void sendLine(std::string line);
    // Defined in the source file, which suffices as it is used only there.
    template <class Request>
    void request(Request request, Duration timeout, Reply reply);
    // Runs once; both close and the end of the reader lead here, and the second call returns at
    // once.
    void connectionClosed();
    void deliverIcon(const QString& hash, const std::optional<QByteArray>& data);
    QFuture<std::optional<QString>> prompt(const QString& text, const QUuid& session, bool submit);
    std::optional<qint32> expectedForeground(const QUuid& session) const;
    QFuture<CreateResult> sendCreate(protocol::control_request::Create request, const QUuid& project);

    void handleEvent(const WireEvent& event);
    void handleSessions(const WireEvent& event);
    void handleForeground(const QUuid& session, const WireEvent& event);
    void handleTranscript(const WireEvent& event);

    // Agent activities.
    void hookRule(const WireEvent& event);
    void signalRule(const QUuid& session, const WireEvent& event);
    void agentTitleRule(const QUuid& session, const WireEvent& event);
    // Takes copies of the session's values, as the table may change while signals are being
    // handled.
    void foregroundRule(const QUuid& session, std::optional<AgentKind> agent, const std::optional<QString>& program);
    void sessionEndRule(const QUuid& session);
    void replaySweep();
    void applyAgentTitle(const QUuid& session);
    void settleActivity(const QUuid& session);
    void storeActivity(const QUuid& session, std::optional<AgentActivity> activity);
};
