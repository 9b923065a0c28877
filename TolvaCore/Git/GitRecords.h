#pragma once

#include "TolvaCore/Project.h"

#include <QDateTime>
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
    std::optional<QString> label;  // a name the application gives

    QString folderName() const;
    QString displayName() const { return label.value_or(folderName()); }
    std::optional<QString> detail() const;
    // The id of the project that stands for this worktree of `parent`: the same on every machine.
    static QUuid projectID(const QUuid& parent, const QString& path);
    // The project that stands for this worktree of `parent`: its machine and date added,
    // no icon of its own.
    Project project(const Project& parent) const;
    friend bool operator==(const GitWorktree&, const GitWorktree&) = default;
};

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
    // What of a state can change the log: head, branch, upstream, ahead, behind and the
    // operation in progress joined by "|"; empty without a state.
    static QString reloadKey(const std::optional<GitChanges>& changes);
    friend bool operator==(const GitChanges&, const GitChanges&) = default;
};

// One commit row of the log.
struct GitCommit {
    QString hash;
    QStringList parents;  // first parent first
    QString author;
    QString email;
    QDateTime date;    // author time
    QStringList refs;  // decorations as git printed them
    QString subject;

    QString shortHash() const { return hash.left(7); }
    friend bool operator==(const GitCommit&, const GitCommit&) = default;
};

// One decoration of a commit.
struct GitRef {
    // Ordered by raw value.
    enum class Kind { current = 0, branch = 1, remote = 2, tag = 3 };
    Kind kind = Kind::branch;
    QString name;  // without refs/heads/, refs/remotes/ or refs/tags/

    // The decorations git printed for a commit, checked-out first, then branches, remote
    // branches and tags, each kind in git's order; remotes' HEAD pointers are left out.
    static std::vector<GitRef> parse(const QStringList& decorations);
    friend bool operator==(const GitRef&, const GitRef&) = default;
};

// The branches and tags of a repository.
struct GitBranchList {
    struct Branch {
        QString name;     // main, origin/main, v1.0
        QString refname;  // refs/heads/main
        QString hash;
        std::optional<QString> upstream;  // short form
        bool isCurrent = false;

        // origin for origin/main; none for other than remote branches.
        std::optional<QString> remoteName() const;
        // main for origin/main, feature/x for origin/feature/x; others keep their name.
        QString nameOnRemote() const;
        friend bool operator==(const Branch&, const Branch&) = default;
    };

    std::vector<Branch> local;   // refs/heads
    std::vector<Branch> remote;  // refs/remotes
    std::vector<Branch> tags;    // refs/tags

    // The git arguments whose output lists them.
    static QStringList arguments();
    std::optional<Branch> currentBranch() const;
    friend bool operator==(const GitBranchList&, const GitBranchList&) = default;
};

size_t qHash(const DiffStat& stat, size_t seed = 0);
size_t qHash(const GitFileChange& change, size_t seed = 0);
size_t qHash(const GitBranchStatus& status, size_t seed = 0);
size_t qHash(const GitWorktree& worktree, size_t seed = 0);
size_t qHash(const LocalChange& change, size_t seed = 0);
size_t qHash(const GitCommit& commit, size_t seed = 0);
size_t qHash(const GitRef& ref, size_t seed = 0);
size_t qHash(const GitBranchList::Branch& branch, size_t seed = 0);
