/*
 * Builds the sidebar's context menus as plain values: each menu function reads the model or a
 * row's state and returns entries whose commands describe an action without carrying it out.
 * Helpers in the unnamed namespace fill in the fields that a kind of command needs and leave the
 * others empty. The session row's menu ends with the terminal menu, which in turn holds the move
 * menu as a submenu. No state is kept between calls, so a menu reflects the moment it was built
 * and has to be built again after a change.
 */
#include "Projects/Sidebar/SidebarMenus.h"

#include "Projects/ProjectsModel.h"
#include "TolvaUI/DesktopWords.h"

namespace {

using Kind = SidebarCommand::Kind;

SidebarMenuEntry item(const QString& title, SidebarCommand command) { return {title, std::move(command), {}}; }

SidebarCommand command(Kind kind, const QUuid& id = {}) {
    // The values follow the field order of SidebarCommand: kind, id, target, path, text, sessions,
    // agent, sheet. A field added in the middle of the struct has to be added here at the same
    // place.
    return {kind, id, {}, {}, {}, {}, std::nullopt, std::nullopt};
}

SidebarCommand withPath(Kind kind, const QUuid& id, const QString& path) {
    SidebarCommand result = command(kind, id);
    result.path = path;
    return result;
}

SidebarCommand presenting(ProjectsSheet sheet) {
    SidebarCommand result = command(Kind::presentSheet);
    result.sheet = std::move(sheet);
    return result;
}

SidebarCommand closing(QSet<QUuid> sessions) {
    SidebarCommand result = command(Kind::closeSessions);
    result.sessions = std::move(sessions);
    return result;
}

SidebarMenuEntry machineSettings() {
    return item(QStringLiteral("Remote Machine Settings…"), command(Kind::machineSettings));
}

}  // namespace

SidebarMenu projectMenu(const ProjectsModel& model, const Project& project) {
    SidebarMenu menu{item(QStringLiteral("New Terminal"), command(Kind::newTerminal, project.id))};
    if (model.canCreateTask(project.id))
        menu << item(QStringLiteral("New Task…"), presenting(ProjectsSheet::newTask(project.id)));
    if (!project.isTerminal()) {
        // A reveal command carries a path but no machine, so it is offered only for a project that
        // is not remote.
        if (!project.isRemote()) menu << item(DesktopWords::showInFiles(), withPath(Kind::reveal, {}, project.path));
        SidebarCommand rename = command(Kind::renameProject, project.id);
        rename.text = project.name;
        menu << SidebarMenuEntry::divider() << item(QStringLiteral("Rename Project…"), rename)
             << item(QStringLiteral("Change Icon…"), command(Kind::changeIcon, project.id));
    }
    menu << SidebarMenuEntry::divider();
    if (project.isTerminal()) {
        QSet<QUuid> sessions;
        // The ids are gathered while the menu is built, so a terminal opened while the menu is
        // showing is not among those closed.
        for (const Session& session : model.sessionsInProject(project.id)) sessions.insert(session.id);
        menu << item(QStringLiteral("Close All Terminals"), closing(std::move(sessions)));
    } else {
        menu << item(QStringLiteral("Close Project…"), command(Kind::closeProject, project.id))
             << item(QStringLiteral("Remove Project…"), command(Kind::removeProject, project.id));
    }
    return menu;
}

SidebarMenu terminalMenu(const ProjectsModel& model, const Session& session) {
    // The new terminal is filed under the session's parent, not its project id, and starts in the
    // session's own directory.
    SidebarMenu menu{
        item(QStringLiteral("Rename Terminal…"), command(Kind::renameSession, session.id)), SidebarMenuEntry::divider(),
        item(QStringLiteral("New Terminal Here"), withPath(Kind::addSession, session.parentID(), session.directory))};
    // A project the model can't find counts as local, so the session's directory can still be
    // revealed.
    const std::optional<Project> project = model.project(session.projectID);
    if (!project || !project->isRemote())
        menu << item(DesktopWords::showInFiles(), withPath(Kind::reveal, {}, session.directory));
    menu << SidebarMenuEntry{QStringLiteral("Move to Project"), std::nullopt, moveToProjectMenu(model, session)}
         << SidebarMenuEntry::divider() << item(QStringLiteral("Close Terminal"), closing({session.id}));
    return menu;
}

