/*
 * Turns what the daemon clients of the linked Macs report into sidebar sections, tabs and the
 * selected session's presentation. Daemon ids become row ids through rowID(machine, id); a row id
 * is resolved by computing the row ids of the known projects or sessions and comparing. Changes in
 * the Macs or their clients go out as sectionsChanged, and readers then ask again. The model
 * itself holds the selection, the chat rows, the last read sections, and the terminals and chats
 * made on demand, which prune() lets go once their sessions are gone.
 */
#include "Tolva/LinkedSessions.h"

#include "Platform/Async/FutureWatch.h"
#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/Surface/TerminalSession.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Agents/SessionTitle.h"

#include <QDateTime>

LinkedSessions::LinkedSessions(LinkedMacs& macs, std::optional<QString> tolvad, Platform::MainExecutor& executor,
                               QObject* parent)
    : WindowLinkedSessions(parent), macs_(macs), tolvad_(std::move(tolvad)), executor_(executor) {
    for (auto signal : {&LinkedMacs::macsChanged, &LinkedMacs::statesChanged, &LinkedMacs::clientsChanged}) {
        connect(&macs_, signal, this, &LinkedSessions::sectionsChanged);
    }
    connect(&macs_, &LinkedMacs::clientsChanged, this, &LinkedSessions::watchClients);
    // clientsChanged tells only of later changes, so the clients that already exist are hooked up
    // here.
    watchClients();
}

LinkedSessions::~LinkedSessions() {
    // The chats let go of their transcripts while the clients are still there.
    for (const Chat& chat : std::as_const(conversations_)) chat.conversation->stop();
}

QString LinkedSessions::placeholderName() { return tr("No Projects Yet"); }

QString LinkedSessions::notConnectedFailure() { return tr("That computer isn't connected right now."); }

QString LinkedSessions::tooOldFailure() {
    return tr("Tolva on that computer is too old to start sessions from here. Update it there.");
}

QString LinkedSessions::noAnswerFailure() {
    return tr("That computer didn't answer. Check that it's connected and try again.");
}

// Words are matched exactly, case included. Any other word, an empty one too, gets the general
// message at the end, so a word this side doesn't know still tells the user that the start failed.
QString LinkedSessions::startFailureMessage(const QString& word) {
    if (word == QLatin1String("unknown-project"))
        return tr("That project isn't open in Tolva on that computer anymore.");
    if (word == QLatin1String("unknown-agent"))
        return tr("Tolva on that computer doesn't know how to start this agent.");
    if (word == QLatin1String("bad-directory")) return tr("That folder isn't in a project of Tolva on that computer.");
    return tr("Couldn't start it on that computer.");
}

void LinkedSessions::watchClients() {
    for (const QUuid& id : macs_.clientIds()) {
        DaemonClient* client = macs_.client(id);
        for (auto signal : {&DaemonClient::sessionsChanged, &DaemonClient::projectsChanged,
                            &DaemonClient::activitiesChanged, &DaemonClient::isReadyChanged}) {
            // This runs again on every clientsChanged, over clients that were hooked up before.
            // Without the unique connection each run would add another one, and a single change in
            // a daemon would send sectionsChanged several times.
            connect(client, signal, this, &LinkedSessions::sectionsChanged, Qt::UniqueConnection);
        }
    }
}

// The id is made from the Mac and the daemon's project id, so code that has a Project must compare
// against rowID(machine, info.id), not info.id. The time is taken at the call, so two results for
// one project differ in it.
Project LinkedSessions::project(const DaemonClient::ProjectInfo& info, const QUuid& machine) {
    return Project{rowID(machine, info.id),         info.name,    info.path, Project::Kind::folder,
                   QDateTime::currentDateTimeUtc(), std::nullopt, machine,   std::nullopt};
}

