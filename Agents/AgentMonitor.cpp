/*
 * Keeps track, for each terminal session, of the agent that runs there and of what it is doing,
 * merged from hook messages, the foreground process, progress reports, key presses and titles read
 * from files. Activities change through updateActivity(), which stores the result, emits the
 * signals and brings watchers and timers in line; only sessionsLost() and the marking as read in
 * setFocusedSessionID() go around it. The maps have no lock, so the server's thread and background
 * reads post their results to the executor. Such a result carries the conversation or process it
 * was read for and is dropped when the session has moved on.
 */
#include "Agents/AgentMonitor.h"

#include "Agents/AgentTitles.h"
#include "Agents/CodexSessions.h"
#include "Agents/HookSocketPath.h"
#include "Platform/Async/Background.h"
#include "Platform/Process/ProcessInfo.h"
#include "TolvaCore/Agents/AgentRecognition.h"
#include "TolvaCore/TolvaLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The S_ISREG test rules out directories, which commonly have the execute bit too. stat() follows
// links, so a link to an executable passes.
bool isExecutableFile(const std::optional<QString>& path) {
    if (!path) return false;
    const QByteArray bytes = path->toUtf8();
    struct stat info{};
    return ::stat(bytes.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(bytes.constData(), X_OK) == 0;
}

// Agents whose titles come from their transcripts (Codex has its session index instead).
bool isTitleTracked(AgentKind agent) {
    // Listed by exclusion: an agent kind added later counts as tracked unless it is named here.
    return agent != AgentKind::codex && agent != AgentKind::gemini && agent != AgentKind::cursor;
}

const AgentHookServer::Readers localReaders{AgentTitles::transcriptTitleAtPath,
                                            [](const QString& id) { return AgentTitles::codexThreadName(id); }};

// Folds two cases into one: no activity, and an activity without a conversation. updateActivity()
// thus announces no conversation change when only the activity itself comes or goes.
std::optional<AgentConversation> conversationOf(const std::optional<AgentActivity>& activity) {
    return activity ? activity->conversation() : std::nullopt;
}

}  // namespace

// One instance that lives until the program ends, so a reference to it can be kept.
const AgentMonitor::Source& AgentMonitor::Source::none() {
    static const Source nothing;
    return nothing;
}

AgentMonitor::AgentMonitor(std::optional<QString> hookExecutable, QString directory, bool listens,
                           Platform::MainExecutor& executor, std::optional<QString> codexIndex, const Source& source,
                           QObject* parent)
    : QObject(parent), executor_(executor), hookExecutable_(std::move(hookExecutable)), listens_(listens),
      source_(source), interruptChecks_(InterruptChecks::defaultGrace, executor),
      codexIndex_(codexIndex ? *codexIndex : AgentTitles::defaultCodexIndex()) {
    // Without a usable executable no socket is opened, but the monitor still follows foreground
    // processes; sessionEnvironment() then hands out nothing.
    if (!isExecutableFile(hookExecutable_)) {
        qCCritical(TolvaLog::agents()).noquote() << "找不到 tolva-hook，不显示 agent 的状态";
        return;
    }
    if (listens_) listen(directory);
}

AgentMonitor::~AgentMonitor() {
    // First, because it joins the server's thread: no hook handler is running while the rest is
    // torn down. What was already posted finds its QPointer null.
    stopListening();
    if (remoteTitleTimer_) remoteTitleTimer_->cancel();
    // These callbacks hold a bare `this`, unlike the background ones with their QPointer, so they
    // must not outlive the monitor.
    for (auto& timeout : resumeTimeouts_) timeout.cancel();
}

void AgentMonitor::listen(const QString& directory) {
    const qint64 pid = QCoreApplication::applicationPid();
    HookSocketPath::removeStale(directory, pid);
    // The handler runs on the server's thread and only carries this pointer along; it is tested in
    // the posted function, on the executor.
    QPointer<AgentMonitor> monitor(this);
    const auto path = HookSocketPath::choose(directory, pid);
    // A failure to choose a path takes the same form as a failure to listen, so both end in the
    // log message below. server_ then stays empty.
    auto server = path ? AgentHookServer::listen(
                             *path,
                             [monitor, executor = executor_.handle()](AgentHookMessage message) {
                                 executor.post([monitor, message = std::move(message)] {
                                     if (monitor) monitor->handleHookMessage(message, false);
                                 });
                             },
                             localReaders)
                       : std::unexpected(path.error());
    if (server)
        server_ = std::move(*server);
    else
        qCCritical(TolvaLog::agents()).noquote() << "agent hooks 的 socket 开不了：" + server.error().description();
}

