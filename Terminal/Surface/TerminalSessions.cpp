/*
 * Keeps one terminal per session id, pairs it with the daemon that serves it, this machine's own
 * or the one registered for a remote machine, and passes the signals of both on with the session
 * id added. A request about a session goes to its machine's daemon; without one, the terminal's
 * own surface answers or the caller gets a failure or an empty result. The foreground program is
 * looked up by a repeating poll and by extra checks after events; all of them end in
 * refreshForeground(), which signals only a difference. A second repeating pass offers hidden
 * terminals to a policy that picks the surfaces to release. Layouts and phone settings are
 * remembered per machine, so that a daemon registered later still receives them.
 */
#include "Terminal/Surface/TerminalSessions.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Process/LaunchdJob.h"
#include "Terminal/Daemon/ControlRequests.h"
#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/Surface/TerminalPasteboard.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "TolvaCore/TolvaLog.h"

#include <QCoreApplication>

#include <array>
#include <utility>

using namespace std::chrono_literals;
using protocol::ControlRequest;

namespace {

// The poll finds changes that no event announces; events are followed up sooner by the rechecks
// below.
constexpr auto foregroundInterval = 500ms;
// Both times count from the event, not from each other, so the second recheck comes 450 ms after
// the first. They must stay in ascending order.
constexpr std::array foregroundRechecks{150ms, 600ms};
// The time between two release passes. How long a terminal has to be hidden is up to the policy.
constexpr auto releaseInterval = 5s;

// The key report that makes installCallbacks() look at the foreground again, as Return may have
// started a program.
const QString carriageReturn = QStringLiteral("\r");

// Takes its wording from the failure word a daemon would send, so both ways through sendPrompt()
// report an ended terminal alike.
QString ended() { return promptFailureMessage(QStringLiteral("ended")); }

QString notOpened() {
    return QCoreApplication::translate("TerminalSessions", "Open the agent's terminal once, then send again.");
}

// A reported working directory as a folder URL.
QUrl directoryURL(const QString& path) { return QUrl::fromLocalFile(path.endsWith(u'/') ? path : path + u'/'); }

}  // namespace

// No machine means that the session belongs to this machine's daemon.
std::optional<QUuid> TerminalSessions::Source::machineOf(const QUuid&) const { return std::nullopt; }

TerminalSession::Environment TerminalSessions::Source::environment(const QUuid&) const { return {}; }

std::optional<QString> TerminalSessions::Source::startupCommand(const QUuid&) const { return std::nullopt; }

// False tells the daemon's onAdopt callback that the session was not taken over.
bool TerminalSessions::Source::adoptSession(const QUuid&, const QUuid&, const std::optional<QString>&,
                                            const std::optional<QUuid>&) {
    return false;
}

// Already finished with false, so the edit handler never confirms the edit to the daemon.
QFuture<bool> TerminalSessions::Source::editSession(const QUuid&, const SessionEdit&, const std::optional<QUuid>&) {
    return Platform::finished(false);
}

bool TerminalSessions::Source::isAgentRunning(const QUuid&) const { return false; }

// The static is built at the first call and lives until the program ends, so the reference can be
// kept.
TerminalSessions::Source& TerminalSessions::Source::none() {
    static Source nothing;
    return nothing;
}

// Remote daemons get their handlers in setRemoteDaemon(); no machine stands for this machine's
// daemon here and in the tables keyed by machine.
TerminalSessions::TerminalSessions(std::shared_ptr<TerminalDaemon> daemon, Platform::MainExecutor& executor,
                                   Source& source)
    : daemon_(std::move(daemon)), executor_(executor), source_(source) {
    if (daemon_) installHandlers(*daemon_, std::nullopt);
}

// Both loops schedule themselves again each time they run, so the pending step has to be cancelled
// to end them.
TerminalSessions::~TerminalSessions() {
    foregroundTimer_.cancel();
    releaseLoop_.cancel();
}

// The action runs only if the registry still exists when the delay is over, and receives it as an
// argument, so callers need not capture `this`.
Platform::ScheduledAction TerminalSessions::after(Platform::MainExecutor::Duration delay,
                                                  std::function<void(TerminalSessions&)> action) {
    const QPointer<TerminalSessions> self(this);
    return executor_.schedule(delay, [self, action = std::move(action)] {
        if (self) action(*self);
    });
}

// MARK: daemons

std::shared_ptr<TerminalDaemon> TerminalSessions::daemon(const QUuid& session) const {
    return daemon(session, machine(session));
}

// The machine alone decides; the session id has no influence on the result.
std::shared_ptr<TerminalDaemon> TerminalSessions::daemon(const QUuid&, const std::optional<QUuid>& machine) const {
    return daemonOfMachine(machine);
}

// Null when the machine has no registered daemon, or when this machine runs its terminals without
// one, so each caller has to check.
std::shared_ptr<TerminalDaemon> TerminalSessions::daemonOfMachine(const std::optional<QUuid>& machine) const {
    // A machine's terminals never fall back to this machine's daemon.
    return machine ? remoteDaemons_.value(*machine) : daemon_;
}

