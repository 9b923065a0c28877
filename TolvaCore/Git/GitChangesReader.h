#pragma once

#include "Platform/MainTask.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QString>

#include <memory>
#include <optional>

// Reads one repository's working-tree state: branch and tracking, changes per area with
// their line counts, totals, the operation in progress and the worktrees.
namespace GitChangesReader {

// None when the folder is not in a repository or git could not answer. Call on a thread
// with an event loop (the main thread).
Platform::Async<std::optional<GitChanges>> read(QString root, std::shared_ptr<WorkspaceHost> host);

// Cuts the counted untracked files and the bytes read of each.
constexpr int untrackedCountLimit = 200;
constexpr qint64 untrackedReadLimit = 2097152;

}  // namespace GitChangesReader