// The sources rank by how much they know: an activity built from events, then a conversation being
// resumed, then the bare agent seen in the foreground. The last two are made up for the caller and
// not stored, so code that looks in activities_ does not see them.
std::optional<AgentActivity> AgentMonitor::activity(const QUuid& session) const {
    if (const auto found = activities_.constFind(session); found != activities_.cend()) return *found;
    if (const auto found = resuming_.constFind(session); found != resuming_.cend()) return AgentActivity(*found);
    if (const auto found = runningAgents_.constFind(session); found != runningAgents_.cend()) {
        // Until a hook says where it works, the agent is where its own process is.
        AgentActivity running(*found);
        if (const auto folder = runningFolders_.constFind(session); folder != runningFolders_.cend())
            running.directory = *folder;
        return running;
    }
    return std::nullopt;
}

void AgentMonitor::setFocusedSessionID(const std::optional<QUuid>& session) {
    if (focusedSessionID_ != session) {
        focusedSessionID_ = session;
        emit focusedSessionIDChanged();
    }
    if (!session) return;
    // Reached also when the focus has not changed, so setting the same session again marks what
    // arrived since as read.
    if (auto found = activities_.find(*session); found != activities_.end() && found->isUnread) {
        found->markRead();
        emit activitiesChanged();
    }
}

QHash<QString, QString> AgentMonitor::sessionEnvironment(const QUuid& session) const {
    // The executable is tested anew at each call, as it may have gone since construction. A server
    // that was wanted but failed to open also means no environment, while a monitor that was told
    // not to listen gives the two variables without TOLVA_SOCKET.
    if (!isExecutableFile(hookExecutable_) || (listens_ && !server_)) return {};
    QHash<QString, QString> environment{
        {QStringLiteral("TOLVA_SESSION_ID"), session.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("TOLVA_AGENT_HOOK"), *hookExecutable_},
    };
    if (server_) environment.insert(QStringLiteral("TOLVA_SOCKET"), server_->socketPath());
    return environment;
}

std::optional<QString> AgentMonitor::socketPath() const {
    return server_ ? std::optional(server_->socketPath()) : std::nullopt;
}

void AgentMonitor::receiveDaemonHook(const QByteArray& bytes, bool replayed, bool fromRemoteDaemon) {
    // A remote daemon's paths name files of its own machine.
    const auto readers = fromRemoteDaemon ? AgentHookServer::Readers{} : localReaders;
    // Decoded on the caller's thread; bytes that do not decode are dropped before anything is
    // posted.
    auto message = AgentHookMessage::decode(bytes, readers.transcriptTitle, readers.codexThreadName);
    if (!message) return;
    QPointer<AgentMonitor> monitor(this);
    executor_.post([monitor, message = std::move(*message), replayed, fromRemoteDaemon] {
        if (monitor) monitor->handleHookMessage(message, replayed, fromRemoteDaemon);
    });
}

void AgentMonitor::handleHookMessage(const AgentHookMessage& message, bool replayed, bool fromRemoteDaemon) {
    const QUuid session = message.sessionID;
    if (fromRemoteDaemon) remoteSessions_.insert(session);  // its process id names a process of another machine
    // A hook is fresher news than the end of progress that started the check; left pending, the
    // check would settle the activity this hook is about to renew.
    interruptChecks_.cancel(session);
    std::optional<AgentActivity> seed;
    // The resumed conversation is taken over only by a hook of the same agent. One of another
    // agent leaves it waiting for foregroundChanged() or the timeout.
    if (const auto found = resuming_.constFind(session);
        found != resuming_.cend() && found->agent == message.event.agent)
        seed = AgentActivity(*finishResuming(session));
    // Replayed events are passed as seen, since they are not news; so is whatever happens in the
    // session the user is looking at.
    const bool seen = replayed || focusedSessionID_ == session;
    updateActivity(session, [&](const std::optional<AgentActivity>& old) {
        auto next = AgentActivity::reduce(old ? old : seed, message.event, seen);
        // A replayed event happened at some earlier time, so the current time would be false for
        // it.
        if (!replayed && next && stampsActivity(message.event.kind)) next->lastActivity = QDateTime::currentDateTime();
        return next;
    });
    // Hooks told before this connection may be of an agent that has ended since.
    if (replayed && activities_.contains(session)) {
        // Marked before the check, which ignores unmarked sessions. If the foreground program is
        // already known, the activity is confirmed or cleared right here.
        restored_.insert(session);
        checkRestored(session);
    } else {
        // A live hook shows that the agent is there, so nothing is left to confirm.
        restored_.remove(session);
    }
    const auto& kind = message.event.kind;
    const bool mayRetitle = std::holds_alternative<AgentEvent::TurnFinished>(kind) ||
                            std::holds_alternative<AgentEvent::SessionStarted>(kind) ||
                            std::holds_alternative<AgentEvent::PromptSubmitted>(kind);
    // At these points the conversation may have got a new title; asking now spares the wait for
    // the next remoteTitleTick().
    if (mayRetitle && isRemote(session)) lookUpRemoteTitle(session);
}