// A daemon that is missing or not connected counts as lacking the feature, which sends callers
// down their fallback path.
bool TerminalSessions::announces(const std::shared_ptr<TerminalDaemon>& daemon, const char* feature) const {
    return daemon && daemon->isConnected() && daemon->features().contains(QLatin1StringView(feature));
}

// The handlers capture the machine by value, since a daemon's reports carry only session ids.
void TerminalSessions::installHandlers(TerminalDaemon& daemon, const std::optional<QUuid>& machine) {
    // Installed again for the same daemon, the handlers replace the earlier ones.
    QObject::disconnect(&daemon, nullptr, this, nullptr);
    connect(&daemon, &TerminalDaemon::onAccountDeviceAdded, this, &TerminalSessions::onAccountDeviceAdded);
    connect(&daemon, &TerminalDaemon::onDevicesPending, this,
            [this, machine](const std::vector<PendingDevice>& devices) { emit onDevicesPending(machine, devices); });
    connect(&daemon, &TerminalDaemon::onSessionsLost, this, &TerminalSessions::onSessionsLost);
    // Only this machine's daemon can hold terminals of an earlier login and be restarted by
    // restartEarlierLoginTerminals().
    if (!machine) {
        connect(&daemon, &TerminalDaemon::onEarlierLogin, this, &TerminalSessions::setEarlierLoginTerminals);
        connect(&daemon, &TerminalDaemon::onConnectionChange, this, [this](bool up) {
            if (up) reopenAfterRestart();
        });
    }
    // Posted work and the plain callback below are not tied to the registry's life as a connection
    // is, so they test this pointer first.
    const QPointer<TerminalSessions> self(this);
    // The daemon holds its connections, so they reach it through the registry's table, never strongly.
    const auto weakDaemon = [self, machine, raw = &daemon]() -> std::shared_ptr<TerminalDaemon> {
        // The raw pointer is only compared, never followed. If another daemon has taken this one's
        // place in the table, the result is null and a late answer does not reach the wrong
        // daemon.
        if (!self) return nullptr;
        auto found = self->daemonOfMachine(machine);
        return found.get() == raw ? found : nullptr;
    };
    connect(&daemon, &TerminalDaemon::onSessionEdit, this,
            [this, self, machine, weakDaemon](const QString& edit, const QUuid& session, const SessionEdit& change) {
                // Posted, so the source changes its sessions after the daemon's signal has
                // returned, not in the middle of it.
                executor_.post([self, machine, weakDaemon, edit, session, change] {
                    if (!self) return;
                    Platform::whenFinished(self->source_.editSession(session, change, machine), self.data(),
                                           [weakDaemon, edit](bool applied) {
                                               // An edit that was not applied is not confirmed to
                                               // the daemon.
                                               if (!applied) return;
                                               if (const auto daemon = weakDaemon()) daemon->finishSessionEdit(edit);
                                           });
                });
            });
    // A callback rather than a signal, because the daemon needs the answer at once. Disconnecting
    // does not remove it; assigning it replaces the earlier one.
    daemon.onAdopt = [self, machine](const QUuid& session, const QUuid& project,
                                     const std::optional<QString>& directory) {
        return self && self->source_.adoptSession(session, project, directory, machine);
    };
    connect(&daemon, &TerminalDaemon::onDriverChange, this,
            [this](const QUuid& session, const std::optional<PhoneDriver>& driver) {
                // Remembered even when no terminal is open for the session; openSession() hands
                // the driver to a terminal made later.
                if (driver)
                    drivers_.insert(session, *driver);
                else
                    drivers_.remove(session);
                if (const auto terminal = sessions_.value(session)) terminal->setPhoneDriver(driver);
            });
    // A daemon can report programs of sessions that have no terminal here, so this too has to
    // start the poll.
    connect(&daemon, &TerminalDaemon::onForegroundChange, this, [this](const QUuid& session) {
        startForegroundTimer();
        checkForeground(session);
    });
    connect(&daemon, &TerminalDaemon::onSessionCreated, this, [this](const QUuid& session, bool startupUsed) {
        if (startupUsed) emit onStartupCommand(session);
    });
    connect(&daemon, &TerminalDaemon::onAgentTitle, this, &TerminalSessions::onAgentTitle);
    // A terminal with a surface hears its title and its end from the surface.
    connect(&daemon, &TerminalDaemon::onTerminalTitle, this,
            [this](const QUuid& session, const std::optional<QString>& title) {
                if (const auto terminal = sessions_.value(session); terminal && terminal->isReleased())
                    terminal->surfaceTitleChanged(title.value_or(QString()));
            });
    connect(&daemon, &TerminalDaemon::onSessionEnded, this, [this](const QUuid& session) {
        if (const auto terminal = sessions_.value(session); terminal && terminal->isReleased())
            terminal->daemonSessionEnded();
    });
    connect(&daemon, &TerminalDaemon::onSignal, this,
            [this](const QUuid& session, std::optional<bool> progress, const std::optional<QString>& key) {
                // One report can carry progress, a key or both, and each is passed on by itself.
                if (progress) emit onProgressChange(session, *progress);
                if (key) emit onKeyPress(session, *key);
            });
    connect(&daemon, &TerminalDaemon::onDirectoryChange, this,
            [this, isRemote = daemon.isRemote()](const QUuid& session, const QString& path) {
                const auto terminal = sessions_.value(session);
                // A local surface reports its directories itself.
                if (!isRemote && terminal && terminal->view()) return;
                const QUrl url = directoryURL(path);
                // The terminal is updated first, so that handlers of the signal already read the
                // new directory from it.
                if (terminal) terminal->setWorkingDirectory(url);
                emit onDirectoryChange(session, url);
            });
}

