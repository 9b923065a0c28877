#pragma once

#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/GitLogFilter.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/GitStream.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What the details of one commit show.
struct GitCommitDetails {
    std::optional<QString> parent;  // the first parent; none for a root commit
    QString message;                // trimmed; the subject when empty
    std::vector<GitFileChange> files;
    friend bool operator==(const GitCommitDetails&, const GitCommitDetails&) = default;
};

// Reads a repository's history through its host. Nothing here fails: a failed run gives
// none, an empty result or a fallback, as each read says. Call on a thread with an event
// loop (the main thread).
namespace GitHistoryReader {

using Host = std::shared_ptr<WorkspaceGit>;

// The seven fields of a GitCommit, unit-separated, each record ended by 0x1E.
extern const QString logFormat;

// The base arguments (before the caller's options) and the revisions that diff a commit
// against its parent, or a root commit against the empty tree.
std::pair<QStringList, QStringList> diffArguments(const QString& hash, const std::optional<QString>& parent);
// "--" and ":(literal)<path>"; nothing for an empty path.
QStringList pathspec(const QString& path);

// Log pages: none when git could not run, empty when it failed.
Platform::Task<std::optional<std::vector<GitCommit>>> log(GitLogFilter filter, int skip, int limit, QString root,
                                                          Host host);

// One log read page after page, each where the last ended: through one streamed run of git,
// which walks and sorts the history once, when the host streams; else through a run per page
// that skips the rows read before.
class LogPages {
public:
    LogPages(GitLogFilter filter, QString root, Host host);
    // The next page, as log() gives it.
    static Platform::Task<std::optional<std::vector<GitCommit>>> next(std::shared_ptr<LogPages> pages, int limit);

private:
    GitLogFilter filter_;
    QString root_;
    Host host_;
    std::shared_ptr<GitStream> stream_;
    int read_ = 0;  // the rows of the pages read so far
};

// Brings git's commit-graph file up to date as git's own upkeep would, unless the repository's
// settings turn that off: a sorted log then starts without walking the whole history first.
Platform::Task<void> updateCommitGraph(QString root, Host host);
Platform::Task<std::optional<std::vector<GitCommit>>> unpushedCommits(int limit, bool hasUpstream, QString root,
                                                                      Host host);
Platform::Task<std::optional<GitCommit>> commit(QString revision, QString root, Host host);
Platform::Task<std::optional<GitBranchList>> branches(QString root, Host host);
Platform::Task<QSet<QString>> unpushedHashes(QString root, Host host);
Platform::Task<QStringList> branches(QString containing, QString root, Host host);
Platform::Task<std::optional<GitCommitDetails>> details(GitCommit commit, QString path, QString root, Host host);
Platform::Task<std::optional<QUrl>> webURL(std::optional<QString> upstream, QString root, Host host);

// The readings of outputs above, for the tests and the fuzzers.
QStringList branchNames(const QString& output);
std::optional<QString> chosenRemote(const QStringList& remotes, const std::optional<QString>& upstream);

}  // namespace GitHistoryReader