// Gives `change` a copy of the activity, with nullopt for none, and takes the new state back in
// the same form: returning nullopt removes the entry. Signals go out only when the result differs,
// and after the map is written, so slots read the new state. As `old` and `next` are copies, a
// slot that changes activities_ does not disturb them.
void AgentMonitor::updateActivity(const QUuid& session, const Change& change) {
    const auto found = activities_.constFind(session);
    const std::optional<AgentActivity> old = found != activities_.cend() ? std::optional(*found) : std::nullopt;
    const std::optional<AgentActivity> next = change(old);
    if (next != old) {
        if (next)
            activities_.insert(session, *next);
        else
            activities_.remove(session);
        if (!next) restored_.remove(session);
        emit activitiesChanged();
        const auto conversation = conversationOf(next);
        if (conversationOf(old) != conversation) emit onConversationChange(session, conversation);
        // Both depend on which conversations exist, so they are re-evaluated after each stored
        // change.
        updateCodexIndexWatch();
        updateRemoteTitleTimer();
    }
    // Runs even when nothing changed, because the session may have turned remote or local since,
    // which decides whether its process is watched. It comes last because it can find the process
    // gone and clear the activity in a nested call.
    updateExitWatcher(next ? next->processID : std::nullopt, session);
}

void AgentMonitor::clearActivity(const QUuid& session) {
    updateActivity(session, [](const auto&) { return std::nullopt; });
}

// An absent activity comes back absent, so settling never creates one.
void AgentMonitor::settleActivity(const QUuid& session) {
    updateActivity(session, [](std::optional<AgentActivity> activity) {
        if (activity) activity->settle();
        return activity;
    });
}

// Known either from what the session itself showed, kept in remoteSessions_, or from the source. A
// local foreground process withdraws only the first.
bool AgentMonitor::isRemote(const QUuid& session) const {
    return remoteSessions_.contains(session) || source_.isRemoteSession(session);
}

void AgentMonitor::setRunningAgent(const QUuid& session, std::optional<AgentKind> agent,
                                   std::optional<QString> folder) {
    const auto found = runningAgents_.constFind(session);
    const std::optional<AgentKind> current = found != runningAgents_.cend() ? std::optional(*found) : std::nullopt;
    const auto foundFolder = runningFolders_.constFind(session);
    const std::optional<QString> currentFolder =
        foundFolder != runningFolders_.cend() ? std::optional(*foundFolder) : std::nullopt;
    // A folder means nothing without its agent. Dropped before the comparison, it cannot cause a
    // signal: no agent with a folder, set on a session that has neither, returns on the next line.
    if (!agent) folder.reset();
    if (current == agent && currentFolder == folder) return;
    if (agent)
        runningAgents_.insert(session, *agent);
    else
        runningAgents_.remove(session);
    if (folder)
        runningFolders_.insert(session, *folder);
    else
        runningFolders_.remove(session);
    emit runningAgentsChanged();
}