// Registers, replaces or, with a null daemon, removes the daemon of a machine. Passing the
// registered daemon again skips the farewell to the old one but installs the handlers anew and
// repeats the steps after that.
void TerminalSessions::setRemoteDaemon(std::shared_ptr<TerminalDaemon> daemon, const QUuid& machine) {
    if (const auto old = remoteDaemons_.value(machine); old && old != daemon) {
        // The empty list takes back the requests the old daemon had reported for this machine.
        if (!old->pendingDevices().empty()) emit onDevicesPending(machine, {});
        // Reported just now; the stopped daemon's own report would repeat it.
        QObject::disconnect(old.get(), &TerminalDaemon::onDevicesPending, this, nullptr);
        old->disconnect();
    }
    // The layout and phone settings of the machine stay stored, ready for the next daemon
    // registered for it.
    if (!daemon) {
        remoteDaemons_.remove(machine);
        return;
    }
    // In the table before the handlers are installed, because they find their daemon again through
    // it.
    remoteDaemons_.insert(machine, daemon);
    installHandlers(*daemon, machine);
    // Makes up for a setLayout() call that came while the machine had no daemon. A daemon that
    // already has the same layout is not sent it again.
    if (const auto layout = layouts_.find(machine); layout != layouts_.end() && daemon->layout() != layout->second) {
        daemon->setLayout(layout->second);
        daemon->sendLayout();
    }
    if (const auto settings = phoneSettings_.find(machine); settings != phoneSettings_.end())
        daemon->updatePhoneSettings(settings->second.name, settings->second.keepsPhoneSize);
    // Walks a list of shared pointers instead of the table, so a terminal opened or closed by a
    // handler meanwhile does not disturb the loop.
    for (const auto& terminal : QList(sessions_.values())) {
        if (!terminal->isRemote() || this->machine(terminal->id()) != machine) continue;
        // Has to come before start(), which builds the surface's command from the terminal's
        // daemon.
        terminal->setDaemon(daemon);
        if (terminal->state() == TerminalSession::State::waitingForMachine) {
            terminal->setState(TerminalSession::State::running);
            terminal->start();
        }
    }
}

// MARK: terminals

std::shared_ptr<TerminalSession> TerminalSessions::openSession(const QUuid& id, const QUrl& directory) {
    // Opening a session twice gives the same terminal; the directory passed the second time is
    // ignored.
    if (const auto existing = sessions_.value(id)) return existing;
    const auto startup = source_.startupCommand(id);
    const auto machine = this->machine(id);
    // Emitted before the daemon is looked up, so a directly connected handler that registers the
    // machine's daemon is taken into account below.
    if (machine) emit onRemoteSessionOpen(*machine);
    const auto daemon = this->daemon(id, machine);
    // The terminals end with the registry, which answers their questions.
    TerminalSession::Source& answers = *this;
    auto terminal = std::make_shared<TerminalSession>(id, directory, source_.environment(id), startup, daemon,
                                                      machine.has_value(), executor_, answers);
    // The daemon may have reported a phone as driver before this terminal existed.
    terminal->setPhoneDriver(drivers_.contains(id) ? std::optional(drivers_.value(id)) : std::nullopt);
    const QPointer<TerminalSessions> self(this);
    // A daemon's terminal reports the use of its startup command through the daemon.
    if (startup && !daemon && !machine) {
        // Posted, so the terminal is in the table and the caller has it before anyone hears that
        // its startup command was used.
        executor_.post([self, id] {
            if (self) emit self->onStartupCommand(id);
        });
    }
    installCallbacks(*terminal);
    sessions_.insert(id, terminal);
    startForegroundTimer();
    startReleaseLoop();
    // Looks at once and twice more shortly after, as the shell may still be starting.
    checkForeground(id);
    return terminal;
}

