#pragma once

#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/ProjectLibrary.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <memory>
#include <optional>

// The facts of a repository that a new task needs.
struct TaskRepository {
    QString root;          // the main repository folder (canonical)
    QString toplevel;      // the work tree holding the asked folder (canonical)
    QString subdirectory;  // the asked folder below `toplevel`; empty at its top
    std::optional<QString> currentBranch;
    QStringList branches;  // local branches, sorted
    std::optional<QString> setup;

    QString defaultBase() const { return currentBranch.value_or(QStringLiteral("HEAD")); }
    // The folder name of `root` ("/" for the root).
    QString name() const;
    bool operator==(const TaskRepository&) const = default;
};

// Why a worktree could not be made or removed; the message is shown as it is.
struct TaskError {
    QString message;
    bool operator==(const TaskError&) const = default;
};

// Whether a task folder name is taken: by a task's path, by anything on disk, or (for a
// derived branch) by an existing "tolva/<name>" branch.
bool isTaskNameTaken(const QString& name, const QString& folder, const QSet<QString>& worktreePaths,
                     const std::optional<QString>& branch, const QSet<QString>& branches);

// The only place where tasks touch git. Every git command goes through the host; files are
// handled on this machine directly. Operations run away from the calling thread.
class WorktreeTaskGit {
public:
    WorktreeTaskGit(std::shared_ptr<WorkspaceGit> host, QString directory);

    const std::shared_ptr<WorkspaceGit>& host() const { return host_; }
    const QString& directory() const { return directory_; }

    // ~/.tolva/worktrees
    static QString worktreesDirectory();
    // Whether anything (a dangling link too) is at the path.
    static bool exists(const QString& path);

    // None when the folder is in no git work tree or git gives no answer.
    QFuture<std::optional<TaskRepository>> repository(const QString& folder) const;
    QFuture<std::expected<void, TaskError>> createWorktree(const ProjectTask& task,
                                                           const TaskRepository& repository) const;
    // True when the branch was kept (it has unmerged work, or git could not delete it).
    QFuture<std::expected<bool, TaskError>> removeWorktree(const ProjectTask& task, const QString& root) const;
    // None when the folder is missing or git gives no answer.
    QFuture<std::optional<bool>> hasChanges(const ProjectTask& task) const;
    // The ignored files that ".worktreeinclude" names, copied into the new worktree. Never fails.
    QFuture<void> copyIncludedFiles(const QString& source, const QString& destination) const;

    // The task a request would make: its name, folder, branch and base, unique among the
    // given worktree paths, the disk and the repository's branches.
    ProjectTask makeTask(const QString& description, const std::optional<QString>& branch,
                         const std::optional<QString>& base, const QUuid& projectID, const TaskRepository& repository,
                         const QSet<QString>& worktreePaths, const std::optional<QString>& fallbackName) const;

    // At most this many included files are copied into one worktree.
    static constexpr int copyLimit = 10'000;

private:
    std::optional<TaskRepository> readRepository(const QString& folder) const;
    std::expected<void, TaskError> addWorktree(const ProjectTask& task, const TaskRepository& repository) const;
    std::expected<bool, TaskError> dropWorktree(const ProjectTask& task, const QString& root) const;
    void copyIncluded(const QString& source, const QString& destination) const;
    bool branchExists(const QString& branch, const QString& root) const;
    std::optional<GitRun> git(const QStringList& arguments, const QString& directory, double timeout,
                              const std::optional<QByteArray>& input = std::nullopt) const;
    std::optional<GitRun> gitOperation(const QStringList& arguments, const QString& directory, double timeout) const;
    std::optional<QByteArray> output(const QStringList& arguments, const QString& directory, double timeout) const;

    std::shared_ptr<WorkspaceGit> host_;
    QString directory_;
};