void AgentMonitor::foregroundChanged(const std::optional<ForegroundProcess>& process, const QUuid& session) {
    std::optional<AgentKind> agent;
    // No foreground process counts as a shell, so the activity is cleared below in that case too.
    bool isShell = true;
    std::optional<qint32> localPID;
    if (process) {
        std::optional<ProcessCommandLine> commandLine;
        // A remote process arrives with its command line, a local one as a process id from which
        // the command line must be read. Which of the two came also updates what isRemote()
        // answers from here on.
        if (const auto* remote = std::get_if<ProcessCommandLine>(&process->value)) {
            remoteSessions_.insert(session);
            commandLine = *remote;
        } else {
            remoteSessions_.remove(session);
            localPID = std::get<qint32>(process->value);
            commandLine = ProcessCommandLine::read(*localPID);
        }
        // A local program whose command line cannot be read is neither agent nor shell.
        isShell = commandLine && AgentRecognition::isShell(commandLine->arguments);
        // May stay empty for a program that is no agent. It is stored all the same: a key with an
        // empty value says the program is known and no agent, a missing key that it is unknown,
        // and checkRestored() tells the two apart.
        if (commandLine) agent = AgentRecognition::agent(*commandLine);
        // Only a program seen for what it is bears out or belies a restored activity.
        if (commandLine)
            foregrounds_.insert(session, agent);
        else
            foregrounds_.remove(session);
    }
    // Only a local process has a folder that can be looked up here; a remote agent is recorded
    // without one.
    setRunningAgent(session, agent, localPID ? Platform::ProcessInfo::workingDirectory(*localPID) : std::nullopt);

    // Back at the shell, or with another agent in front, the old activity is over. Some other
    // program leaves it standing, unless it is a restored one: with an editor in front,
    // checkRestored() finds an empty agent that differs from the stored one and clears it.
    if (const auto found = activities_.constFind(session); found != activities_.cend()) {
        if (isShell || (agent && *agent != found->agent)) clearActivity(session);
    }
    checkRestored(session);
    // The first agent to appear ends the wait for a resume. The same agent takes the conversation
    // over as its activity; another one means the conversation did not come back, and that is
    // announced. This follows the clearing above so that a leftover activity of another agent does
    // not block the takeover.
    if (agent && resuming_.contains(session)) {
        const AgentConversation resumed = *finishResuming(session);
        if (!activities_.contains(session)) {
            if (resumed.agent == *agent)
                updateActivity(session, [&](const auto&) { return AgentActivity(resumed); });
            else
                emit onConversationChange(session, std::nullopt);
        }
    }
    // localPID is empty for remote processes, so remote Codex sessions are not polled through the
    // process table here.
    setCodexForeground(agent == AgentKind::codex ? localPID : std::nullopt, session);
}

// Called from both sides, as the replayed hook and the foreground report may arrive in either
// order; it acts once both are there. The mark goes first, so each restored activity is judged
// only once.
void AgentMonitor::checkRestored(const QUuid& session) {
    const auto foreground = foregrounds_.constFind(session);
    if (!restored_.contains(session) || foreground == foregrounds_.cend()) return;
    restored_.remove(session);
    if (const auto found = activities_.constFind(session); found != activities_.cend() && *foreground != found->agent)
        clearActivity(session);
}

// The terminal's new title is not used itself; it only hints that the conversation may have been
// renamed, so the title is read again from its source.
void AgentMonitor::titleChanged(const QUuid& session) {
    const auto found = activities_.constFind(session);
    if (found == activities_.cend() || !isTitleTracked(found->agent)) return;
    if (isRemote(session)) {
        lookUpRemoteTitle(session);
        return;
    }
    if (!found->transcriptPath || !found->conversationID) return;
    QPointer<AgentMonitor> monitor(this);
    // Path and id are copied, since the activity may change during the read. The id travels with
    // the result so that agentTitleChanged() can drop it if another conversation has taken the
    // session.
    Platform::inBackground([monitor, executor = executor_.handle(), path = *found->transcriptPath,
                            conversationID = *found->conversationID, session] {
        const auto title = AgentTitles::transcriptTitleAtPath(path);
        executor.post([monitor, title, conversationID, session] {
            if (monitor) monitor->agentTitleChanged(title, conversationID, session);
        });
    });
}

void AgentMonitor::agentTitleChanged(const std::optional<QString>& title, const QString& conversationID,
                                     const QUuid& session) {
    // A read that finds no title keeps the known one instead of erasing it.
    if (!title || title->isEmpty()) return;
    const auto found = activities_.constFind(session);
    if (found == activities_.cend() || found->conversationID != conversationID || found->title == title) return;
    setAgentTitle(*title, session);
}

void AgentMonitor::setAgentTitle(const QString& title, const QUuid& session) {
    updateActivity(session, [&](std::optional<AgentActivity> activity) {
        if (activity) activity->title = title;
        return activity;
    });
}

