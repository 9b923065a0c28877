#pragma once

#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/GitOutput.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QString>

#include <memory>
#include <optional>

// Reads one repository's working-tree state: branch and tracking, changes per area with
// their line counts, totals, the operation in progress and the worktrees.
namespace GitChangesReader {

// What a read keeps for the next read of the same folder: git's status records and the line
// counts of the changed files, with a mark of each file changed in the working tree as it was
// before git diffed it. The next read diffs again only the files whose record or mark differs,
// where that gives what a full read would; else it reads everything again.
struct Memory {
    QString top;
    QByteArray headRecord;               // the status's record of the commit checked out
    QHash<QString, QByteArray> records;  // the status's records by path
    QHash<QString, QByteArray> marks;    // by path
    GitOutput::Numstat unstaged;         // the working tree against the index
    GitOutput::Numstat againstHead;      // the working tree against the commit
    bool isValid = false;
};

// None when the folder is not in a repository or git could not answer. Call on a thread
// with an event loop (the main thread); one read at a time per memory.
Platform::Task<std::optional<GitChanges>> read(QString root, std::shared_ptr<WorkspaceHost> host,
                                               std::shared_ptr<Memory> memory = nullptr);

// The most files a read diffs again by themselves; more are diffed all at once.
constexpr int rereadLimit = 200;

// Cuts the counted untracked files and the bytes read of each.
constexpr int untrackedCountLimit = 200;
constexpr qint64 untrackedReadLimit = 2097152;

}  // namespace GitChangesReader
