#pragma once

#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Agents/AgentStatus.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Agents/Subagent.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

class AgentActivity;
struct Project;
struct Session;

// One entry of the sidebar or of a pane's tab strip: a terminal, an agent task or a document.
// Rebuilt from the live models on every evaluation; any changed field redraws its row.
struct SidebarItem {
    enum class Kind { terminal, task, document };

    QUuid id;
    Kind kind = Kind::terminal;
    QString title;
    std::optional<QString> subtitle;
    bool subtitleIsPath = false;  // a location, replaced when a worktree is assigned
    std::optional<QString> directory;
    std::optional<AgentKind> agent;
    AgentStatus status = AgentStatus::idle;
    std::vector<Subagent> subagents;
    bool isUnread = false;
    bool isSleeping = false;  // a stored conversation and no live agent: opening it resumes
    bool isPreview = false;
    std::optional<QString> symbol;
    std::optional<QString> fileIcon;
    bool isModified = false;
    std::optional<QDateTime> lastActivity;
    std::optional<GitWorktree> worktree;  // absent for the project's main checkout
    std::optional<QString> origin;        // the linked machine's name

    bool operator==(const SidebarItem&) const = default;

    // A terminal session as its row shows it at this moment.
    static SidebarItem terminal(const Session& session, const std::optional<Project>& project,
                                const std::optional<QString>& terminalTitle, const std::optional<QString>& program,
                                const std::optional<AgentActivity>& activity);

    // Places the item in a worktree; its location line then reads relative to the worktree.
    void setWorktree(const std::optional<GitWorktree>& worktree, const QString& directory);

    // "src/ui/" for /work/app/src/ui under /work/app, nothing for the root itself, else the "~" path.
    static std::optional<QString> relativeLocation(const QString& path, const QString& root);
};
