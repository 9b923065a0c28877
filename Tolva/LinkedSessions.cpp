#include "Tolva/LinkedSessions.h"

#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/SessionTitle.h"

#include <QDateTime>

LinkedSessions::LinkedSessions(LinkedMacs& macs, QObject* parent) : WindowLinkedSessions(parent), macs_(macs) {
    for (auto signal : {&LinkedMacs::macsChanged, &LinkedMacs::statesChanged, &LinkedMacs::clientsChanged}) {
        connect(&macs_, signal, this, &LinkedSessions::sectionsChanged);
    }
    connect(&macs_, &LinkedMacs::clientsChanged, this, &LinkedSessions::watchClients);
    watchClients();
}

QString LinkedSessions::placeholderName() { return tr("No Projects Yet"); }

void LinkedSessions::watchClients() {
    watched_.clear();
    for (const QUuid& id : macs_.clientIds()) {
        DaemonClient* client = macs_.client(id);
        watched_.insert(client);
        for (auto signal : {&DaemonClient::sessionsChanged, &DaemonClient::projectsChanged,
                            &DaemonClient::activitiesChanged, &DaemonClient::isReadyChanged}) {
            connect(client, signal, this, &LinkedSessions::sectionsChanged, Qt::UniqueConnection);
        }
    }
}

Project LinkedSessions::project(const DaemonClient::ProjectInfo& info, const QUuid& machine) {
    return Project{rowID(machine, info.id), info.name, info.path, Project::Kind::folder,
                   QDateTime::currentDateTimeUtc(), std::nullopt, machine, std::nullopt};
}

Project LinkedSessions::ownProject(const QUuid& machine, QString name, QString path) {
    return Project{rowID(machine, machine), std::move(name), std::move(path), Project::Kind::folder,
                   QDateTime::currentDateTimeUtc(), std::nullopt, machine, std::nullopt};
}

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
    std::sort(others.begin(), others.end(), [](const QUuid& a, const QUuid& b) {
        return a.toString(QUuid::WithoutBraces).toUpper() < b.toString(QUuid::WithoutBraces).toUpper();
    });
    listed.insert(listed.end(), others.begin(), others.end());
    return listed;
}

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
    SidebarItem shown = SidebarItem::terminal(
        record, project, title, program,
        activity == client.activities().cend() ? std::nullopt : std::optional(*activity));
    shown.id = rowID(machine, session.id);
    if (!shown.agent) shown.agent = session.agent;
    return shown;
}

QList<SidebarSection> LinkedSessions::sections(const LinkedMac& mac, const DaemonClient& client) const {
    QList<SidebarSection> sections;
    for (const DaemonClient::ProjectInfo& info : client.projects()) {
        const Project shown = project(info, mac.id);
        const std::vector<QUuid> ids = sessionIDs(info, client);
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

QList<SidebarSection> LinkedSessions::sections() const {
    QList<SidebarSection> all;
    for (const LinkedMac& mac : macs_.macs()) {
        QList<SidebarSection> list;
        if (const DaemonClient* client = macs_.client(mac.id); client && client->isReady()) {
            list = sections(mac, *client);
            lastSections_.insert(mac.id, list);
        } else {
            list = lastSections_.value(mac.id);
        }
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
    return ids;
}

std::optional<WindowLinkedSessions::Presentation> LinkedSessions::presentation(const Target& target) const {
    const auto macs = macs_.macs();
    const auto mac = std::find_if(macs.begin(), macs.end(), [&](const LinkedMac& m) { return m.id == target.machine; });
    const DaemonClient* client = macs_.client(target.machine);
    if (mac == macs.end() || !client) return std::nullopt;
    const auto found = client->sessions().constFind(target.session);
    if (found == client->sessions().cend()) return std::nullopt;
    const DaemonClient::Session& session = *found;

    const auto& projects = client->projects();
    auto info = std::find_if(projects.begin(), projects.end(), [&](const DaemonClient::ProjectInfo& p) {
        return std::find(p.sessions.begin(), p.sessions.end(), session.id) != p.sessions.end();
    });
    if (info == projects.end() && session.project) {
        info = std::find_if(projects.begin(), projects.end(),
                            [&](const DaemonClient::ProjectInfo& p) { return p.id == *session.project; });
    }
    const bool hasInfo = info != projects.end();
    const Project shown =
        hasInfo ? project(*info, mac->id) : ownProject(mac->id, mac->name, session.directory.value_or(QString()));
    DaemonClient::ProjectInfo standIn;
    if (!hasInfo) {
        standIn.id = shown.id;
        standIn.name = shown.name;
        standIn.path = shown.path;
    }
    const auto activity = client->activities().constFind(target.session);
    return Presentation{shown,
                        item(mac->id, session, shown, hasInfo ? *info : standIn, *client),
                        session.directory,
                        activity == client->activities().cend() ? std::nullopt : std::optional(*activity),
                        hasInfo ? info->isTerminal() : true,
                        mac->name};
}

std::optional<WindowLinkedSessions::Target> LinkedSessions::target(const QUuid& row) const {
    for (const QUuid& machine : macs_.clientIds()) {
        const DaemonClient* client = macs_.client(machine);
        for (auto it = client->sessions().cbegin(); it != client->sessions().cend(); ++it) {
            if (rowID(machine, it.key()) == row) return Target{machine, it.key()};
        }
    }
    return std::nullopt;
}

std::optional<std::optional<WindowLinkedSessions::Target>> LinkedSessions::selectItem(const QUuid& row) const {
    using Answer = std::optional<std::optional<Target>>;
    if (const auto session = target(row)) return Answer(std::in_place, session);
    // A linked project's row, or a Mac's own: the session last viewed there, if any.
    if (!sectionIDs().contains(row)) return std::nullopt;
    const auto viewed = lastViewed_.constFind(row);
    return Answer(std::in_place, viewed == lastViewed_.cend() ? std::nullopt : std::optional(*viewed));
}

void LinkedSessions::setSelection(std::optional<Target> target) {
    const bool changed = target != selection_;
    selection_ = std::move(target);
    if (changed) {
        setDocument(std::nullopt);
        emit selectionChanged();
    }
    if (selection_) {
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
    if (on == chatRows_.contains(row)) return;
    if (on) {
        chatRows_.insert(row);
    } else {
        chatRows_.remove(row);
    }
    emit sectionsChanged();
}