// Progress that ends while the agent still counts as active suggests an interrupted turn that no
// hook reported. The activity is settled only after a grace period, which new progress or any hook
// cancels; a repeated end starts the period again.
void AgentMonitor::terminalProgressChanged(const QUuid& session, bool progress) {
    interruptChecks_.cancel(session);
    if (progress) return;
    if (const auto found = activities_.constFind(session); found != activities_.cend() && found->isActive()) {
        QPointer<AgentMonitor> monitor(this);
        interruptChecks_.schedule(session, [monitor, session] {
            if (monitor) monitor->settleActivity(session);
        });
    }
}

void AgentMonitor::keyPressed(const QString& key, const QUuid& session) {
    const auto found = activities_.constFind(session);
    if (found == activities_.cend()) return;
    // Tried on a copy, so keys that change nothing never reach updateActivity() and its upkeep of
    // watchers.
    AgentActivity answered = *found;
    answered.handleSignal(key);
    if (answered != *found) updateActivity(session, [&](const auto&) { return answered; });
}

void AgentMonitor::sessionsLost(const QList<QUuid>& sessions) {
    for (const QUuid& session : sessions) {
        // What runs there is known again once the daemon reports it.
        foregrounds_.remove(session);
        // Sessions with neither an activity nor a running agent have nothing further to undo;
        // their foreground entry is gone already.
        if (!activities_.contains(session) && !runningAgents_.contains(session)) continue;
        // Not a conversation change: the daemon may bring the session back.
        if (activities_.remove(session)) emit activitiesChanged();
        // updateActivity() would announce the conversation as ended, so its remaining bookkeeping
        // is done here by hand.
        restored_.remove(session);
        setRunningAgent(session, std::nullopt);
        interruptChecks_.cancel(session);
        updateExitWatcher(std::nullopt, session);
        setCodexForeground(std::nullopt, session);
    }
    // Once after the loop rather than per session, since both look at all activities together.
    updateCodexIndexWatch();
    updateRemoteTitleTimer();
}

void AgentMonitor::keepOnly(const QSet<QUuid>& kept) {
    // Gathered into a set of its own first, because clearActivity() removes entries from the very
    // maps that are walked here. A pending check or exit watcher is enough to be included, even
    // without an activity.
    QSet<QUuid> dropped = interruptChecks_.pendingSessions();
    for (auto it = activities_.keyBegin(); it != activities_.keyEnd(); ++it) dropped.insert(*it);
    for (auto it = exitWatchers_.keyBegin(); it != exitWatchers_.keyEnd(); ++it) dropped.insert(*it);
    for (const QUuid& session : dropped.subtract(kept)) {
        clearActivity(session);
        interruptChecks_.cancel(session);
    }
    // keys() returns a copy, so setRunningAgent() may remove entries during the loop. The loops
    // over codexForegrounds_ and foregrounds_ rely on the same.
    for (const QUuid& session : runningAgents_.keys())
        if (!kept.contains(session)) setRunningAgent(session, std::nullopt);
    // Resumes and their timeouts sit in two maps; a session found in either is dropped. Unlike
    // resumeTimedOut(), this emits no conversation change.
    QSet<QUuid> resumes(resuming_.keyBegin(), resuming_.keyEnd());
    for (auto it = resumeTimeouts_.keyBegin(); it != resumeTimeouts_.keyEnd(); ++it) resumes.insert(*it);
    for (const QUuid& session : resumes.subtract(kept)) {
        if (auto timeout = resumeTimeouts_.take(session); timeout.isPending()) timeout.cancel();
        if (resuming_.remove(session)) emit resumingChanged();
    }
    for (const QUuid& session : codexForegrounds_.keys())
        if (!kept.contains(session)) setCodexForeground(std::nullopt, session);
    for (const QUuid& session : foregrounds_.keys())
        if (!kept.contains(session)) foregrounds_.remove(session);
}

void AgentMonitor::noteResuming(const AgentConversation& conversation, const QUuid& session) {
    // A session with an activity of its own already has better information than an announced
    // resume.
    if (activities_.contains(session)) return;
    resuming_.insert(session, conversation);
    emit resumingChanged();
    // take() yields a default handle when there is no timeout yet. A second call for the same
    // session replaces the conversation and starts the waiting time afresh.
    resumeTimeouts_.take(session).cancel();
    resumeTimeouts_.insert(session, executor_.schedule(resumeTimeout, [this, session] { resumeTimedOut(session); }));
}

