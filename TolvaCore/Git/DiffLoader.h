#pragma once

#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/UnifiedDiff.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The diff of all changes, capped: files cut to their first lines, later files left out.
struct CombinedDiff {
    std::vector<FileDiff> diffs;
    QSet<QString> truncated;  // paths of the files whose lines were cut
    int omitted = 0;          // files left out entirely
    friend bool operator==(const CombinedDiff&, const CombinedDiff&) = default;
};

// Loads the diffs that diff documents show. Nothing here fails: a load that can't be made
// gives none (all changes: an empty diff). Call on a thread with an event loop.
namespace DiffLoader {

constexpr int lineLimit = 10000;
constexpr int fileLineLimit = 2000;
constexpr qint64 newFileReadLimit = 2097152;

// A single file's diff of more bytes than this, with the whole file as context, is read again
// with ordinary context and cut to its first hunks within this many bytes.
constexpr qsizetype largeDiffBytes = 2097152;

using Host = std::shared_ptr<WorkspaceHost>;

// How much of a single file's diff is read: cut past `largeDiffBytes`, or whole.
enum class Reach { bounded, whole };

// One working-tree file against HEAD; a file git can't diff so is shown as new. Paths are the
// top's (`root`); `prefix` is the project's folder in it, where git runs for the files inside.
Platform::Task<std::optional<FileDiff>> workingTreeDiff(QString path, std::optional<QString> originalPath,
                                                        bool untracked, QString root, QString prefix, Host host,
                                                        Reach reach = Reach::bounded);
// A file git doesn't know, wholly added; binary when over the read limit or with a NUL.
Platform::Task<std::optional<FileDiff>> untrackedDiff(QString path, QString root, Host host);
Platform::Task<std::optional<FileDiff>> commitFileDiff(QString hash, std::optional<QString> parent, QString path,
                                                       std::optional<QString> originalPath, QString root, Host host,
                                                       Reach reach = Reach::bounded);
// The first `limit` files of a commit, optionally restricted to a path.
Platform::Task<std::optional<std::vector<FileDiff>>> commitDiff(QString hash, std::optional<QString> parent,
                                                                QString path, int limit, QString root, Host host);
Platform::Task<CombinedDiff> allChanges(QString root, GitChanges changes, Host host);

CombinedDiff combine(std::vector<FileDiff> files, int lineLimit, int fileLineLimit);

}  // namespace DiffLoader
