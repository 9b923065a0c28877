#pragma once

#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// How a commit is made.
struct CommitOptions {
    bool runsHooks = true;  // false: --no-verify
    bool signOff = false;   // true: --signoff
};

// How an update takes in the upstream.
enum class GitUpdateMethod { merge, rebase };

// The git operations that change a repository. Each run goes through the host's operation
// run, one after another; the result is the run that ended the operation (none when git
// could not run), a success made without git, or a refusal (status 1, a sentence as error).
// Git runs in `directory`, the folder of the project at `prefix` of its repository; paths are
// the repository's.
// Call on a thread with an event loop (the main thread).
namespace GitOperations {

using Host = std::shared_ptr<WorkspaceGit>;
using Result = std::optional<GitRun>;
// Deletes files of the working tree (the repository's paths); the rollback's last step.
using Deleter = std::function<QFuture<Result>(QStringList paths)>;

QString rawValue(GitUpdateMethod method);
std::optional<GitUpdateMethod> updateMethod(const QString& rawValue);
// The user defaults key of the chosen method.
extern const QString updateMethodStorageKey;

// Adds the untracked changes, then commits exactly the given paths (everything staged
// while a merge is in progress).
Platform::Task<Result> commit(std::vector<LocalChange> changes, QString message, bool amend, CommitOptions options,
                              std::optional<GitRepositoryOperation> operation, QString directory, QString prefix,
                              Host host);
// Restores changed files from HEAD and unstages added ones (deleting them when asked).
Platform::Task<Result> rollback(std::vector<LocalChange> changes, bool hasCommits, bool deletingAddedFiles,
                                QString directory, QString prefix, Host host, Deleter remove);
Platform::Task<Result> clean(QStringList paths, QString directory, QString prefix, Host host);
// Pushes to the upstream, or publishes the branch to the push remote.
Platform::Task<Result> push(bool force, std::optional<QString> upstream, std::optional<QString> branch,
                            QString directory, Host host);
// "origin" when listed, else the first remote.
Platform::Task<std::optional<QString>> pushRemote(QString directory, Host host);
// Pulls with --autostash, once more without it when the stash was the trouble.
Platform::Task<Result> pull(GitUpdateMethod method, QString directory, Host host);
// Commits HEAD gained since the saved hash.
Platform::Task<std::optional<qint64>> commitCount(std::optional<QString> since, QString directory, Host host);
Platform::Task<Result> fetch(QString directory, Host host);
// Checks out through the stash, so local changes come along.
Platform::Task<Result> smartCheckout(QStringList checkoutArguments, QString directory, Host host);

QStringList checkoutArguments(const GitBranchList::Branch& branch, const QSet<QString>& localNames);
// The .gitignore line that ignores exactly this path (relative to the file's folder).
QString ignorePattern(const QString& path);

}  // namespace GitOperations