// Ends the wait and hands the conversation to the caller, or nullopt if none was pending.
// resumingChanged goes out before the caller stores anything, so a slot that asks activity() at
// that moment no longer gets the resumed conversation.
std::optional<AgentConversation> AgentMonitor::finishResuming(const QUuid& session) {
    resumeTimeouts_.take(session).cancel();
    const auto found = resuming_.constFind(session);
    if (found == resuming_.cend()) return std::nullopt;
    AgentConversation conversation = *found;
    resuming_.erase(found);
    emit resumingChanged();
    return conversation;
}

void AgentMonitor::resumeTimedOut(const QUuid& session) {
    // Only removed, not cancelled: this is the timeout that is running now.
    resumeTimeouts_.remove(session);
    if (!resuming_.remove(session)) return;
    emit resumingChanged();
    // The agent never showed up, so the conversation is reported as gone, unless an activity has
    // come into being meanwhile.
    if (!activities_.contains(session)) emit onConversationChange(session, std::nullopt);
}

void AgentMonitor::setCodexForeground(std::optional<qint32> pid, const QUuid& session) {
    if (pid) {
        codexForegrounds_.insert(session, *pid);
        // Looks at once; the timer covers the case that Codex has not opened its session yet.
        resolveCodexSession(session);
    } else {
        codexForegrounds_.remove(session);
    }
    // One timer serves all Codex sessions: it starts with the first and is cancelled with the
    // last.
    if (!codexForegrounds_.isEmpty() && !codexTimer_) {
        codexTimer_ = executor_.schedule(codexInterval, [this] { codexTick(); });
    } else if (codexForegrounds_.isEmpty() && codexTimer_) {
        codexTimer_->cancel();
        codexTimer_.reset();
    }
}

void AgentMonitor::codexTick() {
    // Each tick arms the next one; codexTimer_ thus always holds the handle that
    // setCodexForeground() has to cancel.
    codexTimer_ = executor_.schedule(codexInterval, [this] { codexTick(); });
    for (const QUuid& session : codexForegrounds_.keys()) resolveCodexSession(session);
}

void AgentMonitor::resolveCodexSession(const QUuid& session) {
    const auto pid = codexForegrounds_.constFind(session);
    if (pid == codexForegrounds_.cend()) return;
    // The /proc scan takes tens of milliseconds among many processes: never on the main thread.
    QPointer<AgentMonitor> monitor(this);
    Platform::inBackground([monitor, executor = executor_.handle(), session, pid = *pid] {
        const QStringList ids = CodexSessions::openSessionIDs(pid);
        executor.post([monitor, session, pid, ids] {
            if (monitor) monitor->adoptOpenCodexSession(session, pid, ids);
        });
    });
}

void AgentMonitor::adoptOpenCodexSession(const QUuid& session, qint32 pid, const QStringList& ids) {
    // value() gives 0 for a session without Codex in front, which no process id equals, so a late
    // answer for it ends here as well.
    if (codexForegrounds_.value(session) != pid || ids.size() != 1)
        return;  // Codex left meanwhile; or it has not opened its session yet, or it is ambiguous
    // Polls that find the same conversation again stop here, before the index file is read.
    if (const auto found = activities_.constFind(session);
        found != activities_.cend() && found->conversationID == ids.first())
        return;
    adoptCodexConversation(ids.first(), AgentTitles::codexThreadNameInIndex(ids.first(), codexIndex_), session);
}

void AgentMonitor::adoptCodexConversation(const QString& id, const std::optional<QString>& title,
                                          const QUuid& session) {
    updateActivity(session, [&](std::optional<AgentActivity> activity) {
        // A Codex activity that lacks only its id is completed and keeps its status. Anything else
        // is replaced by a new idle one: if the activity holds conversation A and Codex now has B
        // open, the state of A does not carry over.
        if (activity && activity->agent == AgentKind::codex && !activity->conversationID) {
            activity->conversationID = id;
            if (title) activity->title = title;
            return activity;
        }
        return std::optional(
            AgentActivity(AgentKind::codex, title, std::nullopt, AgentStatus::idle, std::nullopt, {}, false, id));
    });
}

