#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// The kinds of git operation the source control model runs, in their fixed order. The raw
// value is the case name; deleting unversioned files is "delete".
enum class GitOperation {
    commit,
    rollback,
    remove,
    add,
    resolve,
    ignore,
    push,
    pull,
    fetch,
    continueOperation,
    abortOperation,
    checkout,
    branch,
    tag,
    cherryPick,
    revert,
    reset,
    merge,
    rebase,
    initialize,
};
QString rawValue(GitOperation operation);
// Exactly the twenty raw values, in their letter case.
std::optional<GitOperation> gitOperation(const QString& rawValue);

// The modes of a reset; the raw value is git's option without its "--".
enum class GitResetMode { soft, mixed, hard, keep };
QString rawValue(GitResetMode mode);
const std::vector<GitResetMode>& allGitResetModes();

// A failed operation of a project as its commit area shows it.
struct GitFailure {
    GitOperation operation = GitOperation::commit;
    QString message;
    QString details;  // git's own text, may be empty
    std::optional<QString> hint;
    // The short title shown above the failure, by its operation ("Push Failed").
    QString title() const;
    friend bool operator==(const GitFailure&, const GitFailure&) = default;
};
size_t qHash(const GitFailure& failure, size_t seed = 0);

// What follows a successful commit.
enum class CommitFollowUp { push };