void TerminalSessions::installCallbacks(TerminalSession& terminal) {
    const QUuid id = terminal.id();
    // A connected daemon with "signals" reports progress and keys itself.
    const auto daemonSignals = [this, id] { return announces(daemon(id), "signals"); };
    connect(&terminal, &TerminalSession::onDirectoryChange, this,
            [this, id](const QUrl& url) { emit onDirectoryChange(id, url); });
    const QPointer<TerminalSessions> self(this);
    // A handler of the signal may delete the registry, so the guarded pointer is tested again
    // before the foreground check. The key handler below does the same.
    connect(&terminal, &TerminalSession::onCommandFinish, this, [self, id](std::optional<std::int16_t> code) {
        emit self->onCommandFinish(id, code ? std::optional<int>(*code) : std::nullopt);
        if (self) self->checkForeground(id);
    });
    connect(&terminal, &TerminalSession::onProgressChange, this, [this, id, daemonSignals](bool active) {
        if (!daemonSignals()) emit onProgressChange(id, active);
    });
    connect(&terminal, &TerminalSession::onKeyPress, this, [self, id, daemonSignals](const QString& key) {
        // Only the report is left to a daemon with "signals"; the foreground check after Return
        // happens in either case.
        if (!daemonSignals()) emit self->onKeyPress(id, key);
        if (self && key == carriageReturn) self->checkForeground(id);
    });
    // A program that starts or ends often sets the title, which makes this a cheap hint to look
    // again.
    connect(&terminal, &TerminalSession::onRawTitleChange, this, [this, id] { checkForeground(id); });
    connect(&terminal, &TerminalSession::onTitleChange, this, [this, id] { emit onTitleChange(id); });
    connect(&terminal, &TerminalSession::onOpenLink, this,
            [this, id](const QString& link) { emit onOpenLink(id, link); });
    if (!terminal.isRemote()) return;
    connect(&terminal, &TerminalSession::onFileDrop, this,
            [this, id](const QList<QUrl>& files) { emit onRemoteFileDrop(id, files); });
}

// An empty result means success, a text is the failure to show. A connected daemon that takes
// prompts and has the session is preferred; otherwise the text is typed into the open terminal,
// and without a terminal the user is asked to open it.
QFuture<std::optional<QString>> TerminalSessions::sendPrompt(const QString& text, const QUuid& session, bool submit) {
    const auto daemon = this->daemon(session);
    if (announces(daemon, "prompt") && daemon->hasSession(session)) {
        return daemon->prompt(text, session, submit, daemon->foregroundPID(session))
            .then([](const std::optional<QString>& word) {
                // The daemon answers with a failure word or nothing; only a word becomes a
                // message.
                return word ? std::optional(promptFailureMessage(*word)) : std::nullopt;
            });
    }
    if (const auto terminal = sessions_.value(session)) {
        // An exited or still waiting terminal has no shell to receive the text, so typing is not
        // tried.
        if (terminal->state() != TerminalSession::State::running) return Platform::finished(std::optional(ended()));
        return terminal->type(text, submit).then([](bool typed) {
            return typed ? std::nullopt : std::optional(ended());
        });
    }
    return Platform::finished(std::optional(notOpened()));
}

// Puts the escaped paths at the prompt without pressing Return, so the user can go on editing the
// line.
void TerminalSessions::insertPaths(const QStringList& paths, const QUuid& session) {
    if (paths.isEmpty()) return;
    const QString text = TerminalPasteboard::escapedPathList(paths);
    // With a surface the text goes in right away. Without one it takes the route of sendPrompt(),
    // whose result is dropped here.
    if (const auto terminal = sessions_.value(session); terminal && terminal->view()) {
        terminal->view()->sendText(text);
        return;
    }
    const QPointer<TerminalSessions> self(this);
    executor_.post([self, text, session] {
        if (self) self->sendPrompt(text, session, false);
    });
}

void TerminalSessions::showDropNotice(const std::optional<QString>& message, bool isError, const QUuid& session) {
    if (const auto terminal = sessions_.value(session)) terminal->showDropNotice(message, isError);
}

// Closes all terminals outside `ids` in two passes: first those open here, then sessions
// remembered from the previous call that may never have had a terminal. With A and B remembered
// and B and C passed, A is closed unless its connected daemon no longer lists it, and B and C are
// remembered next.
void TerminalSessions::keepOnly(const QSet<QUuid>& ids, bool closeUnknown) {
    for (const auto& terminal : QList(sessions_.values())) {
        const QUuid id = terminal->id();
        if (ids.contains(id)) continue;
        // Cleared first, so a startup command still waiting is not typed into a terminal that is
        // closing.
        terminal->setStartupCommand(std::nullopt);
        // Releasing the surface alone would leave the shell running in the daemon, which keeps
        // sessions without a surface alive.
        if (const auto& daemon = terminal->daemon()) daemon->close(id);
        terminal->releaseSurface();
        sessions_.remove(id);
        // Comes after the removal, so the check no longer asks the closed terminal for its
        // program.
        refreshForeground(id);
    }
    for (auto known = knownSessions_.cbegin(); known != knownSessions_.cend(); ++known) {
        if (ids.contains(known.key())) continue;
        // Uses the machine noted in the previous call, so the daemon can be found without looking
        // up a session that is no longer wanted.
        const auto daemon = daemonOfMachine(known.value());
        // Nothing to close once a connected daemon no longer lists it.
        if (!daemon || (daemon->isConnected() && !daemon->hasSession(known.key()))) continue;
        daemon->close(known.key());
    }
    knownSessions_.clear();
    // Noted together with the machine, for the second pass of the next call.
    for (const auto& id : ids) knownSessions_.insert(id, machine(id));
    // Only this machine's daemon is told to close sessions that are missing from the list.
    if (closeUnknown && daemon_) daemon_->closeUnknownSessions(ids);
}