void AgentMonitor::updateCodexIndexWatch() {
    const bool wanted = std::ranges::any_of(activities_, [](const AgentActivity& activity) {
        return activity.agent == AgentKind::codex && activity.conversationID;
    });
    // An existing watch is kept as it is. An empty result of open() leaves codexIndexWatch_ empty,
    // so the next call tries again.
    if (!wanted)
        codexIndexWatch_.reset();
    else if (!codexIndexWatch_)
        codexIndexWatch_ = Platform::FileWatch::open(
            codexIndex_, [this](Platform::FileWatch::Events events) { codexIndexChanged(events); });
}

void AgentMonitor::codexIndexChanged(Platform::FileWatch::Events events) {
    if (!codexIndexWatch_) return;
    // The old watch belongs to the file that was replaced. It has to be dropped first, since
    // updateCodexIndexWatch() would otherwise keep it.
    if (events.replaced) {
        codexIndexWatch_.reset();
        updateCodexIndexWatch();  // the file now at the path, if there is one
    }
    // A copy for the background thread, which must not touch activities_.
    QList<std::pair<QUuid, QString>> conversations;
    for (auto it = activities_.cbegin(); it != activities_.cend(); ++it)
        if (it->agent == AgentKind::codex && it->conversationID) conversations.append({it.key(), *it->conversationID});
    QPointer<AgentMonitor> monitor(this);
    Platform::inBackground([monitor, executor = executor_.handle(), conversations, index = codexIndex_] {
        QList<std::optional<QString>> names;
        // A missing name is added as nullopt, so names[i] stays the answer for conversations[i].
        for (const auto& [session, id] : conversations) names << AgentTitles::codexThreadNameInIndex(id, index);
        executor.post([monitor, conversations, names] {
            // The pointer is tested on every turn: setAgentTitle() emits signals, and a slot could
            // delete the monitor. Each session is looked up anew, as it may have changed
            // conversation during the read.
            for (qsizetype i = 0; monitor && i < conversations.size(); ++i) {
                const auto& [session, id] = conversations[i];
                const auto found = monitor->activities_.constFind(session);
                if (names[i] && found != monitor->activities_.cend() && found->conversationID == id &&
                    found->title != names[i])
                    monitor->setAgentTitle(*names[i], session);
            }
        });
    });
}

void AgentMonitor::updateExitWatcher(std::optional<qint32> pid, const QUuid& session) {
    // 0 stands for no process: ids below 1 are never watched, nor processes of another machine.
    const qint32 watched = isRemote(session) ? 0 : std::max(pid.value_or(0), 0);
    const auto found = exitWatchers_.constFind(session);
    // Nothing to do if the wanted state already holds. With a watcher on 500, 500 returns here, 0
    // only removes it and 700 replaces it; without a watcher, 0 returns.
    if (found != exitWatchers_.cend() ? watched == (*found)->processID() : watched == 0) return;
    exitWatchers_.remove(session);
    if (watched == 0) return;
    exitWatchers_.insert(session, std::make_shared<Platform::ProcessExitWatch>(
                                      watched, [this, watched, session] { processExited(watched, session); }));
    // Asked after the watch is in place, to catch a process that ended before it began.
    if (Platform::ProcessExitWatch::isGone(watched)) processExited(watched, session);
}

void AgentMonitor::processExited(qint32 pid, const QUuid& session) {
    // The id is compared so that the late end of an earlier process does not clear an activity
    // that belongs to a newer one.
    if (const auto found = activities_.constFind(session); found != activities_.cend() && found->processID == pid)
        clearActivity(session);
}

void AgentMonitor::stopListening() {
    // Waits for the server's thread to finish. Hooks it has already posted are still handled
    // afterwards if the monitor lives on.
    server_.reset();
    if (codexTimer_) codexTimer_->cancel();
    codexTimer_.reset();
    codexIndexWatch_.reset();
}

void AgentMonitor::setReadRemoteTail(RemoteTailReader reader) {
    readRemoteTail_ = std::move(reader);
    // An empty reader stops the timer; a set one starts it if a remote conversation exists.
    updateRemoteTitleTimer();
}

bool AgentMonitor::hasRemoteConversation() const {
    for (auto it = activities_.cbegin(); it != activities_.cend(); ++it)
        if (it->conversationID && isRemote(it.key())) return true;
    return false;
}

void AgentMonitor::updateRemoteTitleTimer() {
    if (readRemoteTail_ && hasRemoteConversation()) {
        // A running timer is left alone; restarting it at each activity change could put the tick
        // off again and again.
        if (!remoteTitleTimer_)
            remoteTitleTimer_ = executor_.schedule(remoteTitleInterval, [this] { remoteTitleTick(); });
        return;
    }
    if (remoteTitleTimer_) remoteTitleTimer_->cancel();
    remoteTitleTimer_.reset();
}