// Finds the daemon's project behind a row by comparing row ids. There is no icon for a project
// without a machine, for a Mac without a client, or for a project whose daemon reports none.
std::optional<ProjectArtworks::LinkedIcon> LinkedSessions::linkedIcon(const Project& project) const {
    if (!project.machine) return std::nullopt;
    DaemonClient* client = macs_.client(*project.machine);
    if (!client) return std::nullopt;
    for (const DaemonClient::ProjectInfo& info : client->projects()) {
        if (rowID(*project.machine, info.id) != project.id) continue;
        if (!info.icon) return std::nullopt;
        // The fetch can be called long after this returns, so it holds the client weakly. Once the
        // client is gone it answers at once with an empty result.
        return ProjectArtworks::LinkedIcon{
            *info.icon, *info.iconFor(true), [client = QPointer(client)](const QString& hash) {
                return client ? client->projectIcon(hash) : Platform::finished(std::optional<QByteArray>());
            }};
    }
    return std::nullopt;
}

// The Mac's own id stands in the place of a project id. This row serves both the placeholder of a
// Mac with nothing to list and sessions that no daemon project holds, and selectItem() knows it by
// the same rowID(machine, machine).
Project LinkedSessions::ownProject(const QUuid& machine, QString name, QString path) {
    return Project{rowID(machine, machine),         std::move(name), std::move(path), Project::Kind::folder,
                   QDateTime::currentDateTimeUtc(), std::nullopt,    machine,         std::nullopt};
}

// The project's own order comes first, without ids the client has no session for; then come
// sessions that name this project but aren't in its list. With a list of 3, 1, 9 and live sessions
// 1, 2, 3 of this project, the result is 3, 1, 2.
std::vector<QUuid> LinkedSessions::sessionIDs(const DaemonClient::ProjectInfo& project, const DaemonClient& client) {
    std::vector<QUuid> listed;
    for (const QUuid& id : project.sessions) {
        if (client.sessions().contains(id)) listed.push_back(id);
    }
    std::vector<QUuid> others;
    for (auto it = client.sessions().cbegin(); it != client.sessions().cend(); ++it) {
        if (it->project == project.id && std::find(listed.begin(), listed.end(), it.key()) == listed.end())
            others.push_back(it.key());
    }
    // Sorting by the id's text keeps the unlisted sessions in the same order from read to read,
    // whatever order the container is walked in.
    std::sort(others.begin(), others.end(), [](const QUuid& a, const QUuid& b) {
        return a.toString(QUuid::WithoutBraces).toUpper() < b.toString(QUuid::WithoutBraces).toUpper();
    });
    listed.insert(listed.end(), others.begin(), others.end());
    return listed;
}

// The record is built with the daemon's session id, and the finished item then gets the row id in
// its place. A shell is not passed on as the program, and a missing name, title or activity is
// passed as none rather than as an empty value.
SidebarItem LinkedSessions::item(const QUuid& machine, const DaemonClient::Session& session, const Project& project,
                                 const DaemonClient::ProjectInfo& info, const DaemonClient& client) {
    const Session record{session.id,
                         project.id,
                         session.directory.value_or(info.path),
                         QDateTime::currentDateTimeUtc(),
                         info.names.contains(session.id) ? std::optional(info.names.value(session.id)) : std::nullopt,
                         std::nullopt,
                         std::nullopt};
    const std::optional<QString> title =
        session.title ? std::optional(SessionTitle::clean(*session.title)) : std::nullopt;
    const std::optional<QString> program =
        session.program && !DaemonClient::isShell(*session.program) ? session.program : std::nullopt;
    const auto activity = client.activities().constFind(session.id);
    SidebarItem shown =
        SidebarItem::terminal(record, project, title, program,
                              activity == client.activities().cend() ? std::nullopt : std::optional(*activity));
    shown.id = rowID(machine, session.id);
    // The daemon's word on the agent counts only when the item came out without one. It matters
    // beyond looks: sections() drops items that have no agent.
    if (!shown.agent) shown.agent = session.agent;
    return shown;
}