// MARK: foreground programs

const QSet<QString>& TerminalSessions::shellNames() {
    // A foreground process with one of these names means an idle prompt: it is not shown as a
    // program and does not count as running. Names must match in full and in lower case.
    static const QSet<QString> names{QStringLiteral("zsh"),    QStringLiteral("bash"),  QStringLiteral("sh"),
                                     QStringLiteral("fish"),   QStringLiteral("dash"),  QStringLiteral("ksh"),
                                     QStringLiteral("tcsh"),   QStringLiteral("csh"),   QStringLiteral("nu"),
                                     QStringLiteral("elvish"), QStringLiteral("xonsh"), QStringLiteral("pwsh"),
                                     QStringLiteral("login")};
    return names;
}

void TerminalSessions::startForegroundTimer() {
    // Called on each opening and each daemon report; the test keeps a single chain of polls going.
    if (!foregroundTimer_.isPending()) scheduleForegroundPoll();
}

void TerminalSessions::scheduleForegroundPoll() {
    foregroundTimer_ = after(foregroundInterval, [](TerminalSessions& registry) {
        // Scheduled before the refresh, so a handler that calls startForegroundTimer() finds a
        // poll pending and does not start a second chain.
        registry.scheduleForegroundPoll();
        registry.refreshAllForegrounds();
    });
}

void TerminalSessions::refreshAllForegrounds() {
    // Collected before any refresh, since refreshing changes foregroundProcesses_ and emits
    // signals whose handlers may change the other tables.
    QSet<QUuid> ids;
    for (const auto& id : sessions_.keys()) ids.insert(id);
    // Sessions seen earlier stay in the round, so one that has vanished is still reported as
    // having no program.
    for (const auto& id : foregroundProcesses_.keys()) ids.insert(id);
    if (daemon_)
        for (const auto& id : daemon_->sessions().keys()) ids.insert(id);
    for (const auto& remote : remoteDaemons_)
        for (const auto& id : remote->sessions().keys()) ids.insert(id);
    for (const auto& id : ids) refreshForeground(id);
}

// Looks now and again 150 and 600 ms after the latest event, since a program may need a moment to
// take the foreground. With events at 0 and 100 ms, the timer set for 150 ms finds its check due
// at 250 ms, waits on, and the last check comes at 700 ms.
void TerminalSessions::checkForeground(const QUuid& session) {
    refreshForeground(session);
    // Looked up after the refresh, whose handlers may check the foreground again and change this
    // table.
    Recheck& recheck = rechecks_[session];
    recheck.since = executor_.now();
    recheck.next = 0;
    // A waiting timer is left alone; when it fires, recheckForeground() compares the clock with
    // the new start time.
    if (!recheck.timer.isPending()) scheduleRecheck(session);
}

void TerminalSessions::scheduleRecheck(const QUuid& session) {
    Recheck& recheck = rechecks_[session];
    // The delay is what remains until the recheck's time, so lateness of one recheck does not add
    // to the next.
    recheck.timer = after(recheck.since + foregroundRechecks[recheck.next] - executor_.now(),
                          [session](TerminalSessions& registry) { registry.recheckForeground(session); });
}

void TerminalSessions::recheckForeground(const QUuid& session) {
    const auto found = rechecks_.find(session);
    // Without an entry the rechecks of this session are over.
    if (found == rechecks_.end()) return;
    // A later check moved the time on: wait for it.
    if (executor_.now() < found->since + foregroundRechecks[found->next]) {
        scheduleRecheck(session);
        return;
    }
    // Decided before the check, which may check again.
    if (++found->next < foregroundRechecks.size())
        scheduleRecheck(session);
    else
        rechecks_.erase(found);
    refreshForeground(session);
}