// The result is never empty, because "New Project…" is added in every case. The "Move to Project"
// entry has no command of its own and relies on this to be enabled.
SidebarMenu moveToProjectMenu(const ProjectsModel& model, const Session& session) {
    const auto moving = [&session](const QUuid& project) {
        SidebarCommand move = command(Kind::moveSession, session.id);
        move.target = project;
        return move;
    };
    SidebarMenu menu;
    for (const Project& project : model.projects())
        if (project.id != session.projectID) menu << item(project.name, moving(project.id));
    // The terminal project is offered only to a session that is not already in it.
    if (session.projectID != Project::terminalID())
        menu << SidebarMenuEntry::divider() << item(model.terminalProject().name, moving(Project::terminalID()));
    // The sheet starts from the session's directory and its project's machine, or no machine if
    // the project is unknown. The session's id goes along with them.
    const std::optional<Project> current = model.project(session.projectID);
    menu << SidebarMenuEntry::divider()
         << item(QStringLiteral("New Project…"),
                 presenting(ProjectsSheet::addProject(session.directory, current ? current->machine : std::nullopt,
                                                      session.id)));
    return menu;
}

SidebarMenu sessionRowMenu(const ProjectsModel& model, const QUuid& item, bool opensToTheSide) {
    const std::optional<Session> session = model.session(item);
    if (!session) return {};
    SidebarMenu menu;
    // The parameter `item` hides the helper of the same name, hence the `::`.
    if (opensToTheSide)
        menu << ::item(QStringLiteral("Open to the Side"), command(Kind::openToTheSide, session->id))
             << SidebarMenuEntry::divider();
    return menu << terminalMenu(model, *session);
}

SidebarMenu taskMenu(const std::optional<SidebarTask>& task) {
    if (!task) return {};
    const QUuid id = task->task.id;
    const SidebarMenuEntry remove = item(QStringLiteral("Delete Task…"), command(Kind::deleteTask, id));
    // A task without a state gets the full menu. Otherwise the state decides: preparing gives one
    // disabled text with nothing to choose, and any other kind offers a retry or deletion.
    if (!task->state)
        return {item(QStringLiteral("New Terminal"), command(Kind::newTerminal, id)),
                item(DesktopWords::showInFiles(), withPath(Kind::reveal, {}, task->task.path)),
                SidebarMenuEntry::divider(), remove};
    if (task->state->kind == TaskState::Kind::preparing) return {{QStringLiteral("Preparing…"), std::nullopt, {}}};
    return {item(QStringLiteral("Try Again"), command(Kind::retryTask, id)), SidebarMenuEntry::divider(), remove};
}

SidebarMenu machineHeadingMenu(const MachineHeading& heading, bool hasRemoteAccess) {
    if (!heading.machine) return {};
    const QUuid machine = *heading.machine;
    using State = RemoteConnectionState::Case;
    // A heading without a state is treated as disconnected, so an unlinked machine gets "Connect".
    const State state = heading.state ? heading.state->state : State::disconnected;
    // Linked computers are handled before the remote access check, so they have a menu without
    // that access too. Their retry sends reconnectGuest, where other machines send connect.
    if (heading.isLinked) {
        if (heading.state && state == State::connected) return {machineSettings()};
        return {item(QStringLiteral("Try Again"), command(Kind::reconnectGuest, machine)), SidebarMenuEntry::divider(),
                machineSettings()};
    }
    if (!hasRemoteAccess) return {};
    SidebarMenuEntry connection;
    switch (state) {
    case State::disconnected: connection = item(QStringLiteral("Connect"), command(Kind::connect, machine)); break;
    case State::failed: connection = item(QStringLiteral("Try Again"), command(Kind::connect, machine)); break;
    // An attempt still under way gets the same "Disconnect" as an established connection, so it
    // can be ended from here.
    case State::connecting:
    case State::installing:
    case State::connected:
    case State::reconnecting:
        connection = item(QStringLiteral("Disconnect"), command(Kind::disconnect, machine));
        break;
    }
    return {connection, SidebarMenuEntry::divider(), machineSettings()};
}

SidebarMenu guestProjectMenu(const QUuid& project) {
    SidebarMenu menu{item(QStringLiteral("New Terminal"), command(Kind::newGuestSession, project)),
                     SidebarMenuEntry::divider()};
    // These commands differ from the plain terminal above only in having an agent set.
    for (const AgentKind agent : {AgentKind::claude, AgentKind::codex}) {
        SidebarCommand start = command(Kind::newGuestSession, project);
        start.agent = agent;
        menu << item(QStringLiteral("New %1 Session").arg(displayName(agent)), start);
    }
    return menu;
}