QList<SidebarSection> LinkedSessions::sections(const LinkedMac& mac, const DaemonClient& client) const {
    QList<SidebarSection> sections;
    for (const DaemonClient::ProjectInfo& info : client.projects()) {
        const Project shown = project(info, mac.id);
        const std::vector<QUuid> ids = sessionIDs(info, client);
        // A terminal project without sessions is left out, while a folder project stays as an
        // empty section. The test is on all sessions, before those without an agent are dropped,
        // so a terminal project that holds just plain shells still gets a section with no items.
        if (info.isTerminal() && ids.empty()) continue;
        QList<SidebarItem> items;
        for (const QUuid& id : ids) {
            const auto session = client.sessions().constFind(id);
            if (session == client.sessions().cend()) continue;
            SidebarItem entry = item(mac.id, *session, shown, info, client);
            if (entry.agent) items << std::move(entry);
        }
        SidebarSection section(shown, std::move(items));
        section.isGuest = true;
        sections << std::move(section);
    }
    return sections;
}

// Each Mac gives at least one section, in the order of macs(). A ready client is read afresh and
// its sections remembered; otherwise the remembered ones are shown, so the projects of a Mac that
// drops out stay in the sidebar.
QList<SidebarSection> LinkedSessions::sections() const {
    QList<SidebarSection> all;
    for (const LinkedMac& mac : macs_.macs()) {
        QList<SidebarSection> list;
        if (const DaemonClient* client = macs_.client(mac.id); client && client->isReady()) {
            list = sections(mac, *client);
            // Stored before the heading is set below, so the remembered copy never carries an old
            // connection state or Mac name.
            lastSections_.insert(mac.id, list);
        } else {
            list = lastSections_.value(mac.id);
        }
        // Also true for a ready Mac that lists nothing to show. The placeholder guarantees that
        // list.first() below has a section to put the heading on.
        if (list.isEmpty()) {
            SidebarSection placeholder(ownProject(mac.id, placeholderName(), QString()), {});
            placeholder.isGuest = true;
            list << std::move(placeholder);
        }
        list.first().heading = MachineHeading{mac.id, mac.name, LinkedMacs::connectionState(macs_.state(mac.id)), true};
        all += list;
    }
    return all;
}

QSet<QUuid> LinkedSessions::sectionIDs() const {
    QSet<QUuid> ids;
    for (const SidebarSection& section : sections()) ids.insert(section.project.id);
    // The Mac's own row is added even when no placeholder shows, because a session outside every
    // daemon project is presented under that id without having a section.
    for (const LinkedMac& mac : macs_.macs()) ids.insert(rowID(mac.id, mac.id));
    return ids;
}

// Needs the Mac to be linked, to have a client, and that client to list the session; otherwise
// there is no result. The result holds plain pointers, so callers read what they need right away
// and don't keep it across a change in the Macs or clients.
std::optional<LinkedSessions::Located> LinkedSessions::locate(const Target& target) const {
    const auto& macs = macs_.macs();
    const auto mac = std::find_if(macs.begin(), macs.end(), [&](const LinkedMac& m) { return m.id == target.machine; });
    DaemonClient* client = macs_.client(target.machine);
    if (mac == macs.end() || !client) return std::nullopt;
    const auto session = client->sessions().constFind(target.session);
    if (session == client->sessions().cend()) return std::nullopt;
    const auto& projects = client->projects();
    auto info = std::find_if(projects.begin(), projects.end(), [&](const DaemonClient::ProjectInfo& p) {
        return std::find(p.sessions.begin(), p.sessions.end(), session->id) != p.sessions.end();
    });
    // A project that lists the session wins over the one the session names. The named one is tried
    // second, since a session may not have reached the project's list; sessionIDs() accepts both
    // kinds as well.
    if (info == projects.end() && session->project) {
        info = std::find_if(projects.begin(), projects.end(),
                            [&](const DaemonClient::ProjectInfo& p) { return p.id == *session->project; });
    }
    return Located{&*mac, client, &*session, info == projects.end() ? nullptr : &*info};
}

std::optional<WindowLinkedSessions::Presentation> LinkedSessions::presentation(const Target& target) const {
    const auto found = locate(target);
    if (!found) return std::nullopt;
    const DaemonClient::Session& session = *found->session;
    const LinkedMac& mac = *found->mac;
    const Project shown = found->info ? project(*found->info, mac.id)
                                      : ownProject(mac.id, mac.name, session.directory.value_or(QString()));
    // A session of no daemon project has no stored name, and its folder falls back to the Mac's own project's.
    DaemonClient::ProjectInfo standIn;
    standIn.id = shown.id;
    standIn.name = shown.name;
    standIn.path = shown.path;
    const auto activity = found->client->activities().constFind(target.session);
    // A session without a daemon project is shown under the Mac's name and counts as a terminal
    // one.
    return Presentation{shown,
                        item(mac.id, session, shown, found->info ? *found->info : standIn, *found->client),
                        mac.name,
                        found->client,
                        session,
                        activity == found->client->activities().cend() ? std::nullopt : std::optional(*activity),
                        found->info ? found->info->isTerminal() : true};
}