void TerminalSessions::refreshForeground(const QUuid& session) {
    // Left empty, it stands for no foreground process, which is a state to report like any other.
    SeenForeground seen;
    const auto daemon = this->daemon(session);
    // A remote process id means nothing on this machine, so the name has to come with the daemon's
    // report.
    if (daemon && daemon->isRemote()) {
        if (const auto process = daemon->foregroundProcess(session)) {
            seen.process = ForegroundProcess::remote(*process);
            seen.name = process->name;
        }
    } else {
        const auto terminal = sessions_.value(session);
        // A local daemon owns the pseudo-terminals and is asked first; without one the terminal's
        // surface knows its own.
        const auto pid =
            daemon_ ? daemon_->foregroundPID(session) : (terminal ? terminal->surfaceForegroundPID() : std::nullopt);
        if (pid) {
            seen.process = ForegroundProcess::local(*pid);
            seen.name = processName(*pid);
        }
    }
    // Process and name are compared together, so a process that replaces its program under the
    // same id counts as a change. A session looked at for the first time has no entry and is
    // reported even if nothing runs.
    if (const auto last = foregroundProcesses_.constFind(session); last != foregroundProcesses_.cend() && *last == seen)
        return;
    // Stored before the signal, so a handler that triggers another check finds nothing new and the
    // calls do not circle.
    foregroundProcesses_.insert(session, seen);
    emit onForegroundChange(session, seen.process);
    // A shell leaves the name empty: "vim" is shown as "vim", while "zsh" shows nothing.
    const auto shown = seen.name && !shellNames().contains(*seen.name) ? seen.name : std::nullopt;
    const QPointer<TerminalSessions> self(this);
    // Posted, so programNamesChanged does not fire in the middle of a foreground check.
    executor_.post([self, session, shown] {
        if (self) self->setProgramName(session, shown);
    });
}

std::optional<QString> TerminalSessions::programName(const QUuid& session) const {
    const auto found = programNames_.constFind(session);
    return found == programNames_.cend() ? std::nullopt : std::optional(*found);
}

// No name removes the entry, so programName() has nothing to return; an unchanged name emits
// nothing.
void TerminalSessions::setProgramName(const QUuid& session, const std::optional<QString>& name) {
    if (programName(session) == name) return;
    if (name)
        programNames_.insert(session, *name);
    else
        programNames_.remove(session);
    emit programNamesChanged();
}

// Decides by the name a remote daemon reports, by the name of a local daemon's process, or,
// without a daemon, by asking the surface. No process, or no terminal, means that nothing is
// running.
bool TerminalSessions::isProgramRunning(const QUuid& session) const {
    const auto daemon = this->daemon(session);
    if (daemon && daemon->isRemote()) {
        const auto process = daemon->foregroundProcess(session);
        return process && !shellNames().contains(process->name);
    }
    if (daemon) {
        const auto pid = daemon->foregroundPID(session);
        // A program whose name can't be read counts as running.
        return pid && !shellNames().contains(processName(*pid).value_or(QString()));
    }
    const auto terminal = sessions_.value(session);
    return terminal && terminal->surfaceNeedsConfirmQuit();
}

// Covers programs on this machine only; the sessions of remote daemons are left out in both
// branches.
std::vector<TerminalSessions::RunningProgram> TerminalSessions::runningPrograms() const {
    std::vector<RunningProgram> programs;
    if (!daemon_) {
        // Terminals that run inside the application: each surface knows its foreground.
        for (auto entry = sessions_.cbegin(); entry != sessions_.cend(); ++entry) {
            // A session with a daemon here is a remote one, as this machine has none in this
            // branch.
            if (daemon(entry.key()) || !(*entry)->surfaceNeedsConfirmQuit()) continue;
            // The name may be empty: the surface knows that a program runs even when its name has
            // not been found.
            programs.push_back({entry.key(), programName(entry.key()).value_or(QString())});
        }
        return programs;
    }
    for (auto entry = daemon_->sessions().cbegin(); entry != daemon_->sessions().cend(); ++entry) {
        // The daemon's table is read instead of the open terminals, so programs in sessions
        // without a terminal are listed too.
        if (!entry->foreground) continue;
        const auto name = processName(*entry->foreground);
        // A process whose name can't be read is left out here, though isProgramRunning() counts
        // it.
        if (!name || shellNames().contains(*name)) continue;
        programs.push_back({entry.key(), *name});
    }
    return programs;
}

// MARK: releasing hidden surfaces

void TerminalSessions::startReleaseLoop() {
    if (!releaseLoop_.isPending()) scheduleReleasePass();
}

void TerminalSessions::scheduleReleasePass() {
    releaseLoop_ = after(releaseInterval, [](TerminalSessions& registry) {
        // The next pass is scheduled first, which keeps releaseLoop_ pending while surfaces are
        // released, so a terminal opened meanwhile starts no second loop.
        registry.scheduleReleasePass();
        registry.releaseHiddenSurfaces(registry.executor_.now());
    });
}

// The two lists run in parallel: the policy sees only the times and answers with positions, which
// then pick the terminals. The shared pointers keep them alive until the last one is released.
void TerminalSessions::releaseHiddenSurfaces(Clock::time_point now) {
    std::vector<std::shared_ptr<TerminalSession>> hidden;
    std::vector<Clock::time_point> since;
    for (const auto& terminal : sessions_) {
        if (!terminal->hiddenSince()) continue;
        hidden.push_back(terminal);
        since.push_back(*terminal->hiddenSince());
    }
    // Being chosen is not enough: releaseIfHidden() makes its own checks, such as for an upload
    // under way, and may keep the surface.
    for (const auto position : releasePolicy_.chosen(since, now)) hidden[position]->releaseIfHidden();
}

// MARK: quitting and restarting the daemon

