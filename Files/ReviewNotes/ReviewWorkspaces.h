#pragma once

#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHosts.h"
#include "TolvaCore/ProjectLibrary.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The workspaces that key review notes: the projects, their worktree tasks, and the derived
// projects of the git worktrees of each project.
namespace ReviewWorkspaces {

QSet<QUuid> ids(const QList<Project>& projects, const QList<ProjectTask>& tasks,
                const QHash<QUuid, std::vector<GitWorktree>>& worktrees);

// The ids with each project's worktrees as git lists them now. None when some project's
// worktrees can't be known (one on another machine, a repository git fails to list), so no
// note is dropped on a guess; a plain folder git can't list has no worktrees.
Platform::Task<std::optional<QSet<QUuid>>> listed(QList<Project> projects, QList<ProjectTask> tasks,
                                                  WorkspaceHosts hosts);

}  // namespace ReviewWorkspaces