// Unlike the sidebar sections, the tabs keep sessions without an agent, so a plain shell in the
// project has a tab too. A session outside every project is its own single tab, and a session that
// can't be found gives no tabs.
QList<SidebarItem> LinkedSessions::tabItems(const Target& target) const {
    const auto found = locate(target);
    if (found && found->info) {
        const Project shown = project(*found->info, found->mac->id);
        QList<SidebarItem> items;
        for (const QUuid& id : sessionIDs(*found->info, *found->client)) {
            const auto session = found->client->sessions().constFind(id);
            if (session != found->client->sessions().cend())
                items << item(found->mac->id, *session, shown, *found->info, *found->client);
        }
        return items;
    }
    const auto shown = presentation(target);
    return shown ? QList<SidebarItem>{shown->item} : QList<SidebarItem>{};
}

// Searches just the Macs that have a client, so a row of a Mac that is away gives none even while
// its remembered section still shows it.
std::optional<WindowLinkedSessions::Target> LinkedSessions::target(const QUuid& row) const {
    for (const QUuid& machine : macs_.clientIds()) {
        const DaemonClient* client = macs_.client(machine);
        for (auto it = client->sessions().cbegin(); it != client->sessions().cend(); ++it) {
            if (rowID(machine, it.key()) == row) return Target{machine, it.key()};
        }
    }
    return std::nullopt;
}

// The outer optional tells whether the row is a linked Mac's project at all, the inner one whether
// it has a session to show. No answer means the row belongs to someone else; an answer holding
// nothing means the row is ours but has no session to open.
std::optional<std::optional<WindowLinkedSessions::Target>> LinkedSessions::selectItem(const QUuid& row) const {
    using Answer = std::optional<std::optional<Target>>;
    const Answer nothingShown(std::in_place, std::nullopt);
    for (const LinkedMac& mac : macs_.macs()) {
        if (row == rowID(mac.id, mac.id)) return nothingShown;
        if (const DaemonClient* client = macs_.client(mac.id)) {
            const auto& projects = client->projects();
            const auto info = std::find_if(projects.begin(), projects.end(), [&](const DaemonClient::ProjectInfo& p) {
                return rowID(mac.id, p.id) == row;
            });
            if (info == projects.end()) continue;
            // The session last viewed there while it lasts, else the project's first.
            const auto viewed = lastViewed_.constFind(row);
            if (viewed != lastViewed_.cend() && viewed->machine == mac.id &&
                client->sessions().contains(viewed->session))
                return Answer(std::in_place, *viewed);
            const std::vector<QUuid> ids = sessionIDs(*info, *client);
            if (ids.empty()) return nothingShown;
            return Answer(std::in_place, Target{mac.id, ids.front()});
        }
        // Reached for a Mac without a client: its remembered projects are still in the sidebar, so
        // their rows must count as linked ones, though no session can be opened there.
        const QList<SidebarSection> last = lastSections_.value(mac.id);
        if (std::any_of(last.begin(), last.end(), [&](const SidebarSection& s) { return s.project.id == row; }))
            return nothingShown;
    }
    return std::nullopt;
}

void LinkedSessions::setSelection(std::optional<Target> target) {
    const bool changed = target != selection_;
    selection_ = std::move(target);
    if (changed) {
        // The picked document belongs to the session shown before. It is cleared before
        // selectionChanged goes out, so listeners never see the new session together with the old
        // document.
        setDocument(std::nullopt);
        emit selectionChanged();
    }
    if (selection_) {
        // Kept under the project's row id, which is what selectItem() looks up. It is noted even
        // when the selection stays the same, and skipped while the Mac doesn't list the session.
        if (const auto shown = presentation(*selection_)) lastViewed_.insert(shown->project.id, *selection_);
    }
}