bool TerminalSessions::canKeepRunningInBackground() const {
    // Terminals that run inside the application end with it.
    if (!daemon_) return false;
    // A daemon started directly runs detached in a session of its own: it outlives the
    // application as the service job's does.
    if (daemon_->isConnected()) return true;
    // Without a connection only a launchd job can still show that the daemon lives, so any other
    // launcher answers no.
    const auto* launchd = std::get_if<DaemonLauncher::Launchd>(&daemon_->launcher().value);
    if (!launchd) return false;
    return Platform::LaunchdJob(launchd->label, TolvaLog::terminal()).status() == Platform::LaunchdJob::Status::running;
}

void TerminalSessions::shutDownDaemon() {
    // The application quits right after: the request must have gone out, and the link must not
    // start a daemon again once this one has gone.
    if (daemon_ && daemon_->link())
        daemon_->link()->sendLastAndWait(ControlRequest{ControlRequest::Shutdown{}}.serialize());
}

// Emits only for a new number, so a daemon repeating its report causes no update.
void TerminalSessions::setEarlierLoginTerminals(int count) {
    if (earlierLoginTerminals_ == count) return;
    earlierLoginTerminals_ = count;
    emit earlierLoginTerminalsChanged();
}

void TerminalSessions::dismissEarlierLoginTerminals() { setEarlierLoginTerminals(0); }

void TerminalSessions::setInsideNotice(const std::optional<QString>& why) {
    if (insideNotice_ == why) return;
    insideNotice_ = why;
    emit insideNoticeChanged();
}

// Begins the restart; reopenAfterRestart() finishes it when the new daemon connects. The shown
// terminals and the daemon's sessions have to be collected before the shutdown request, which
// takes both away.
void TerminalSessions::restartEarlierLoginTerminals() {
    setEarlierLoginTerminals(0);
    reopensAfterRestart_ = true;
    // Their attach clients end with the old daemon, taking the surfaces along before the new one answers.
    for (const auto& terminal : sessions_)
        if (terminal->view() && terminal->view()->isInWindow()) shownAtRestart_.insert(terminal->id());
    if (!daemon_) return;
    // Their agent states go with them.
    emit onSessionsLost(daemon_->sessions().keys());
    // Sent last and without waiting, since the application goes on running and follows the link to
    // the new daemon.
    if (daemon_->link()) daemon_->link()->send(ControlRequest{ControlRequest::Shutdown{}}.serialize());
}

void TerminalSessions::reopenAfterRestart() {
    // Runs at each connection of this machine's daemon. Without a requested restart it does
    // nothing, and a reconnection to the old daemon leaves the request standing for the new one.
    if (!reopensAfterRestart_ || !daemon_ || daemon_->isFromEarlierLogin()) return;
    // Cleared before the terminals restart, so a further connection does not restart them again.
    reopensAfterRestart_ = false;
    const auto shown = std::exchange(shownAtRestart_, {});
    for (const auto& terminal : QList(sessions_.values()))
        if (shown.contains(terminal->id()) || (terminal->view() && terminal->view()->isInWindow())) terminal->restart();
}

// MARK: phone and device settings

void TerminalSessions::setLayout(const std::vector<LayoutProject>& layout, const std::optional<QUuid>& machine) {
    // Stored even without a daemon, because setRemoteDaemon() sends it once one is registered.
    layouts_[machine] = layout;
    const auto daemon = daemonOfMachine(machine);
    // A daemon that already has this layout is not sent it again.
    if (!daemon || daemon->layout() == layout) return;
    daemon->setLayout(layout);
    daemon->sendLayout();
}

void TerminalSessions::setPhoneSettings(const PhoneSettings& settings, const std::optional<QUuid>& machine) {
    // Kept for a daemon registered later, as with the layout.
    phoneSettings_[machine] = settings;
    if (const auto daemon = daemonOfMachine(machine))
        daemon->updatePhoneSettings(settings.name, settings.keepsPhoneSize);
}

bool TerminalSessions::canApproveDevices() const { return announces(daemon_, "device_approval"); }

// A choice whose daemon is missing gives an empty list rather than null entries, so callers can
// loop without checks.
std::vector<std::shared_ptr<TerminalDaemon>> TerminalSessions::daemons(const MachineChoice& choice) const {
    std::vector<std::shared_ptr<TerminalDaemon>> result;
    switch (choice.kind) {
    case MachineChoice::Kind::every:
        if (daemon_) result.push_back(daemon_);
        for (const auto& remote : remoteDaemons_) result.push_back(remote);
        break;
    case MachineChoice::Kind::thisMac:
        if (daemon_) result.push_back(daemon_);
        break;
    case MachineChoice::Kind::machine:
        if (const auto remote = remoteDaemons_.value(choice.machine)) result.push_back(remote);
        break;
    }
    return result;
}

void TerminalSessions::approveDevice(const QString& publicKey, const MachineChoice& choice) {
    sendDeviceDecision(QStringLiteral("device_approve"), publicKey, choice);
}

void TerminalSessions::denyDevice(const QString& publicKey, const MachineChoice& choice) {
    sendDeviceDecision(QStringLiteral("device_deny"), publicKey, choice);
}

