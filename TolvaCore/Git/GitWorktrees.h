#pragma once

#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QByteArrayView>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The worktrees of a repository: git's list and the lookups over it.
namespace GitWorktrees {

// `git worktree list --porcelain` in the directory; none when it failed.
QFuture<std::optional<std::vector<GitWorktree>>> list(const QString& directory, std::shared_ptr<WorkspaceGit> host);
// Bare main repositories and prunable worktrees are left out.
std::vector<GitWorktree> parse(QByteArrayView output);

// Without trailing slashes, and /private/{var,tmp,etc} as the folders without that prefix.
QString normalizedPath(const QString& path);
// The innermost worktree whose folder holds the path.
std::optional<GitWorktree> worktree(const QString& path, const std::vector<GitWorktree>& worktrees);
// The worktree holding the directory, unless it is the one holding the project's root.
std::optional<GitWorktree> worktree(const QString& directory, const QString& root,
                                    const std::vector<GitWorktree>& worktrees);

}  // namespace GitWorktrees