void AgentMonitor::remoteTitleTick() {
    remoteTitleTimer_ = executor_.schedule(remoteTitleInterval, [this] { remoteTitleTick(); });
    // Untitled conversations are asked for on every tick, titled ones only on every
    // remoteTitleRefreshTicks-th: were that 5, on ticks 5, 10, 15.
    const bool refreshTitled = ++remoteTitleTicks_ % remoteTitleRefreshTicks == 0;
    // Collected first, because a reader that answers at once would change activities_ during the
    // loop.
    QList<QUuid> due;
    for (auto it = activities_.cbegin(); it != activities_.cend(); ++it)
        if (it->conversationID && isRemote(it.key()) && (!it->title || refreshTitled)) due << it.key();
    for (const QUuid& session : due) lookUpRemoteTitle(session);
}

void AgentMonitor::lookUpRemoteTitle(const QUuid& session) {
    const auto found = activities_.constFind(session);
    if (!readRemoteTail_ || found == activities_.cend() || !found->conversationID) return;
    RemoteLookup lookup{session, {}, {}, found->agent, *found->conversationID};
    if (found->agent == AgentKind::codex) {
        // The ~ means the home directory on the remote machine and is left for the reader to
        // resolve.
        lookup.path = QStringLiteral("~/.codex/session_index.jsonl");
        // Tail lengths to try in order; the index gets a single attempt, a transcript a second,
        // larger one.
        lookup.sizes = {AgentTitles::codexIndexRead};
    } else if (isTitleTracked(found->agent)) {
        if (!found->transcriptPath || !found->transcriptPath->endsWith(QStringLiteral(".jsonl"))) return;
        lookup.path = *found->transcriptPath;
        lookup.sizes = {AgentTitles::transcriptFirstRead, AgentTitles::transcriptSecondRead};
    } else {
        return;
    }
    // One lookup at a time per session. Requests that come meanwhile are remembered as a single
    // one: three of them lead to one more lookup in finishRemoteLookup().
    if (remoteTitleLookups_.contains(session)) {
        remoteTitleAgain_.insert(session);
        return;
    }
    // Marked before the reader is called, since finishRemoteLookup() takes the mark off, possibly
    // within that call.
    remoteTitleLookups_.insert(session);
    continueRemoteLookup(this, readRemoteTail_, std::move(lookup), 0);
}

void AgentMonitor::continueRemoteLookup(QPointer<AgentMonitor> monitor, RemoteTailReader reader, RemoteLookup lookup,
                                        std::size_t sizeIndex) {
    const qint64 size = lookup.sizes[sizeIndex];
    // Copied out because the callback below moves from lookup, and the order in which call
    // arguments are evaluated is not fixed.
    const QUuid session = lookup.session;
    const QString path = lookup.path;
    reader(session, path, size,
           [monitor, reader, lookup = std::move(lookup), sizeIndex, size](std::optional<QByteArray> bytes) {
               std::optional<QString> title;
               // No bytes means the read failed; the lookup then ends without a title. Fewer bytes
               // than asked for mean the whole file was seen: 400 back from a request for 1000
               // make a larger read pointless.
               if (bytes) {
                   title = lookup.agent == AgentKind::codex
                               ? AgentTitles::codexThreadName(lookup.conversationID, *bytes)
                               : AgentTitles::transcriptTitle(*bytes);
                   // A full tail without a title: the next, larger one may hold it.
                   if (!title && bytes->size() >= size && sizeIndex + 1 < lookup.sizes.size())
                       return continueRemoteLookup(monitor, reader, lookup, sizeIndex + 1);
               }
               // The reader has to call back even on failure, or the session stays in
               // remoteTitleLookups_ and its later lookups are only put off.
               if (monitor) monitor->finishRemoteLookup(lookup, title);
           });
}

void AgentMonitor::finishRemoteLookup(const RemoteLookup& lookup, const std::optional<QString>& title) {
    // Taken off before the repeat below, which would otherwise find the session busy and postpone
    // itself again.
    remoteTitleLookups_.remove(lookup.session);
    agentTitleChanged(title, lookup.conversationID, lookup.session);
    if (remoteTitleAgain_.remove(lookup.session)) lookUpRemoteTitle(lookup.session);
}