// Sends the decision to each daemon of the choice that can take it. Those without a link, not
// connected or without the feature are passed over, and the caller is not told.
void TerminalSessions::sendDeviceDecision(const QString& type, const QString& publicKey, const MachineChoice& choice) {
    const std::string key = publicKey.toStdString();
    std::optional<ControlRequest> request;
    if (type == u"device_approve") request = ControlRequest{ControlRequest::DeviceApprove{key}};
    if (type == u"device_deny") request = ControlRequest{ControlRequest::DeviceDeny{key}};
    // A word other than the two above sends nothing.
    if (!request) return;
    // Serialized once, as each daemon gets the same line.
    const std::string line = request->serialize();
    for (const auto& daemon : daemons(choice))
        if (daemon->link() && announces(daemon, "device_approval")) daemon->link()->send(line);
}

// MARK: chat connection

QString TerminalSessions::openTranscript(const QUuid& session, AgentKind agent, const QString& path,
                                         TranscriptHandler handler) {
    // Made before the daemon is known, so the caller gets a token in every case.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto daemon = this->daemon(session);
    if (!daemon) {
        // The handler learns of the failure, and the token returned is in no table, so later calls
        // with it do nothing.
        ChatConnection::failUnavailable(std::move(handler), executor_);
        return token;
    }
    // Stored before opening, as the daemon is then given only the token and has to find the rest
    // under it.
    daemon->transcripts().insert(token, {session, agent, path, std::move(handler)});
    // Later calls carry only the token; this entry leads them to the daemon that opened the
    // transcript, even if the machine gets another one.
    transcriptDaemons_.insert(token, daemon);
    // A daemon not yet connected opens it when its link comes up.
    if (daemon->isConnected()) daemon->openTranscript(token);
    return token;
}

void TerminalSessions::loadOlder(const QString& token, quint32 epoch, quint64 before) {
    if (const auto daemon = transcriptDaemons_.value(token)) daemon->loadOlderTranscript(token, epoch, before);
}

void TerminalSessions::closeTranscript(const QString& token) {
    // Taking the entry out makes a second close of the same token do nothing.
    if (const auto daemon = transcriptDaemons_.take(token)) daemon->closeTranscript(token);
}

// The chat always submits; typeText() is the variant that leaves the text at the prompt.
QFuture<std::optional<QString>> TerminalSessions::sendPrompt(const QString& text, const QUuid& session) {
    return sendPrompt(text, session, true);
}

QFuture<std::optional<QString>> TerminalSessions::typeText(const QString& text, const QUuid& session) {
    return sendPrompt(text, session, false);
}

QFuture<ChatDrop> TerminalSessions::drop(const QByteArray& data, const QString& name, const QUuid& session) {
    if (const auto daemon = this->daemon(session)) return daemon->drop(data, name, session);
    // The failure comes as an ordinary finished result, so callers handle it like one sent by the
    // daemon.
    return Platform::finished(ChatDrop::failed(ChatDrop::failureMessage(QStringLiteral("no-session"))));
}

QFuture<std::optional<QByteArray>> TerminalSessions::transcriptImage(const QUuid& session, const QString& path,
                                                                     quint64 at, int index) {
    if (const auto daemon = this->daemon(session)) return daemon->transcriptImage(session, path, at, index);
    return Platform::finished<std::optional<QByteArray>>(std::nullopt);
}

QFuture<std::vector<ChatCompletion>> TerminalSessions::complete(ChatCompletion::Kind kind, const QString& query,
                                                                AgentKind agent, const QUuid& session) {
    const auto daemon = this->daemon(session);
    if (!daemon) return Platform::finished(std::vector<ChatCompletion>());
    return daemon->complete(ChatCompletion::word(kind), query, rawValue(agent), session)
        .then([kind](const std::vector<TerminalDaemon::Completion>& answered) {
            // The daemon's answers do not name their kind, so the requested one is written into
            // each completion.
            std::vector<ChatCompletion> completions;
            for (const auto& item : answered) completions.push_back({kind, item.text, item.detail, false});
            return completions;
        });
}

QFuture<std::optional<QString>> TerminalSessions::sendKeys(const QStringList& keys, const QUuid& session,
                                                           const QStringList& screen) {
    const auto daemon = this->daemon(session);
    // Keys need a daemon that lists the session; there is no fallback to the surface as in
    // sendPrompt(). The result here is the bare failure word, not a message.
    if (!daemon || !daemon->hasSession(session))
        return Platform::finished(std::optional<QString>(QStringLiteral("no-session")));
    return daemon->pressKeys(keys, session, screen, daemon->foregroundPID(session));
}

QFuture<std::optional<QString>> TerminalSessions::readScreen(const QUuid& session) {
    if (const auto daemon = this->daemon(session)) return daemon->readScreen(session);
    // Without a daemon the result is empty, even if a terminal with a surface is open.
    return Platform::finished<std::optional<QString>>(std::nullopt);
}