void LinkedSessions::setDocument(std::optional<QUuid> document) {
    if (document == document_) return;
    document_ = std::move(document);
    emit documentChanged();
}

void LinkedSessions::setShowsChat(bool on, const Target& target) {
    const QUuid row = target.rowID();
    if (on) {
        if (!chatRows_.contains(row)) {
            chatRows_.insert(row);
            emit chatRowsChanged();
        }
        // Counts up on each request, also when the chat is already on, so asking again moves the
        // focus again. Two calls with true from a fresh start send chatRowsChanged once and leave
        // the count at 2; turning the chat off doesn't touch it.
        ++focusRequest_;
        emit focusRequestChanged();
    } else if (chatRows_.remove(row)) {
        emit chatRowsChanged();
    }
}

void LinkedSessions::setFailure(std::optional<QString> failure) {
    // The same message set twice is announced once. clearFailure() has to come between for a
    // repeated failure to be announced again.
    if (failure == failure_) return;
    failure_ = std::move(failure);
    emit failureChanged();
}

// One terminal per row, made at first use and reused until prune() drops it. Null when there is no
// tolvad to run, so callers must check.
TerminalSession* LinkedSessions::terminal(const Target& target) {
    const QUuid key = target.rowID();
    if (TerminalSession* made = terminals_.value(key)) return made;
    if (!tolvad_) return nullptr;
    auto* made = new TerminalSession(
        key, TerminalDaemon::guestAttachCommand(*tolvad_, macs_.bridgeDirectory(target.machine), target.session),
        executor_);
    made->setParent(this);
    terminals_.insert(key, made);
    // prune() has just the row id as key and needs the Mac behind it, so this entry is added and
    // removed together with the terminal.
    targets_.insert(key, target);
    return made;
}

// A chat is reused only with the very client it was made for. While that client stays, a later
// call with another agent or path still returns the first chat.
ChatConversation& LinkedSessions::conversation(const Target& target, AgentKind agent, const QString& path,
                                               DaemonClient& client) {
    const QUuid key = target.rowID();
    if (const auto made = conversations_.constFind(key); made != conversations_.cend()) {
        if (made->client.get() == &client) return *made->conversation;
        // The Mac reconnected: a new client object, and a new chat over it.
        made->conversation->stop();
        made->conversation->deleteLater();
    }
    auto* made = new ChatConversation(target.session, agent, path, &client, executor_, this);
    conversations_.insert(key, Chat{client.weak(), made});
    return *made;
}

// A Mac with a client but no sessions has an empty set, while a Mac without a client has no entry.
// Losing a client therefore changes the result even when no session had been listed.
QHash<QUuid, QSet<QUuid>> LinkedSessions::sessionIDsByMac() const {
    QHash<QUuid, QSet<QUuid>> ids;
    for (const QUuid& machine : macs_.clientIds()) {
        const auto& sessions = macs_.client(machine)->sessions();
        ids.insert(machine, QSet<QUuid>(sessions.keyBegin(), sessions.keyEnd()));
    }
    return ids;
}

QList<QUuid> LinkedSessions::macIDs() const {
    QList<QUuid> ids;
    for (const LinkedMac& mac : macs_.macs()) ids << mac.id;
    return ids;
}

