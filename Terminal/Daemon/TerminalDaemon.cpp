/*
 * Holds the owner's view of one daemon: its sessions, its features, open requests and transcript
 * subscriptions. A DaemonLink reads events on its own thread; start() has them posted to the
 * executor, where deliver() drops those of an earlier link and handle() passes each to its on()
 * overload, which updates the tables and emits signals. Requests wait in a table under their id
 * until an answer, a timeout or a disconnect takes them out; network requests wait in a plain
 * queue. Hook messages do not take this path: their receiver is called on the link's thread.
 */
#include "Terminal/Daemon/TerminalDaemon.h"

#include "Platform/Desktop/LoginSession.h"
#include "Terminal/Daemon/CachedBuild.h"
#include "TolvaCore/Daemon/LineSplitter.h"
#include "TolvaCore/Json/JsonCoding.h"
#include "TolvaCore/TolvaLog.h"
#include "base/base64.h"
#include "Terminal/Daemon/ControlRequests.h"

#include <QDir>

#include <limits>
#include <utility>

using namespace std::chrono_literals;
using namespace DaemonEvents;
using protocol::ControlRequest;

namespace {

// How long a request of each kind waits before its future gets the timed-out result.
constexpr auto promptTimeout = 5s;
constexpr auto keysTimeout = 10s;
constexpr auto screenTimeout = 5s;
constexpr auto completeTimeout = 5s;
constexpr auto imageTimeout = 30s;
constexpr auto dropTimeout = 60s;

// What a prompt or key press gets without a daemon, without an answer and for a line too long.
TerminalDaemon::Results<std::optional<QString>> wordResults() {
    return {QStringLiteral("unavailable"), QStringLiteral("no-answer"), QStringLiteral("too-large")};
}

std::string utf8(const QString& value) { return value.toStdString(); }

std::string utf8(const QUuid& value) { return JsonCoding::uuidText(value).toStdString(); }

std::optional<std::string> utf8(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    return value->toStdString();
}

std::vector<std::string> utf8(const QStringList& values) {
    std::vector<std::string> out;
    out.reserve(std::size_t(values.size()));
    for (const auto& value : values) out.push_back(value.toStdString());
    return out;
}

// Passes the length along, so null bytes inside the data are kept.
std::string base64(const QByteArray& bytes) {
    return base::base64_encode(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// One argument for a POSIX shell: single-quoted, each quote written as '\''.
QString quoted(const QString& argument) {
    // For example, it's becomes 'it'\''s': the quote is closed, an escaped one written, and a new
    // one opened.
    QString out = argument;
    out.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + out + u'\'';
}

// Each argument is quoted, so a space in a path does not split it.
QString commandLine(const QStringList& arguments) {
    QStringList quotedArguments;
    for (const auto& argument : arguments) quotedArguments.append(quoted(argument));
    return quotedArguments.join(u' ');
}

QStringList attachArguments(const QString& executable, const QString& directory, const QUuid& session) {
    return {executable, QStringLiteral("attach"),    QStringLiteral("--dir"),
            directory,  QStringLiteral("--session"), JsonCoding::uuidText(session)};
}

// The three flags say what the connected daemon understands; what a flag rules out is left off the
// record.
protocol::LayoutProject layoutRecord(const TerminalDaemon::LayoutProject& project, bool icons, bool resume,
                                     bool tasks) {
    protocol::LayoutProject record;
    record.id = utf8(project.id);
    record.name = utf8(project.name);
    record.path = utf8(project.path);
    for (const auto& session : project.sessions) {
        protocol::LayoutSession entry{utf8(session.id), utf8(session.name), std::nullopt, std::nullopt};
        if (resume && session.resume)
            entry.resume = protocol::LayoutResume{utf8(rawValue(session.resume->agent)), utf8(session.resume->title),
                                                  utf8(session.resume->command), utf8(session.resume->directory)};
        if (tasks && session.task) entry.task = utf8(*session.task);
        record.sessions.push_back(std::move(entry));
    }
    record.closed = project.isClosed;
    // The dark icon is named only together with the plain one.
    if (icons && project.icon) {
        record.icon = utf8(project.icon->hash);
        if (project.iconDark) record.icon_dark = utf8(project.iconDark->hash);
    }
    if (tasks)
        for (const auto& task : project.tasks)
            record.tasks.push_back(
                {utf8(task.id), utf8(task.name), utf8(task.branch), utf8(task.path), utf8(task.state)});
    return record;
}

}  // namespace

// None when the number is 0 or does not fit a signed 32-bit value: 2147483647 is kept, 2147483648
// is not.
std::optional<qint32> ownLoginSession() {
    const auto session = Platform::currentLoginSession();
    if (!session || *session < 1 || *session > quint32(std::numeric_limits<qint32>::max())) return std::nullopt;
    return qint32(*session);
}

// Without an expectedBuild of its own, the owner gets one that reads the executable's build. Its
// cache sits behind a shared pointer, so copies of the closure, such as the one each link
// receives, use the same cache. The executor is kept by reference and has to outlive this object.
TerminalDaemon::TerminalDaemon(QString executable, QString directory, DaemonLauncher launcher, Options options)
    : executable_(std::move(executable)), directory_(std::move(directory)), launcher_(std::move(launcher)),
      isRemote_(options.isRemote),
      expectedBuild_(options.expectedBuild
                         ? std::move(options.expectedBuild)
                         : [build = std::make_shared<CachedBuild>(executable_)] { return build->value(); }),
      retireDelay_(options.retireDelay), ownLoginSession_(options.ownLoginSession), executor_(*options.executor),
      sleeper_(std::move(options.sleeper)) {}

TerminalDaemon::~TerminalDaemon() {
    cancelRetireCheck();
    // The current link joins those that disconnect() put aside, so that all of them are waited
    // for. This can take as long as a daemon start that is under way.
    if (link_) stoppedLinks_.push_back(std::exchange(link_, nullptr));
    // A link's thread calls the closures it was given, whose targets may go right after this.
    for (const auto& link : stoppedLinks_) {
        link->stop();
        link->join();
    }
}

bool TerminalDaemon::socketPathFits(const QString& directory) {
    return DaemonLink::socketPathOf(directory).has_value();
}

// Does nothing while a link exists. Each link gets a number of its own, which its events carry.
void TerminalDaemon::start(HookReceiver onHook) {
    if (link_) return;
    const quint64 generation = ++linkGeneration_;
    std::weak_ptr<TerminalDaemon*> alive = alive_;
    Platform::MainExecutor* executor = &executor_;
    // Runs on the link's thread and touches nothing of this object there. The posted closure holds
    // a weak pointer, so an event that comes up after the object is gone does nothing.
    auto onEvent = [alive, executor, generation](DaemonEvent event) {
        executor->post([alive, generation, event = std::move(event)] {
            if (const auto self = alive.lock()) (*self)->deliver(generation, event);
        });
    };
    // A remote daemon is given no program to hand over to, since the path of this executable means
    // nothing on the other machine.
    link_ = DaemonLink::start({executable_,
                               directory_,
                               launcher_,
                               {expectedBuild_, isRemote_ ? std::nullopt : std::optional(executable_)},
                               std::move(onHook),
                               std::move(onEvent),
                               sleeper_});
}

void TerminalDaemon::disconnect() {
    if (!link_) return;
    // Stopped but not joined, so the caller does not wait. The link is kept in stoppedLinks_ for
    // the destructor.
    link_->stop();
    // Links whose thread has returned are let go here, which keeps the list short over many
    // reconnects.
    std::erase_if(stoppedLinks_,
                  [](const auto& link) { return link->waitUntilFinished(std::chrono::milliseconds(0)); });
    stoppedLinks_.push_back(std::exchange(link_, nullptr));
    // Events the stopped link has already posted carry the old number and are dropped by
    // deliver().
    ++linkGeneration_;
    // The stopped link's own report would now be dropped as stale: end the connection's state here.
    handle(DaemonEvent{Disconnected{}});
}

void TerminalDaemon::wakeLink() {
    if (link_) link_->wake();
}

// Without a link or an open connection the line is lost without notice. State that must reach the
// daemon is therefore kept here and sent again after a welcome.
void TerminalDaemon::send(const std::string& line) {
    if (link_) link_->send(line);
}

// Sends and nothing more. Callers have the session in closing_, so the request is repeated if the
// daemon still lists it.
void TerminalDaemon::sendClose(const QUuid& session) {
    send(ControlRequest{ControlRequest::Close{utf8(session)}}.serialize());
}

// MARK: attach command lines

QString TerminalDaemon::attachCommand(const QUuid& session, const std::optional<QString>& cwd) const {
    QStringList arguments = attachArguments(executable_, directory_, session);
    // The working directory is passed for a remote daemon; for a local one cwd is ignored.
    if (isRemote_) {
        arguments.append(QStringLiteral("--remote"));
        if (cwd) arguments.append({QStringLiteral("--cwd"), *cwd});
    }
    return commandLine(arguments);
}

// Takes the executable and directory as arguments, so it needs no connection to the daemon it
// names.
QString TerminalDaemon::guestAttachCommand(const QString& executable, const QString& directory, const QUuid& session) {
    return commandLine(attachArguments(executable, directory, session) << QStringLiteral("--guest"));
}

// None both for an unknown session and for one whose foreground process is not known.
std::optional<qint32> TerminalDaemon::foregroundPID(const QUuid& session) const {
    const auto found = sessions_.constFind(session);
    return found == sessions_.cend() ? std::nullopt : found->foreground;
}

std::optional<ProcessCommandLine> TerminalDaemon::foregroundProcess(const QUuid& session) const {
    const auto found = sessions_.constFind(session);
    return found == sessions_.cend() ? std::nullopt : found->process;
}

// MARK: requests that wait for one answer

template <class T>
std::optional<TerminalDaemon::Waiter<T>> TerminalDaemon::take(Waiters<T>& table, const QString& id) {
    // The answer and the timeout both come through here, and the first one gets the waiter. The
    // second finds no entry and does nothing.
    const auto found = table.find(id);
    if (found == table.end()) return std::nullopt;
    Waiter<T> waiter = *found;
    table.erase(found);
    queue_.settle(id);
    return waiter;
}

template <class T, class Build>
QFuture<T> TerminalDaemon::request(Waiters<T> TerminalDaemon::* table, const char* feature, Results<T> results,
                                   std::chrono::milliseconds timeout, Build build) {
    // The common path of the requests answered by id: check the feature, build the line, store a
    // waiter, queue the line and set the timeout. The refusals before the waiter is stored return
    // a finished future and leave no trace.
    if (!ready(feature)) return QtFuture::makeReadyFuture(std::move(results.unavailable));
    const QString id = JsonCoding::uuidText(QUuid::createUuid());
    // build is called once, which is what lets drop() move its encoded data out of the closure.
    const std::string line = build(id.toStdString()).serialize();
    // The daemon ends the whole control connection on a line it cannot take: refuse it here.
    if (line.size() > LineSplitter::maximumPending) return QtFuture::makeReadyFuture(std::move(results.tooLarge));
    Waiter<T> waiter;
    (this->*table).insert(id, waiter);
    // The queue gets the line with its id, so a "busy" answer can have it asked again by the id
    // alone.
    queue_.add(id, line);
    std::weak_ptr<TerminalDaemon*> alive = alive_;
    // The table is named by a member pointer, so it is reached only after the weak pointer shows
    // the object still exists. The timer is not cancelled by an answer; it fires later and finds
    // no waiter.
    executor_.schedule(timeout, [alive, table, id, timedOut = std::move(results.timedOut)] {
        if (const auto self = alive.lock())
            if (const auto late = (*self)->take((*self)->*table, id)) late->resume(timedOut);
    });
    return waiter.future();
}

// An empty result means the daemon took the prompt; otherwise it is a word that says why not, such
// as "no-answer".
QFuture<std::optional<QString>> TerminalDaemon::prompt(const QString& text, const QUuid& session, bool submit,
                                                       std::optional<qint32> expect) {
    return request<std::optional<QString>>(
        &TerminalDaemon::prompts_, "prompt", wordResults(), promptTimeout, [&](std::string id) {
            return ControlRequest{ControlRequest::Prompt{std::move(id), utf8(session), utf8(text), submit, expect}};
        });
}

// Answers like prompt(): empty for success, a word for a failure.
QFuture<std::optional<QString>> TerminalDaemon::pressKeys(const QStringList& keys, const QUuid& session,
                                                          const QStringList& screen, std::optional<qint32> expect) {
    return request<std::optional<QString>>(
        &TerminalDaemon::keyRequests_, "keys", wordResults(), keysTimeout, [&](std::string id) {
            return ControlRequest{ControlRequest::Keys{std::move(id), utf8(session), utf8(keys), utf8(screen), expect}};
        });
}

// No daemon, no answer in time and a line too long all give none.
QFuture<std::optional<QString>> TerminalDaemon::readScreen(const QUuid& session) {
    // Reading the screen comes with the daemon's keys.
    return request<std::optional<QString>>(
        &TerminalDaemon::screenRequests_, "keys", {}, screenTimeout,
        [&](std::string id) { return ControlRequest{ControlRequest::ReadScreen{std::move(id), utf8(session)}}; });
}

// A failure of any kind gives an empty list, the same as a query without matches.
QFuture<std::vector<TerminalDaemon::Completion>> TerminalDaemon::complete(const QString& kind, const QString& query,
                                                                          const QString& agent, const QUuid& session) {
    return request<std::vector<Completion>>(
        &TerminalDaemon::completeRequests_, "complete", {}, completeTimeout, [&](std::string id) {
            return ControlRequest{
                ControlRequest::Complete{std::move(id), utf8(session), utf8(kind), utf8(query), utf8(agent)}};
        });
}

QFuture<std::optional<QByteArray>> TerminalDaemon::transcriptImage(const QUuid& session, const QString& path,
                                                                   quint64 at, int index) {
    // A negative index names no image, and no request could carry it.
    if (index < 0) return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    return request<std::optional<QByteArray>>(
        &TerminalDaemon::imageRequests_, "transcript_image", {}, imageTimeout, [&](std::string id) {
            return ControlRequest{
                ControlRequest::TranscriptImage{std::move(id), utf8(session), utf8(path), at, quint64(index)}};
        });
}

QFuture<ChatDrop> TerminalDaemon::drop(const QByteArray& data, const QString& name, const QUuid& session) {
    auto failed = [](const char* word) {
        return ChatDrop::failed(ChatDrop::failureMessage(QString::fromLatin1(word)));
    };
    // Encoded up front, so request() measures the size that is really sent. Base64 makes four
    // characters of every three bytes: 3,000,000 bytes become 4,000,000 characters.
    std::string encoded = base64(data);
    return request<ChatDrop>(
        &TerminalDaemon::dropRequests_, "drop", {failed("unavailable"), failed("unreachable"), failed("too-large")},
        dropTimeout, [&](std::string id) {
            return ControlRequest{ControlRequest::Drop{std::move(id), utf8(session), utf8(name), std::move(encoded)}};
        });
}

// MARK: network, pairing, relay and devices

QFuture<std::optional<MachineNetworkStatus>> TerminalDaemon::networkRequest(ControlRequest request) {
    // Network answers carry no id and are matched by order, so a waiter has to be queued in the
    // same order as its line is sent. There is no timeout; an unanswered request ends with the
    // connection.
    if (!ready("network")) return QtFuture::makeReadyFuture(std::optional<MachineNetworkStatus>());
    networkRequests_.emplace_back();
    const auto future = networkRequests_.back().future();
    send(request.serialize());
    return future;
}

QFuture<std::optional<MachineNetworkStatus>>
TerminalDaemon::network(std::optional<bool> enabled, std::optional<quint16> port, std::optional<QStringList> networks) {
    // Without a value for enabled this is a plain status query, and port and networks are not
    // looked at.
    if (!enabled) return networkRequest(ControlRequest{ControlRequest::NetworkStatus{}});
    ControlRequest::NetworkEnable enable{*enabled, port, std::nullopt};
    // A daemon that cannot choose networks is not sent any.
    if (networks && has("network_select")) enable.networks = utf8(*networks);
    return networkRequest(ControlRequest{std::move(enable)});
}

QFuture<std::optional<MachineNetworkStatus>> TerminalDaemon::configureRelay(const QUrl& url, const QString& token) {
    return networkRequest(
        ControlRequest{ControlRequest::RelayConfigure{utf8(url.toString(QUrl::FullyEncoded)), utf8(token)}});
}

QFuture<std::optional<MachineNetworkStatus>> TerminalDaemon::disableRelay() {
    return networkRequest(ControlRequest{ControlRequest::RelayDisable{}});
}

QFuture<std::optional<MachineNetworkStatus>> TerminalDaemon::revokeDevice(const QString& device) {
    return networkRequest(ControlRequest{ControlRequest::DeviceRevoke{utf8(device)}});
}

// A negative time is sent as 0; converted as it is, -1 would become 18446744073709551615 seconds.
void TerminalDaemon::offerPairing(const QString& id, const QByteArray& secret, int seconds) {
    send(ControlRequest{ControlRequest::PairingOffer{utf8(id), base64(secret), quint64(std::max(seconds, 0))}}
             .serialize());
}

void TerminalDaemon::cancelPairing(const QString& id) {
    if (!ready("pairing_cancel")) return;
    send(ControlRequest{ControlRequest::PairingCancel{utf8(id)}}.serialize());
}

// MARK: transcript subscriptions

void TerminalDaemon::openTranscript(const QString& id) {
    // Called again for each kept subscription after a welcome, with the same id, so its handler
    // carries on over a reconnect. An id that is no longer in the table is ignored.
    const auto found = transcripts_.constFind(id);
    if (found == transcripts_.cend()) return;
    if (!has("transcript")) {
        // Copied before the erase, which destroys the entry it lives in.
        const auto handler = found->handler;
        transcripts_.erase(found);
        // Never from inside the caller's own call: it has not yet kept the subscription's token.
        if (handler) ChatConnection::failUnavailable(handler, executor_);
        return;
    }
    send(ControlRequest{ControlRequest::TranscriptOpen{utf8(id), utf8(found->session), utf8(rawValue(found->agent)),
                                                       utf8(found->path), std::nullopt}}
             .serialize());
}

void TerminalDaemon::loadOlderTranscript(const QString& id, quint32 epoch, quint64 before) {
    // Nothing is kept for later: without a connection the request for older rows is simply not
    // made.
    if (!transcripts_.contains(id) || !isConnected_ || !link_) return;
    // The daemon reads a signed position.
    const quint64 largest = quint64(std::numeric_limits<qint64>::max());
    // A larger position is cut to 9223372036854775807.
    send(ControlRequest{ControlRequest::TranscriptOlder{utf8(id), epoch, std::min(before, largest), std::nullopt}}
             .serialize());
}

void TerminalDaemon::closeTranscript(const QString& id) {
    // The entry goes first, connected or not. Without a connection that is enough, as the next
    // welcome reopens only what is still in the table.
    if (!transcripts_.remove(id) || !isConnected_) return;
    send(ControlRequest{ControlRequest::TranscriptClose{utf8(id)}}.serialize());
}

// MARK: phone layout and settings

void TerminalDaemon::sendLayout() {
    // Also called after each welcome, so a layout set while disconnected goes out then.
    if (!layout_ || !isConnected_ || !has("layout")) return;
    const bool icons = has("project_icons");
    const bool resume = has("resume");
    const bool tasks = has("layout_tasks");
    const std::vector<LayoutProject> projects = *layout_;
    // Icons go out before the layout that names their hashes. Each hash is sent once per
    // connection: two projects with the same icon cause one upload, and on(Disconnected) empties
    // the set for the next daemon.
    if (icons)
        for (const auto& project : projects)
            for (const auto* icon : {&project.icon, &project.iconDark})
                if (*icon && !sentIcons_.contains((*icon)->hash)) {
                    sentIcons_.insert((*icon)->hash);
                    send(ControlRequest{ControlRequest::ProjectIconPut{utf8((*icon)->hash), base64((*icon)->png)}}
                             .serialize());
                }
    ControlRequest::Layout request;
    for (const auto& project : projects) request.projects.push_back(layoutRecord(project, icons, resume, tasks));
    send(ControlRequest{std::move(request)}.serialize());
}

// Stores the settings even without a connection; the next welcome sends them. Unchanged settings
// are not sent again.
void TerminalDaemon::updatePhoneSettings(const QString& name, bool keepsPhoneSize) {
    PhoneSettings settings{name, keepsPhoneSize};
    if (phoneSettings_ == settings) return;
    phoneSettings_ = std::move(settings);
    sendPhoneSettings();
}

void TerminalDaemon::sendPhoneSettings() {
    if (!phoneSettings_ || !isConnected_ || !has("phone_settings")) return;
    send(ControlRequest{ControlRequest::PhoneSettings{utf8(phoneSettings_->name), phoneSettings_->keepsPhoneSize}}
             .serialize());
}

// Depends on the same feature as the phone settings.
void TerminalDaemon::restoreSize(const QUuid& session) {
    if (!isConnected_ || !has("phone_settings")) return;
    send(ControlRequest{ControlRequest::RestoreSize{utf8(session)}}.serialize());
}

void TerminalDaemon::finishSessionEdit(const QString& id) {
    if (!isConnected_) return;
    send(ControlRequest{ControlRequest::SessionEditDone{utf8(id)}}.serialize());
}

void TerminalDaemon::close(const QUuid& session) {
    // Recorded before sending and kept over a disconnect: if the request is lost, the next list of
    // sessions still shows the session and on(Sessions) asks again.
    closing_.insert(session);
    sendClose(session);
}

// MARK: version check, adoption and retirement

void TerminalDaemon::adoptIfUnknown(const QUuid& session, const std::optional<QUuid>& project,
                                    const std::optional<QString>& directory) {
    // A session is offered to the owner when it belongs to a project, is not already expected and
    // is not being closed. Before the owner has named its sessions, expected_ is empty and does
    // not hold the offer back.
    if (!project || (expected_ && expected_->contains(session)) || closing_.contains(session) || !onAdopt) return;
    // An adopted session joins the expected ones, or closeUnexpectedSessions() would close it
    // right after.
    if (onAdopt(session, *project, directory) && expected_) expected_->insert(session);
}

// Sessions are offered for adoption first; what the owner does not take is closed afterwards. The
// other order would close sessions it wanted to keep.
void TerminalDaemon::closeUnknownSessions(const QSet<QUuid>& keeping) {
    expected_ = keeping;
    // A copy, because onAdopt is the owner's code and could change the table during the loop.
    const auto sessions = sessions_;
    for (auto entry = sessions.cbegin(); entry != sessions.cend(); ++entry)
        adoptIfUnknown(entry.key(), entry->project, entry->directory);
    closeUnexpectedSessions();
}

void TerminalDaemon::closeUnexpectedSessions() {
    // Until the owner has said which sessions it keeps, nothing counts as unexpected and nothing
    // is closed.
    if (!expected_) return;
    for (const auto& session : sessions_.keys()) {
        if (expected_->contains(session) || closing_.contains(session)) continue;
        qCInfo(TolvaLog::terminal()).noquote()
            << QStringLiteral("关掉 Tolva 不认识的会话 %1").arg(JsonCoding::uuidText(session));
        // Marked, so that a later pass skips it and its exit clears the mark.
        closing_.insert(session);
        sendClose(session);
    }
}

// A daemon that cannot hand over is told to exit once it has had no session for the delay; the
// link then starts a new one. A daemon with the "upgrade" feature is left to the link's own
// request.
void TerminalDaemon::scheduleRetireCheck() {
    auto retirable = [this] { return isConnected_ && !has("upgrade") && sessions_.isEmpty(); };
    // A check that is already waiting keeps its time and is not pushed back.
    if (!retirable() || retireCheck_.isPending()) return;
    std::weak_ptr<TerminalDaemon*> alive = alive_;
    retireCheck_ = executor_.schedule(retireDelay_, [alive, retirable] {
        // The retirable closure uses this object, so it may be called only after the weak pointer
        // has been locked.
        const auto self = alive.lock();
        if (!self) return;
        (*self)->retireCheck_ = {};
        // Asked again, as the state may have changed during the delay.
        if (!retirable()) return;
        qCInfo(TolvaLog::terminal()).noquote() << QStringLiteral("旧版本的 tolvad 里没有会话了，让它退出、换成新版本%1")
                                                      .arg((*self)->isRemote_ ? QStringLiteral("（远程）") : QString());
        (*self)->send(ControlRequest{ControlRequest::Shutdown{}}.serialize());
    });
}

void TerminalDaemon::cancelRetireCheck() {
    retireCheck_.cancel();
    retireCheck_ = {};
}

void TerminalDaemon::checkEarlierLogin() {
    // on(Disconnected) leaves askedEarlierLogin_ set, so a reconnect to the same daemon does not
    // bring the question up again.
    if (!isFromEarlierLogin_ || askedEarlierLogin_) return;
    askedEarlierLogin_ = true;
    const auto count = int(sessions_.size());
    // With sessions inside, the decision is the owner's. An empty daemon has nothing to lose and
    // is told to exit below.
    if (count > 0) {
        qCInfo(TolvaLog::terminal()).noquote()
            << QStringLiteral("tolvad 是上次登录留下的，里面还有 %1 个会话").arg(count);
        emit onEarlierLogin(count);
        return;
    }
    qCInfo(TolvaLog::terminal()).noquote()
        << QStringLiteral("tolvad 是上次登录留下的、里面没有会话，让它退出、换成这次登录的");
    send(ControlRequest{ControlRequest::Shutdown{}}.serialize());
}

// MARK: event handling

void TerminalDaemon::deliver(quint64 generation, const DaemonEvent& event) {
    // Say the first link has number 1. disconnect() moves the count to 2 and the next start() to
    // 3, so an event the first link posted late still carries 1 and is dropped.
    if (generation != linkGeneration_ || !link_) return;
    handle(event);
}

// The variant's type picks the on() overload; a new event type does not compile until it has one.
void TerminalDaemon::handle(const DaemonEvent& event) {
    std::visit([this](const auto& value) { on(value); }, event.value);
}

void TerminalDaemon::on(const Welcome& event) {
    // Another protocol leaves isConnected_ false and the features empty, so the layout, the
    // settings and the subscriptions are not sent.
    if (event.protocolVersion != 1) {
        qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("tolvad %1 的协议是 %2，Tolva 的是 %3")
                                                          .arg(event.version)
                                                          .arg(event.protocolVersion)
                                                          .arg(1);
        return;
    }
    qCInfo(TolvaLog::terminal()).noquote()
        << QStringLiteral("连上了 tolvad %1%2").arg(event.version, isRemote_ ? QStringLiteral("（远程）") : QString());
    features_ = QSet<QString>(event.features.cbegin(), event.features.cend());
    // Needs both login numbers: if either is unknown, or the daemon is remote, it does not count
    // as left over.
    isFromEarlierLogin_ =
        !isRemote_ && event.loginSession && ownLoginSession_ && *event.loginSession != *ownLoginSession_;
    // Set before the signal, so a handler that sends something at once finds the connection open.
    isConnected_ = true;
    emit onConnectionChange(true);
    // Goes over a copy of the ids, because openTranscript() erases an entry when the daemon has no
    // transcripts.
    for (const auto& id : transcripts_.keys()) openTranscript(id);
    sendLayout();
    sendPhoneSettings();
}

void TerminalDaemon::on(const Sessions& event) {
    // Remembers who was driven before the table is replaced, so that a driver missing from the new
    // list can be reported as gone below.
    QList<QUuid> driven;
    for (auto entry = sessions_.cbegin(); entry != sessions_.cend(); ++entry)
        if (entry->driver) driven.append(entry.key());
    sessions_ = event.sessions;
    // The foreground change of these sessions is reported when the replay ends, in on(Replayed).
    pendingForegrounds_ = sessions_.keys();
    // Loops over a copy, since the signals and onAdopt run the owner's code in between.
    const auto sessions = sessions_;
    for (auto entry = sessions.cbegin(); entry != sessions.cend(); ++entry) {
        if (entry->directory) emit onDirectoryChange(entry.key(), *entry->directory);
        adoptIfUnknown(entry.key(), entry->project, entry->directory);
        if (entry->driver) emit onDriverChange(entry.key(), entry->driver);
    }
    for (const auto& session : driven) {
        const auto found = sessions.constFind(session);
        if (found == sessions.cend() || !found->driver) emit onDriverChange(session, std::nullopt);
    }
    // A session gone from the list has closed and its mark is cleared; one still there gets the
    // request again, as the first may have been lost with a connection. The set is copied because
    // the loop removes from it.
    for (const auto& session : QSet<QUuid>(closing_)) {
        if (!sessions_.contains(session))
            closing_.remove(session);
        else if (link_)
            sendClose(session);
    }
    // Comes after the adoption above, which decides which sessions are still unexpected.
    closeUnexpectedSessions();
    scheduleRetireCheck();
    checkEarlierLogin();
}

void TerminalDaemon::on(const Created& event) {
    // Starts with the project alone; the other fields are filled by later events.
    sessions_.insert(event.session,
                     LiveSession{std::nullopt, std::nullopt, std::nullopt, std::nullopt, event.project, std::nullopt});
    adoptIfUnknown(event.session, event.project, std::nullopt);
    // The daemon is in use again, so a planned shutdown is called off.
    cancelRetireCheck();
    // A session the owner has already closed gets the request once more and is not announced.
    if (closing_.contains(event.session)) {
        if (link_) sendClose(event.session);
        return;
    }
    emit onSessionCreated(event.session, event.startup);
    emit onForegroundChange(event.session);
}

// An event for a session that is not in the table is ignored, here and in the foreground,
// directory and title handlers: adding it would bring back a session that has exited.
void TerminalDaemon::on(const Driver& event) {
    const auto found = sessions_.find(event.session);
    if (found == sessions_.end()) return;
    found->driver = event.driver;
    emit onDriverChange(event.session, event.driver);
}

void TerminalDaemon::on(const Foreground& event) {
    const auto found = sessions_.find(event.session);
    if (found == sessions_.end()) return;
    // Both fields are stored before the signal, so a handler that calls foregroundPID() reads the
    // new values.
    found->foreground = event.pid;
    found->process = event.process;
    emit onForegroundChange(event.session);
}

void TerminalDaemon::on(const Directory& event) {
    const auto found = sessions_.find(event.session);
    if (found == sessions_.end()) return;
    found->directory = event.path;
    emit onDirectoryChange(event.session, event.path);
}

void TerminalDaemon::on(const TerminalTitle& event) {
    const auto found = sessions_.find(event.session);
    if (found == sessions_.end()) return;
    found->title = event.title;
    emit onTerminalTitle(event.session, event.title);
}

void TerminalDaemon::on(const AgentTitle& event) { emit onAgentTitle(event.session, event.conversation, event.title); }

void TerminalDaemon::on(const Signal& event) { emit onSignal(event.session, event.progress, event.key); }

void TerminalDaemon::on(const Exited& event) {
    // Cleared even if the session is not in the table, or its mark would stay behind.
    closing_.remove(event.session);
    // Removed before the signals, so handlers find no foreground process for it. An exit for an
    // unknown session is not reported.
    if (!sessions_.remove(event.session)) return;
    emit onForegroundChange(event.session);
    emit onSessionEnded(event.session);
    // This may have been the last session.
    scheduleRetireCheck();
}

// A refusal without a word becomes "unknown". An answer that comes after the timeout finds no
// waiter and is dropped.
void TerminalDaemon::on(const Prompted& event) {
    if (const auto waiter = take(prompts_, event.id))
        waiter->resume(event.ok ? std::nullopt : std::optional(event.error.value_or(QStringLiteral("unknown"))));
}

void TerminalDaemon::on(const Transcript& event) {
    const auto found = transcripts_.constFind(event.id);
    if (found == transcripts_.cend()) return;
    // A copy, so the handler may close its own subscription while it runs.
    const auto handler = found->handler;
    if (handler) handler(ChatTranscriptEvent::batch(event.batch));
}

void TerminalDaemon::on(const TranscriptError& event) {
    const auto found = transcripts_.constFind(event.id);
    if (found == transcripts_.cend()) return;
    const auto handler = found->handler;
    // Erased before the handler is told, as the daemon has ended the subscription; it is not
    // reopened after a reconnect.
    transcripts_.erase(found);
    if (handler) handler(ChatTranscriptEvent::failed(event.error));
}

void TerminalDaemon::on(const Keyed& event) {
    if (const auto waiter = take(keyRequests_, event.id))
        waiter->resume(event.ok ? std::nullopt : std::optional(event.error.value_or(QStringLiteral("unknown"))));
}

void TerminalDaemon::on(const Screen& event) {
    if (const auto waiter = take(screenRequests_, event.id)) waiter->resume(event.text);
}

// A path means the file was saved, and an error beside it is not looked at.
void TerminalDaemon::on(const Dropped& event) {
    const auto waiter = take(dropRequests_, event.id);
    if (!waiter) return;
    if (event.path)
        waiter->resume(ChatDrop::saved(*event.path));
    else
        waiter->resume(ChatDrop::failed(ChatDrop::failureMessage(event.error.value_or(QStringLiteral("unknown")))));
}

void TerminalDaemon::on(const Completions& event) {
    if (const auto waiter = take(completeRequests_, event.id)) waiter->resume(event.items);
}

void TerminalDaemon::on(const TranscriptImage& event) {
    const auto waiter = take(imageRequests_, event.id);
    if (!waiter) return;
    // Stays empty when there is no data or it is not valid base64; the waiter is completed all the
    // same.
    std::optional<QByteArray> image;
    if (event.data)
        if (const auto bytes = base::base64_decode(event.data->toStdString()))
            image = QByteArray::fromStdString(*bytes);
    waiter->resume(std::move(image));
}

// The waiter stays in its table, and the timeout set when the request was made keeps running
// across the repeats.
void TerminalDaemon::on(const Busy& event) { queue_.askAgain(event.id); }

// Completes the oldest request, as answers come in the order of asking. A status nobody waits for
// is ignored.
void TerminalDaemon::on(const Network& event) {
    if (networkRequests_.empty()) return;
    const auto oldest = networkRequests_.front();
    // Taken off before it is completed, so code that runs on the result can make a new request.
    networkRequests_.pop_front();
    oldest.resume(event.status);
}

void TerminalDaemon::on(const DevicePaired& event) { emit onDevicePaired(event.device); }

void TerminalDaemon::on(const AccountDeviceAdded& event) {
    emit onAccountDeviceAdded(event.device, event.platform, event.pending);
}

void TerminalDaemon::on(const DevicesPending& event) {
    // The event carries the whole list, which replaces the earlier one.
    pendingDevices_ = event.devices;
    emit onDevicesPending(pendingDevices_);
}

void TerminalDaemon::on(const SessionEdited& event) { emit onSessionEdit(event.id, event.session, event.edit); }

void TerminalDaemon::on(const Replayed&) {
    // Taken out before the signals; a second end of replay finds nothing and reports nothing.
    const auto sessions = pendingForegrounds_.value_or(QList<QUuid>());
    pendingForegrounds_.reset();
    for (const auto& session : sessions) emit onForegroundChange(session);
}

// Ends what belonged to the connection: sessions, features, pending devices and open requests.
// transcripts_, closing_ and expected_ are kept, as the next welcome and the next list of sessions
// go by them.
void TerminalDaemon::on(const Disconnected&) {
    cancelRetireCheck();
    const auto lost = sessions_;
    for (auto entry = lost.cbegin(); entry != lost.cend(); ++entry)
        if (entry->driver) emit onDriverChange(entry.key(), std::nullopt);
    // Emptied before the loss is reported, so handlers that look a session up find none; the copy
    // above serves the signals.
    sessions_.clear();
    pendingForegrounds_.reset();
    features_.clear();
    // The next daemon may not have the icons, so they are sent again.
    sentIcons_.clear();
    isFromEarlierLogin_ = false;
    if (!pendingDevices_.empty()) {
        pendingDevices_.clear();
        emit onDevicesPending(pendingDevices_);
    }
    if (!lost.isEmpty()) emit onSessionsLost(lost.keys());

    // All tables are moved out before the first waiter is completed: its caller may react at once
    // and touch them, which would disturb the loops below.
    const auto prompts = std::exchange(prompts_, {});
    const auto keys = std::exchange(keyRequests_, {});
    const auto screens = std::exchange(screenRequests_, {});
    const auto drops = std::exchange(dropRequests_, {});
    const auto completions = std::exchange(completeRequests_, {});
    const auto images = std::exchange(imageRequests_, {});
    const auto networks = std::exchange(networkRequests_, {});
    // Lines still queued are thrown away, as their waiters are completed here and an answer would
    // reach no one.
    queue_.clear();
    for (const auto& waiter : prompts) waiter.resume(QStringLiteral("disconnected"));
    for (const auto& waiter : keys) waiter.resume(QStringLiteral("disconnected"));
    for (const auto& waiter : screens) waiter.resume(std::nullopt);
    for (const auto& waiter : drops)
        waiter.resume(ChatDrop::failed(ChatDrop::failureMessage(QStringLiteral("unreachable"))));
    for (const auto& waiter : completions) waiter.resume({});
    for (const auto& waiter : images) waiter.resume(std::nullopt);
    for (const auto& waiter : networks) waiter.resume(std::nullopt);

    // A connection that ended before an accepted welcome was not announced, so its end is not
    // either.
    if (isConnected_) {
        isConnected_ = false;
        emit onConnectionChange(false);
    }
    // Comes last, when the sessions are gone and the connection state is settled.
    for (const auto& session : lost.keys()) emit onForegroundChange(session);
}
