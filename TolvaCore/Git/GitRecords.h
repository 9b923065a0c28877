#pragma once

#include "TolvaCore/Project.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtGlobal>

#include <optional>
#include <vector>

// Added and removed line counts.
struct DiffStat {
    qint64 added = 0;
    qint64 removed = 0;
    static DiffStat zero() { return {}; }
    bool isEmpty() const { return added == 0 && removed == 0; }
    DiffStat operator+(const DiffStat& other) const { return {added + other.added, removed + other.removed}; }
    DiffStat& operator+=(const DiffStat& other) { return *this = *this + other; }
    friend bool operator==(const DiffStat&, const DiffStat&) = default;
};

// One changed path in one area, as git status reports it.
struct GitFileChange {
    // Ordered by raw value.
    enum class Area { conflicted = 0, staged = 1, unstaged = 2, untracked = 3 };
    enum class Kind { modified, added, deleted, renamed, copied, typeChanged, untracked, conflicted };

    static QString rawValue(Kind kind);
    static std::optional<Kind> kindNamed(const QString& rawValue);
    static QString letter(Kind kind);

    Area area = Area::unstaged;
    Kind kind = Kind::modified;
    QString path;  // relative to the repository's top level
    std::optional<QString> originalPath;
    std::optional<DiffStat> lines;  // none for binary files or when not counted

    // One path appears once per area: "<area>:<path>".
    QString id() const { return QString::number(int(area)) + u':' + path; }
    friend bool operator==(const GitFileChange&, const GitFileChange&) = default;
};

// The branch header of git status --branch.
struct GitBranchStatus {
    std::optional<QString> branch;  // none when detached
    std::optional<QString> upstream;
    qint64 ahead = 0;
    qint64 behind = 0;
    bool hasCommits = true;
    std::optional<QString> head;
    friend bool operator==(const GitBranchStatus&, const GitBranchStatus&) = default;
};

// An operation git left in progress.
enum class GitRepositoryOperation { merging, rebasing, cherryPicking, reverting };
QString rawValue(GitRepositoryOperation operation);
// From the names found in the repository's git directory.
std::optional<GitRepositoryOperation> gitRepositoryOperation(const QSet<QString>& gitDirectoryEntries);

// One worktree of a repository.
struct GitWorktree {
    QString path;
    std::optional<QString> branch;  // without refs/heads/, none when detached
    std::optional<QString> head;
    std::optional<QString> label;   // a name the application gives

    QString folderName() const;
    QString displayName() const { return label.value_or(folderName()); }
    std::optional<QString> detail() const;
    // The id of the project that stands for this worktree of `parent`: the same on every machine.
    static QUuid projectID(const QUuid& parent, const QString& path);
    // The project that stands for this worktree of `parent`, added now.
    Project project(const Project& parent) const;
    friend bool operator==(const GitWorktree&, const GitWorktree&) = default;
};

namespace GitWorktrees {
// The worktree whose path is the directory or a folder above it; none when that is the
// worktree at `excluding` (the project's own checkout).
std::optional<GitWorktree> worktree(const QString& directory, const QString& excluding,
                                    const std::vector<GitWorktree>& worktrees);
}  // namespace GitWorktrees

// One row of the changes list: one per path, merged over the areas.
struct LocalChange {
    QString path;
    std::optional<QString> originalPath;  // only for a rename
    GitFileChange::Kind kind = GitFileChange::Kind::modified;
    std::optional<DiffStat> lines;

    bool isUntracked() const { return kind == GitFileChange::Kind::untracked; }
    bool isConflicted() const { return kind == GitFileChange::Kind::conflicted; }
    QStringList paths() const;
    friend bool operator==(const LocalChange&, const LocalChange&) = default;
};

// The state of one repository as its status reader saw it.
struct GitChanges {
    static constexpr int changeLimit = 1000;

    QString root;    // the repository's top level
    QString prefix;  // the project folder inside it, empty at the top
    std::optional<QString> branch;
    std::vector<GitFileChange> changes;  // at most changeLimit
    DiffStat total;
    bool isTruncated = false;
    GitBranchStatus tracking;
    QHash<QString, DiffStat> headLines;  // against HEAD, binary paths absent
    std::optional<GitRepositoryOperation> operation;
    std::vector<GitWorktree> worktrees;

    // One row per path, sorted by path.
    std::vector<LocalChange> localChanges() const;
    friend bool operator==(const GitChanges&, const GitChanges&) = default;
};