// Alive are the sessions that present clients list, so a Mac without a client adds none. Its
// terminals are spared below, but its chats and chat rows go, since a chat is bound to its client.
void LinkedSessions::prune() {
    QSet<QUuid> alive;
    for (const QUuid& machine : macs_.clientIds()) {
        for (const QUuid& session : macs_.client(machine)->sessions().keys()) alive.insert(rowID(machine, session));
    }
    const QList<QUuid> ids = macIDs();
    const QSet<QUuid> linked(ids.begin(), ids.end());

    for (auto entry = terminals_.begin(); entry != terminals_.end();) {
        const auto target = targets_.constFind(entry.key());
        // A linked Mac without a client keeps its terminals until it is back.
        const bool waits =
            target != targets_.cend() && linked.contains(target->machine) && !macs_.client(target->machine);
        if (alive.contains(entry.key()) || waits) {
            ++entry;
            continue;
        }
        // Copied before the erase, which ends the entry. The model has already let go of the
        // terminal when releasing is sent, and the terminal itself still exists while listeners
        // detach from it.
        const QUuid key = entry.key();
        TerminalSession* gone = entry.value();
        entry = terminals_.erase(entry);
        targets_.remove(key);
        emit releasing(key);
        gone->releaseSurface();
        // A view showing it may still be on the stack of this update.
        gone->deleteLater();
    }
    for (auto entry = conversations_.begin(); entry != conversations_.end();) {
        if (alive.contains(entry.key())) {
            ++entry;
            continue;
        }
        const QUuid key = entry.key();
        ChatConversation* gone = entry->conversation;
        entry = conversations_.erase(entry);
        emit releasing(key);
        gone->stop();
        gone->deleteLater();
    }
    if (!alive.contains(chatRows_)) {
        chatRows_.intersect(alive);
        emit chatRowsChanged();
    }
    // The selection falls only with its Mac. A selected session that ended, or whose Mac is away,
    // stays selected, and presentation() gives none for it meanwhile.
    if (selection_ && !linked.contains(selection_->machine)) setSelection(std::nullopt);
    lastSections_.removeIf([&](const auto& entry) { return !linked.contains(entry.key()); });
    lastViewed_.removeIf([&](const auto& entry) { return !linked.contains(entry.value().machine); });
}

bool LinkedSessions::canCreateDirectories(const QUuid& machine) const {
    const DaemonClient* client = macs_.client(machine);
    return client && client->canCreateDirectories();
}

// A client can exist before it is ready, so having one isn't enough here.
bool LinkedSessions::isConnected(const QUuid& machine) const {
    const DaemonClient* client = macs_.client(machine);
    return client && client->isReady();
}

// The row id is turned back into the Mac and the daemon's own project id, which is the one the
// daemon is asked with. No agent means a shell. A row that no present client has a project for,
// such as a placeholder's, ends in the not-connected failure.
void LinkedSessions::start(const QUuid& project, std::optional<AgentKind> agent, std::optional<QString> directory) {
    for (const LinkedMac& mac : macs_.macs()) {
        DaemonClient* client = macs_.client(mac.id);
        if (!client) continue;
        const auto& projects = client->projects();
        const auto info = std::find_if(projects.begin(), projects.end(), [&](const DaemonClient::ProjectInfo& p) {
            return rowID(mac.id, p.id) == project;
        });
        if (info == projects.end()) continue;
        const DaemonClient::NewSession what =
            agent ? DaemonClient::NewSession::agentWith(*agent) : DaemonClient::NewSession::shell();
        Platform::launch(this, created(client, mac.id, client->create(what, info->id, directory)));
        return;
    }
    setFailure(notConnectedFailure());
}

// The parameters are taken by value because the coroutine outlives the call that started it. The
// client is held weakly, as it can go away during the waits.
Platform::Task<> LinkedSessions::created(QPointer<DaemonClient> client, QUuid machine,
                                         QFuture<DaemonClient::CreateResult> creating) {
    // g++ 12 destroys temporaries of a co_await operand twice: the fallback is named.
    DaemonClient::CreateResult gone =
        std::unexpected(DaemonClient::CreateError{DaemonClient::CreateError::Kind::unreachable, {}});
    const DaemonClient::CreateResult result =
        co_await Platform::awaited(executor_, std::move(creating), std::move(gone));
    if (!result) {
        switch (result.error().kind) {
        case DaemonClient::CreateError::Kind::unsupported: setFailure(tooOldFailure()); break;
        case DaemonClient::CreateError::Kind::unreachable: setFailure(noAnswerFailure()); break;
        case DaemonClient::CreateError::Kind::failed: setFailure(startFailureMessage(result.error().word)); break;
        }
        co_return;
    }
    // Selected once its Mac lists it, or after the last check all the same.
    for (int check = 0; check < startChecks; ++check) {
        if (client && client->sessions().contains(*result)) continue;
        co_await Platform::pause(executor_, startCheckInterval);
    }
    setSelection(Target{machine, *result});
}
