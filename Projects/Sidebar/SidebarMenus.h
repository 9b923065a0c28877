#pragma once

#include "Projects/ProjectsRequests.h"
#include "Projects/Sidebar/SidebarSection.h"
#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/ProjectLibrary.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class ProjectsModel;

// What choosing a sidebar menu item does, as a value the sidebar carries out.
struct SidebarCommand {
    enum class Kind {
        newTerminal,      // id: a project or task
        addSession,       // a fresh terminal in `path`, filed under the project or task `id`
        presentSheet,     // sheet
        reveal,           // path, in the file manager
        renameProject,    // id, starting from `text`
        changeIcon,       // id: the project
        closeProject,     // id: the project, after its confirmation
        removeProject,    // id: the project, after its confirmation
        closeSessions,    // sessions, asking first while a program runs in one
        renameSession,    // id
        moveSession,      // id: the session; target: the project
        openToTheSide,    // id: the session
        retryTask,        // id
        deleteTask,       // id: the task, after its confirmation
        connect,          // id: the machine
        disconnect,       // id: the machine
        machineSettings,  // the settings window on its machines pane
        reconnectGuest,   // id: the linked machine
        newGuestSession,  // id: the linked machine's project; agent, none for a terminal
    };
    Kind kind;
    QUuid id;
    QUuid target;
    QString path;
    QString text;
    QSet<QUuid> sessions;
    std::optional<AgentKind> agent;
    std::optional<ProjectsSheet> sheet;

    bool operator==(const SidebarCommand&) const = default;
};

// One item of a context menu: a divider, a command, a disabled text or a submenu.
struct SidebarMenuEntry {
    QString title;  // empty for a divider
    std::optional<SidebarCommand> command;
    QList<SidebarMenuEntry> submenu;

    bool operator==(const SidebarMenuEntry&) const = default;
    bool isDivider() const { return title.isEmpty(); }
    // A titled entry without command or submenu shows disabled.
    bool isEnabled() const { return command || !submenu.isEmpty(); }

    static SidebarMenuEntry divider() { return {}; }
};
using SidebarMenu = QList<SidebarMenuEntry>;

// The menu of a project row that is not a linked computer's.
SidebarMenu projectMenu(const ProjectsModel& model, const Project& project);
// The menu of a terminal, ending a session row's menu.
SidebarMenu terminalMenu(const ProjectsModel& model, const Session& session);
SidebarMenu moveToProjectMenu(const ProjectsModel& model, const Session& session);
// A session row's menu: empty for a row that is no session; "Open to the Side" when it can.
SidebarMenu sessionRowMenu(const ProjectsModel& model, const QUuid& item, bool opensToTheSide);
// The menu of a worktree group's row; empty for a group without a task.
SidebarMenu taskMenu(const std::optional<SidebarTask>& task);
SidebarMenu machineHeadingMenu(const MachineHeading& heading, bool hasRemoteAccess);
// The menu of a linked computer's project.
SidebarMenu guestProjectMenu(const QUuid& project);
