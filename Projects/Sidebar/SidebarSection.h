#pragma once

#include "Projects/ProjectsRequests.h"
#include "Projects/Sidebar/SidebarItem.h"
#include "TolvaCore/Project.h"
#include "TolvaCore/ProjectLibrary.h"
#include "TolvaCore/RemoteMachine.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// One worktree task's row: its record, whether it is still preparing or failed, its changed lines.
struct SidebarTask {
    ProjectTask task;
    std::optional<TaskState> state;  // none: ready
    std::optional<DiffStat> lines;   // none when nothing changed

    SidebarTask(ProjectTask task, std::optional<TaskState> state, std::optional<DiffStat> lines);
    bool operator==(const SidebarTask&) const = default;
};

// The heading that starts one machine's run of sections.
struct MachineHeading {
    std::optional<QUuid> machine;  // none for this computer
    QString name;
    std::optional<RemoteConnectionState> state;
    bool isLinked = false;  // reached through a linked computer's daemon, not ssh

    bool operator==(const MachineHeading&) const = default;
};

// Commits to push and to pull.
struct SidebarGitStatus {
    qint64 ahead = 0;
    qint64 behind = 0;
    bool operator==(const SidebarGitStatus&) const = default;
};

// The rows under one task or git worktree of a section, or under its main checkout.
struct SidebarWorktreeGroup {
    QUuid project;
    std::optional<GitWorktree> worktree;  // none for the main checkout
    QList<SidebarItem> items;
    std::optional<SidebarTask> task;

    QString id() const;
    // What selecting the group's row selects: the task, else the worktree's project.
    QUuid workspaceID() const;
};

// One project's part of the sidebar.
struct SidebarSection {
    Project project;
    QList<SidebarItem> items;  // only entries with an agent, live or resumable
    QList<SidebarTask> tasks;
    std::optional<MachineHeading> heading;  // only on the first section of a machine's run
    std::optional<SidebarGitStatus> git;
    bool isGuest = false;  // a linked computer's project

    SidebarSection(Project project, QList<SidebarItem> items, std::optional<MachineHeading> heading = std::nullopt);
    bool operator==(const SidebarSection&) const = default;

    // "project-" and the project's id: the same whatever the content.
    QString id() const;
    // Task groups first in task order, then one group per other worktree; the main checkout leads.
    QList<SidebarWorktreeGroup> worktreeGroups() const;
    // The entries with an agent, those that need the user first.
    QList<SidebarItem> agentItems() const;
};

// What the sidebar can do for a linked computer's projects.
struct GuestSidebarActions {
    std::function<void(const QUuid& project, std::optional<AgentKind> agent)> newSession;  // no agent: a terminal
    std::function<void(const QUuid& machine)> reconnect;
};

// A UUID as the sidebar's identities spell it: 36 upper-case characters.
QString sidebarUuidText(const QUuid& id);
