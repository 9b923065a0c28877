/*
 * Speaks a line-based protocol with one daemon: requests go out as JSON lines, and incoming lines
 * become signals, mirrored state and answered futures. A reader thread splits and decodes the
 * stream, then posts batches of events to the main thread, where handleEvent sorts them by type.
 * Requests with an id pass through request, the queue and a table of waiting replies, and end with
 * an answer, a timeout or the closing of the connection. Agent activities follow from hook,
 * signal, title and foreground events, which behave differently until the daemon has said
 * "replayed".
 */
#include "TolvaCore/Daemon/DaemonClient.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Agents/AgentHookMessage.h"
#include "TolvaCore/Daemon/LineSplitter.h"
#include "TolvaCore/Daemon/WireConversions.h"
#include "TolvaCore/Json/JsonCoding.h"
#include "TolvaCore/Project.h"
#include "server/protocol/control_request.h"
#include "server/protocol/hello.h"

#include <limits>

using namespace std::chrono_literals;
namespace wire = protocol::control_request;
using WireConversions::uuid;

namespace {

// The ids are compared as text when replies come back, so outgoing ids take one spelling, that of
// JsonCoding.
std::string text(const QUuid& id) { return JsonCoding::uuidText(id).toStdString(); }

std::optional<std::string> text(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    return value->toStdString();
}

// Missing text and malformed text both give none. The strict option matters here: by default Qt
// skips characters outside the alphabet and would return wrong bytes instead of failing.
std::optional<QByteArray> base64(const std::optional<QString>& data) {
    if (!data) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

// Gives a copy, not a reference into the table, so the value stays usable after storeActivity has
// changed the table or a signal's receiver has.
template <class T>
std::optional<T> found(const QHash<QUuid, T>& table, const QUuid& key) {
    const auto entry = table.constFind(key);
    if (entry == table.cend()) return std::nullopt;
    return *entry;
}

// Event types that answer a request by its id. A request whose answer has a type absent from this
// list is never matched in handleEvent and ends by its timeout.
const std::vector<QString> replyTypes = {"create_result", "prompted",    "keyed",           "screen",
                                         "dropped",       "completions", "transcript_image"};

}  // namespace

DaemonClient::DaemonClient(std::shared_ptr<DaemonStream> stream, Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), executor_(executor), stream_(std::move(stream)), self_(std::make_shared<DaemonClient*>(this)),
      interruptChecks_(InterruptChecks::defaultGrace, executor) {
    // The hello goes straight to the stream before the reader starts, so it is the first line the
    // daemon gets from this client.
    stream_->send(QByteArray::fromStdString(protocol::Hello{protocol::hello::Control{}}.serialize() + '\n'));
    // Started in the body, when self_ and the other members exist. The thread shares the stream
    // but holds the client weakly; the executor goes by reference and has to outlive the thread.
    reader_ = std::thread(readLoop, stream_, std::weak_ptr(self_), std::ref(executor_));
}

DaemonClient::~DaemonClient() {
    // Every waiter gets its answer; nothing that runs later finds this client.
    close();
    self_.reset();
    // The loop leaves once receive gives nothing, which is why the stream is closed first: a join
    // before that could wait on a silent connection without end.
    reader_.join();
}

// Runs on the reader thread and never touches the client there: it works on the stream and its own
// splitter, and the client is reached from tasks posted to the main thread. Lines that do not
// decode are skipped.
void DaemonClient::readLoop(std::shared_ptr<DaemonStream> stream, std::weak_ptr<DaemonClient*> client,
                            Platform::MainExecutor& executor) {
    LineSplitter splitter;
    while (auto chunk = stream->receive()) {
        // One chunk may hold several lines or just part of one. Its events are posted together, in
        // order, so ten short lines cost one task on the main thread and not ten.
        std::vector<WireEvent> events;
        const bool withinLimit =
            splitter.feed(std::string_view(chunk->constData(), std::size_t(chunk->size())), [&](std::string_view line) {
                if (auto event = WireEvent::decode(QByteArrayView(line.data(), qsizetype(line.size()))))
                    events.push_back(std::move(*event));
            });
        if (!withinLimit) {
            // A line past the splitter's limit ends the connection. Events decoded from this same
            // chunk are dropped with it, and the task after the loop reports the closing.
            stream->close();
            break;
        }
        if (events.empty()) continue;
        // With the client gone there is nobody to tell, so the closing task is left out too.
        if (client.expired()) return;
        executor.post([client, events = std::move(events)] {
            for (const auto& event : events) {
                // Locked anew for each event, since a receiver of one event's signal may delete
                // the client in the middle of the batch.
                const auto self = client.lock();
                if (!self) return;
                (*self)->handleEvent(event);
            }
        });
    }
    // Posted after the batches, so events read before the end of the stream are handled first. If
    // close has run already, connectionClosed returns at once.
    executor.post([client] {
        if (const auto self = client.lock()) (*self)->connectionClosed();
    });
}

// The action gets the client as an argument instead of capturing it: a captured pointer could
// dangle when the delay ends, while the weak one simply finds nothing.
void DaemonClient::later(Duration delay, std::function<void(DaemonClient&)> action) {
    executor_.schedule(delay, [client = std::weak_ptr(self_), action = std::move(action)] {
        if (const auto self = client.lock()) action(**self);
    });
}

void DaemonClient::close() {
    stream_->close();
    // Called directly, not left to the reader's last task, so waiters are answered and isClosed is
    // true before close returns.
    connectionClosed();
}

void DaemonClient::send(const protocol::ControlRequest& request) { sendLine(request.serialize()); }

// After closing, lines are dropped without a word. Callers that owe someone an answer have to
// check isClosed_ themselves, as request, projectIcon and openTranscript do.
void DaemonClient::sendLine(std::string line) {
    if (isClosed_) return;
    line.push_back('\n');
    stream_->send(QByteArray::fromStdString(line));
}

// Sends a record and calls the reply once: with the daemon's event, with a refusal made here, or
// with none after the timeout or on closing. When closed or too large, the reply runs before this
// returns, so callers set up what it needs first.
template <class Request>
void DaemonClient::request(Request record, Duration timeout, Reply reply) {
    if (isClosed_) {
        reply(std::nullopt);
        return;
    }
    // A new id for each request ties the answer to its waiter, so answers may come in another
    // order than the requests.
    const QString id = JsonCoding::uuidText(QUuid::createUuid());
    record.id = id.toStdString();
    std::string line = protocol::ControlRequest{std::move(record)}.serialize();
    // The daemon ends the whole connection on a line it cannot take: refuse it here, in its words.
    if (line.size() > LineSplitter::maximumPending) {
        WireEvent refused;
        refused.ok = false;
        refused.error = QStringLiteral("too-large");
        reply(std::move(refused));
        return;
    }
    // The waiter is stored before the queue gets the line, so an id the queue knows already has
    // its reply in the table.
    requests_.insert(id, std::move(reply));
    queue_.add(id, std::move(line));
    // The time runs from here, so waiting in the queue and asking again after "busy" count against
    // it. If the answer came first, takeReply gives an empty function and nothing happens.
    later(timeout, [id](DaemonClient& client) {
        if (const Reply waiting = client.takeReply(id)) waiting(std::nullopt);
    });
}

// The one way a single reply leaves the table, for answers and timeouts alike. It settles the
// queue as well, and as the entry is taken out, a second answer with the same id finds an empty
// function.
DaemonClient::Reply DaemonClient::takeReply(const QString& id) {
    queue_.settle(id);
    return requests_.take(id);
}

void DaemonClient::connectionClosed() {
    if (isClosed_) return;
    // Set before any signal or reply goes out: a receiver that calls close again returns at the
    // top, and one that sends a new request is answered with none instead of being left waiting.
    isClosed_ = true;
    emit isClosedChanged();
    if (std::exchange(isReady_, false)) emit isReadyChanged();
    if (!pendingDevices_.empty()) {
        pendingDevices_.clear();
        emit pendingDevicesChanged();
    }
    interruptChecks_.cancelAll();
    // Emptied before the replies run. Sessions, projects, activities and features are not cleared
    // and keep their last state.
    queue_.clear();
    // The table is moved out before the loop, so a reply may call back into the client without
    // changing what is being walked. The icon waiters and transcript handlers below get the same
    // treatment.
    for (const Reply& waiting : std::exchange(requests_, {})) waiting(std::nullopt);
    for (const auto& waiters : std::exchange(iconRequests_, {}))
        for (const auto& waiter : waiters) waiter(std::nullopt);
    for (const TranscriptHandler& handler : std::exchange(transcripts_, {}))
        handler(ChatTranscriptEvent::failed(QStringLiteral("unavailable")));
}

// Compares the bare name exactly, case included: "zsh" is a shell, while "/bin/zsh" and "-zsh" are
// not. The activity rules use this to tell that no agent is in front any more.
bool DaemonClient::isShell(const QString& program) {
    static const QSet<QString> shells = {"zsh", "bash", "sh",     "fish",  "dash", "ksh",  "tcsh",
                                         "csh", "nu",   "elvish", "xonsh", "pwsh", "login"};
    return shells.contains(program);
}

void DaemonClient::markRead(const QUuid& session) {
    auto activity = found(activities_, session);
    // A session without an activity, or one already read, stores nothing and so emits nothing.
    if (!activity || !activity->isUnread) return;
    activity->markRead();
    storeActivity(session, activity);
}

// Projects of the layout.

bool DaemonClient::ProjectInfo::isTerminal() const { return id == Project::terminalID(); }

// Goes from session to task id to task. An id that names no task in the list gives none, just like
// a session without a task.
std::optional<DaemonClient::TaskInfo> DaemonClient::ProjectInfo::task(const QUuid& session) const {
    const auto id = found(sessionTasks, session);
    if (!id) return std::nullopt;
    for (const auto& task : tasks)
        if (task.id == *id) return task;
    return std::nullopt;
}

// Requests.

QFuture<DaemonClient::CreateResult> DaemonClient::create(const NewSession& start, const QUuid& project,
                                                         const std::optional<QString>& directory,
                                                         std::optional<int> cols, std::optional<int> rows) {
    // Answered without asking when the feature is missing; a directory needs a feature of its own.
    // Before the welcome the set is empty, so an early call ends here as well.
    if (!supports(QStringLiteral("create")) || (directory && !canCreateDirectories()))
        return Platform::finished<CreateResult>(std::unexpected(CreateError{CreateError::Kind::unsupported, {}}));
    wire::Create record;
    record.project = text(project);
    record.directory = text(directory);
    // A prompt counts only together with an agent; for a shell it is ignored, and an empty one is
    // left out.
    if (start.agent) {
        record.agent = rawValue(*start.agent).toStdString();
        if (start.prompt && !start.prompt->isEmpty()) record.prompt = start.prompt->toStdString();
    }
    // The size goes out as a pair, with both numbers from 1 to 65535, so the casts lose nothing:
    // 80 by 24 is sent, while 80 by 0 or 65536 by 24 leaves both fields unset.
    const auto fits = [](std::optional<int> count) { return count && *count > 0 && *count <= 65535; };
    if (fits(cols) && fits(rows)) {
        record.cols = quint16(*cols);
        record.rows = quint16(*rows);
    }
    return sendCreate(std::move(record), project);
}

QFuture<DaemonClient::CreateResult> DaemonClient::resume(const QUuid& session) {
    if (!supports(QStringLiteral("resume")))
        return Platform::finished<CreateResult>(std::unexpected(CreateError{CreateError::Kind::unsupported, {}}));
    // The daemon needs the project as well, and the caller gives just the session, so the first
    // project listing it as resumable supplies it. A session in none of them fails here without a
    // request.
    for (const auto& project : projects_) {
        if (!project.resumable.contains(session)) continue;
        wire::Create record;
        record.project = text(project.id);
        record.session = text(session);
        return sendCreate(std::move(record), project.id);
    }
    return Platform::finished<CreateResult>(
        std::unexpected(CreateError{CreateError::Kind::failed, QStringLiteral("unknown-session")}));
}

QFuture<DaemonClient::CreateResult> DaemonClient::sendCreate(wire::Create record, const QUuid& project) {
    auto [future, fulfil] = Platform::promised<CreateResult>();
    // Capturing this is sound because the reply is kept in this client's own table: it is called
    // by a method of the client or, at the latest, by the close in the destructor.
    request(std::move(record), 10s, [this, project, fulfil = std::move(fulfil)](std::optional<WireEvent> reply) {
        if (!reply) return fulfil(std::unexpected(CreateError{CreateError::Kind::unreachable, {}}));
        // Success is read from the session id. A reply without a valid one is a failure carrying
        // the daemon's word, or "unknown" if it gave none.
        const auto session = uuid(reply->session);
        if (!session)
            return fulfil(std::unexpected(
                CreateError{CreateError::Kind::failed, reply->error.value_or(QStringLiteral("unknown"))}));
        // The reply and the "created" event may come in either order. Whichever is first adds the
        // session, so it is in the table before the future is fulfilled.
        if (!sessions_.contains(*session)) {
            sessions_.insert(*session, Session{*session, {}, {}, {}, {}, {}, project, {}});
            emit sessionsChanged();
        }
        fulfil(*session);
    });
    return future;
}

// Sent without an id and with no answer awaited. Nothing changes in the mirror here; it changes
// when the daemon's events say so. Without the feature the call does nothing.
void DaemonClient::rename(const QUuid& session, const std::optional<QString>& name) {
    if (supportsSessionEdits()) send({wire::Rename{text(session), text(name)}});
}

void DaemonClient::closeSession(const QUuid& session) {
    if (supportsSessionEdits()) send({wire::Close{text(session)}});
}

void DaemonClient::approveDevice(const QString& publicKey) {
    if (supportsDeviceApproval()) send({wire::DeviceApprove{publicKey.toStdString()}});
}

void DaemonClient::denyDevice(const QString& publicKey) {
    if (supportsDeviceApproval()) send({wire::DeviceDeny{publicKey.toStdString()}});
}

QFuture<std::optional<QByteArray>> DaemonClient::projectIcon(const QString& hash) {
    // The closed check is needed because this goes around request: a plain send would be dropped
    // and the waiter added after closing would not be answered by it.
    if (!supports(QStringLiteral("project_icons")) || isClosed_)
        return Platform::finished<std::optional<QByteArray>>(std::nullopt);
    auto [future, fulfil] = Platform::promised<std::optional<QByteArray>>();
    // Callers asking for the same hash share one message: the first sends it, later ones just join
    // the list, and one delivery answers them together.
    auto& waiters = iconRequests_[hash];
    const bool inFlight = !waiters.empty();
    waiters.push_back(std::move(fulfil));
    if (!inFlight) {
        send({wire::ProjectIcon{hash.toStdString()}});
        later(15s, [hash](DaemonClient& client) { client.deliverIcon(hash, std::nullopt); });
    }
    return future;
}

void DaemonClient::deliverIcon(const QString& hash, const std::optional<QByteArray>& data) {
    // The list is taken out before the waiters run, so one that asks for the same hash again
    // starts a new request. With nobody waiting, nothing happens.
    for (const auto& waiter : iconRequests_.take(hash)) waiter(data);
}

// Keeps the order of the project's own list and leaves out sessions that are in the live table,
// even if the project still calls them resumable.
std::vector<QUuid> DaemonClient::resumableSessions(const ProjectInfo& project) const {
    std::vector<QUuid> result;
    for (const QUuid& session : project.sessions)
        if (project.resumable.contains(session) && !sessions_.contains(session)) result.push_back(session);
    return result;
}

// The chat connection.

QString DaemonClient::openTranscript(const QUuid& session, AgentKind agent, const QString& path,
                                     TranscriptHandler handler) {
    const QString token = JsonCoding::uuidText(QUuid::createUuid());
    // The token is returned even when closed, so callers handle one case; the failure reaches them
    // through the handler.
    if (isClosed_) {
        failUnavailable(std::move(handler), executor_);
        return token;
    }
    // Stored before the request is sent, so the first batch finds its handler.
    transcripts_.insert(token, std::move(handler));
    send({wire::TranscriptOpen{token.toStdString(), text(session), rawValue(agent).toStdString(), path.toStdString(),
                               30}});
    return token;
}

void DaemonClient::loadOlder(const QString& token, quint32 epoch, quint64 before) {
    // A closed or failed transcript is no longer in the table, so a late scroll sends nothing.
    if (!transcripts_.contains(token)) return;
    // The daemon reads the position as a signed 64-bit number.
    const quint64 signedLimit = quint64(std::numeric_limits<qint64>::max());
    send({wire::TranscriptOlder{token.toStdString(), epoch, std::min(before, signedLimit), 80}});
}

void DaemonClient::closeTranscript(const QString& token) {
    // The handler goes without being called, and batches still on their way are then ignored.
    // Closing a transcript that has already failed sends nothing.
    if (!transcripts_.remove(token)) return;
    send({wire::TranscriptClose{token.toStdString()}});
}

// The process id from the session's last foreground event, sent along with prompts and keys. None
// if the session is unknown or its process has not been told.
std::optional<qint32> DaemonClient::expectedForeground(const QUuid& session) const {
    const auto entry = found(sessions_, session);
    return entry ? entry->foreground : std::nullopt;
}

QFuture<std::optional<QString>> DaemonClient::sendPrompt(const QString& text, const QUuid& session) {
    return prompt(text, session, true);
}

QFuture<std::optional<QString>> DaemonClient::typeText(const QString& text, const QUuid& session) {
    return prompt(text, session, false);
}

// None means success and a text is the message to show. The parameter is called content because
// one called text would hide the helper used for the session id.
QFuture<std::optional<QString>> DaemonClient::prompt(const QString& content, const QUuid& session, bool submit) {
    auto [future, fulfil] = Platform::promised<std::optional<QString>>();
    wire::Prompt record{{}, text(session), content.toStdString(), submit, expectedForeground(session)};
    request(std::move(record), 10s, [fulfil = std::move(fulfil)](std::optional<WireEvent> reply) {
        // The flag is optional, and a reply without it counts as a failure. No reply at all gives
        // the message for an empty word.
        if (reply && reply->ok == true) return fulfil(std::nullopt);
        fulfil(promptFailureMessage(reply ? reply->error.value_or(QString()) : QString()));
    });
    return future;
}

QFuture<ChatDrop> DaemonClient::drop(const QByteArray& data, const QString& name, const QUuid& session) {
    if (!supports(QStringLiteral("drop")))
        return Platform::finished(ChatDrop::failed(ChatDrop::failureMessage(QStringLiteral("unavailable"))));
    auto [future, fulfil] = Platform::promised<ChatDrop>();
    // Base64 turns 3 bytes into 4 characters, so 3 MB of data make a line of about 4 MB. If that
    // passes the limit in request, the caller gets a failed drop for "too-large" at once.
    wire::Drop record{{}, text(session), name.toStdString(), data.toBase64().toStdString()};
    request(std::move(record), 60s, [fulfil = std::move(fulfil)](std::optional<WireEvent> reply) {
        if (!reply) return fulfil(ChatDrop::failed(ChatDrop::failureMessage(QStringLiteral("unreachable"))));
        if (reply->path) return fulfil(ChatDrop::saved(*reply->path));
        fulfil(ChatDrop::failed(ChatDrop::failureMessage(reply->error.value_or(QStringLiteral("unknown")))));
    });
    return future;
}

QFuture<std::optional<QByteArray>> DaemonClient::transcriptImage(const QUuid& session, const QString& path, quint64 at,
                                                                 int index) {
    // A negative index has to stop here, as the cast to quint64 below would turn -1 into
    // 18446744073709551615.
    if (!supports(QStringLiteral("transcript_image")) || index < 0)
        return Platform::finished<std::optional<QByteArray>>(std::nullopt);
    auto [future, fulfil] = Platform::promised<std::optional<QByteArray>>();
    wire::TranscriptImage record{{}, text(session), path.toStdString(), at, quint64(index)};
    request(std::move(record), 30s, [fulfil = std::move(fulfil)](std::optional<WireEvent> reply) {
        // A pasted picture's text runs to megabytes and a chat shown asks for dozens at once:
        // decoded here, their answers arriving together would hold the window for a second.
        Platform::inBackground([fulfil, data = reply ? reply->data : std::nullopt] { fulfil(base64(data)); });
    });
    return future;
}

QFuture<std::vector<ChatCompletion>> DaemonClient::complete(ChatCompletion::Kind kind, const QString& query,
                                                            AgentKind agent, const QUuid& session) {
    if (!supports(QStringLiteral("complete"))) return Platform::finished(std::vector<ChatCompletion>());
    auto [future, fulfil] = Platform::promised<std::vector<ChatCompletion>>();
    wire::Complete record{{},
                          text(session),
                          ChatCompletion::word(kind).toStdString(),
                          query.toStdString(),
                          rawValue(agent).toStdString()};
    request(std::move(record), 5s, [kind, fulfil = std::move(fulfil)](std::optional<WireEvent> reply) {
        // No reply, an error and no matches give the same empty list.
        std::vector<ChatCompletion> completions;
        if (reply && reply->items)
            for (const auto& item : *reply->items) completions.push_back({kind, item.text, item.detail, false});
        fulfil(std::move(completions));
    });
    return future;
}

// None means success, otherwise a bare word: the daemon's own, "no-answer" for a timeout or a
// closed connection, or "unknown". Unlike prompt, it does not turn the word into a message.
QFuture<std::optional<QString>> DaemonClient::sendKeys(const QStringList& keys, const QUuid& session,
                                                       const QStringList& screen) {
    auto [future, fulfil] = Platform::promised<std::optional<QString>>();
    std::vector<std::string> keyTexts, screenTexts;
    for (const QString& key : keys) keyTexts.push_back(key.toStdString());
    for (const QString& line : screen) screenTexts.push_back(line.toStdString());
    wire::Keys record{{}, text(session), std::move(keyTexts), std::move(screenTexts), expectedForeground(session)};
    request(std::move(record), 10s, [fulfil = std::move(fulfil)](std::optional<WireEvent> reply) {
        if (!reply) return fulfil(QStringLiteral("no-answer"));
        if (reply->ok == true) return fulfil(std::nullopt);
        fulfil(reply->error.value_or(QStringLiteral("unknown")));
    });
    return future;
}

QFuture<std::optional<QString>> DaemonClient::readScreen(const QUuid& session) {
    auto [future, fulfil] = Platform::promised<std::optional<QString>>();
    // None stands for a timeout, a closed connection or a reply without text.
    request(wire::ReadScreen{{}, text(session)}, 5s, [fulfil = std::move(fulfil)](std::optional<WireEvent> reply) {
        fulfil(reply ? reply->text : std::nullopt);
    });
    return future;
}

// Events.

void DaemonClient::handleEvent(const WireEvent& event) {
    const auto session = uuid(event.session);
    const QString& type = event.type;
    // Reads the session without checking it, so branches call it after testing that the event has
    // one.
    const auto entry = [&]() -> Session* {
        const auto found = sessions_.find(*session);
        return found == sessions_.end() ? nullptr : &*found;
    };
    if (type == u"welcome") {
        // Replaces the whole set, so a welcome without features switches them off. No signal goes
        // with it.
        const QStringList words = event.features.value_or(QStringList());
        features_ = QSet<QString>(words.begin(), words.end());
    } else if (type == u"sessions") {
        handleSessions(event);
    } else if (type == u"created") {
        // A session already added by sendCreate keeps what it has learned; inserting again would
        // wipe its title and program.
        if (!session || sessions_.contains(*session)) return;
        sessions_.insert(*session, Session{*session, {}, {}, {}, {}, {}, uuid(event.project), {}});
        emit sessionsChanged();
    } else if (type == u"title") {
        if (!session) return;
        if (Session* known = entry()) known->title = event.title;
        emit sessionsChanged();
    } else if (type == u"driver") {
        if (!session) return;
        if (Session* known = entry()) known->driver = event.device;
        emit sessionsChanged();
    } else if (type == u"layout") {
        // Projects that cannot be converted are left out and the others kept. The signal is sent
        // only if the resulting list differs.
        std::vector<ProjectInfo> projects;
        for (const auto& layout : event.projects.value_or(std::vector<WireEvent::LayoutProject>()))
            if (auto project = WireConversions::projectInfo(layout)) projects.push_back(std::move(*project));
        if (projects != projects_) {
            projects_ = std::move(projects);
            emit projectsChanged();
        }
    } else if (type == u"foreground") {
        if (session) handleForeground(*session, event);
    } else if (type == u"directory") {
        if (!session || !event.path) return;
        if (Session* known = entry()) known->directory = event.path;
        emit sessionsChanged();
    } else if (type == u"exited") {
        if (!session) return;
        // Removed first, so receivers of this signal no longer find the session; its activity goes
        // right after, with a signal of its own.
        sessions_.remove(*session);
        emit sessionsChanged();
        sessionEndRule(*session);
    } else if (type == u"hook") {
        hookRule(event);
    } else if (type == u"signal") {
        if (session) signalRule(*session, event);
    } else if (type == u"agent_title") {
        if (session) agentTitleRule(*session, event);
    } else if (type == u"replayed") {
        // The order matters: the flag ends first, the sweep then drops activities the replay left
        // behind, and ready comes last, so its receivers see the swept table.
        replaying_ = false;
        replaySweep();
        if (!std::exchange(isReady_, true)) emit isReadyChanged();
    } else if (type == u"transcript") {
        handleTranscript(event);
    } else if (type == u"transcript_error") {
        if (!event.id) return;
        // Taken out before the call, so a failed transcript gets no further events and its handler
        // may open a new one.
        if (const TranscriptHandler handler = transcripts_.take(*event.id))
            handler(ChatTranscriptEvent::failed(event.error.value_or(QStringLiteral("unknown"))));
    } else if (type == u"addresses") {
        if (!event.addresses || !event.port) return;
        Reachable reachable{*event.addresses, *event.port};
        if (reachable_ != reachable) {
            reachable_ = std::move(reachable);
            emit reachableChanged();
        }
    } else if (type == u"devices_pending") {
        auto devices = event.devices.value_or(std::vector<PendingDevice>());
        if (devices != pendingDevices_) {
            pendingDevices_ = std::move(devices);
            emit pendingDevicesChanged();
        }
    } else if (type == u"project_icon") {
        if (event.hash) deliverIcon(*event.hash, base64(event.data));
    } else if (std::find(replyTypes.begin(), replyTypes.end(), type) != replyTypes.end()) {
        if (!event.id) return;
        // Busy is not an answer: the reply stays in the table with its timer running while the
        // queue asks again.
        if (event.error == u"busy") return queue_.askAgain(*event.id);
        if (const Reply waiting = takeReply(*event.id)) waiting(event);
    }
}

void DaemonClient::handleSessions(const WireEvent& event) {
    // A full list that replaces the table: sessions missing from it disappear, and an event
    // without a list empties it.
    auto sessions = WireConversions::clientSessions(event.sessions.value_or(std::vector<WireEvent::Entry>()));
    if (sessions != sessions_) {
        sessions_ = std::move(sessions);
        emit sessionsChanged();
    }
}

void DaemonClient::handleForeground(const QUuid& id, const WireEvent& event) {
    // A change in the foreground calls off the check scheduled after progress stopped, which
    // concerned the earlier state.
    interruptChecks_.cancel(id);
    auto known = sessions_.find(id);
    // The foreground may be told before the session itself; it is added here so the program is not
    // lost.
    if (known == sessions_.end()) known = sessions_.insert(id, Session{id, {}, {}, {}, {}, {}, {}, {}});
    known->foreground = event.pid;
    known->program = event.process ? std::optional(event.process->name) : std::nullopt;
    known->agent = event.process ? WireConversions::agent(*event.process) : std::nullopt;
    // Copied before the signal, as a receiver may change the table and leave the iterator invalid.
    const auto agent = known->agent;
    const auto program = known->program;
    emit sessionsChanged();
    foregroundRule(id, agent, program);
}

void DaemonClient::handleTranscript(const WireEvent& event) {
    if (!event.id) return;
    auto batch = WireConversions::transcriptBatch(event);
    if (!batch) return;
    const auto handler = transcripts_.constFind(*event.id);
    if (handler == transcripts_.cend()) return;
    // A copy: the handler may close its own subscription.
    const TranscriptHandler call = *handler;
    call(ChatTranscriptEvent::batch(std::move(*batch)));
}

// Agent activities.

void DaemonClient::storeActivity(const QUuid& session, std::optional<AgentActivity> activity) {
    if (activity)
        activities_.insert(session, std::move(*activity));
    else
        activities_.remove(session);
    emit activitiesChanged();
}

// Decodes the hook message, reduces it onto the session's current activity and stores the result
// if it differs. The session comes from the message itself, not from the event around it.
void DaemonClient::hookRule(const WireEvent& event) {
    const auto bytes = base64(event.data);
    if (!bytes) return;
    const auto message = AgentHookMessage::decode(*bytes);
    if (!message) return;
    const QUuid session = message->sessionID;
    interruptChecks_.cancel(session);
    const auto current = found(activities_, session);
    auto next = AgentActivity::reduce(current, message->event, replaying_);
    // The daemon's time is in milliseconds since 1970 and is capped so that the cast cannot turn
    // negative. Without one the present time is used, except during the replay, where old events
    // would look as if they had just happened.
    if (next && stampsActivity(message->event.kind)) {
        if (event.at)
            next->lastActivity = QDateTime::fromMSecsSinceEpoch(
                qint64(std::min<quint64>(*event.at, quint64(std::numeric_limits<qint64>::max()))), Qt::UTC);
        else if (!replaying_)
            next->lastActivity = QDateTime::currentDateTimeUtc();
    }
    if (next != current) storeActivity(session, std::move(next));
    // Looked up again, since receivers of the signal may have changed it. A title that came before
    // this hook named the conversation is applied now.
    const auto stored = found(activities_, session);
    if (!stored || !stored->title) applyAgentTitle(session);
}

void DaemonClient::signalRule(const QUuid& session, const WireEvent& event) {
    // Any word on progress, true or false, ends the running check; a false one on an active
    // activity starts the wait afresh. So false followed by true within the grace period settles
    // nothing.
    if (event.progress) interruptChecks_.cancel(session);
    const auto activity = found(activities_, session);
    if (event.progress == false && activity && activity->isActive())
        interruptChecks_.schedule(session, [client = std::weak_ptr(self_), session] {
            if (const auto self = client.lock()) (*self)->settleActivity(session);
        });
    // A copy is changed and compared, so a key that makes no difference sends no signal.
    if (event.key && activity) {
        AgentActivity changed = *activity;
        changed.handleSignal(*event.key);
        if (changed != *activity) storeActivity(session, std::move(changed));
    }
}

void DaemonClient::agentTitleRule(const QUuid& session, const WireEvent& event) {
    if (!event.conversation || !event.title) return;
    // Kept by conversation even if no activity has that conversation yet: the title may come
    // before the hook, and hookRule applies it later.
    titles_[session].insert(*event.conversation, *event.title);
    applyAgentTitle(session);
}

// Needs an activity that knows its conversation and a title stored for it. An equal title returns
// early and so sends no signal.
void DaemonClient::applyAgentTitle(const QUuid& session) {
    auto activity = found(activities_, session);
    if (!activity || !activity->conversationID) return;
    const auto conversations = titles_.constFind(session);
    if (conversations == titles_.cend()) return;
    const auto title = conversations->constFind(*activity->conversationID);
    if (title == conversations->cend() || activity->title == *title) return;
    activity->title = *title;
    storeActivity(session, std::move(activity));
}

// Runs when an interrupt check's grace period ends; the activity may have been removed since, so
// it is looked up anew.
void DaemonClient::settleActivity(const QUuid& session) {
    auto activity = found(activities_, session);
    if (!activity) return;
    activity->settle();
    storeActivity(session, std::move(activity));
}

void DaemonClient::foregroundRule(const QUuid& session, std::optional<AgentKind> agent,
                                  const std::optional<QString>& program) {
    const auto activity = found(activities_, session);
    // Another agent in front means the stored activity belongs to one that is gone. This holds
    // during the replay too.
    if (agent && activity && activity->agent != *agent) storeActivity(session, std::nullopt);
    // While replaying, a shell may be an old state that a later event replaces, so the decision
    // waits for replaySweep, which looks at the final program.
    if (replaying_) return;
    if (program && isShell(*program)) storeActivity(session, std::nullopt);
}

// Titles and checks go along with the activity; titles kept for ended sessions would otherwise
// pile up as long as the client lives.
void DaemonClient::sessionEndRule(const QUuid& session) {
    storeActivity(session, std::nullopt);
    titles_.remove(session);
    interruptChecks_.cancel(session);
}

void DaemonClient::replaySweep() {
    // A copy: the sweep changes activities only, but observers may change sessions.
    const auto sessions = sessions_;
    for (const Session& session : sessions)
        if (session.program && isShell(*session.program)) storeActivity(session.id, std::nullopt);
}
