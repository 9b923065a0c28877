/*
 * Holds the logic of the git records: it folds the separate staged, unstaged, untracked and
 * conflicted entries of a status into one row per path, derives worktree projects with stable ids,
 * and sorts commit decorations into typed refs. It also supplies the command whose output
 * GitOutput::branchList() reads, and hashes that let the records serve as keys. The functions work
 * on the values they are given, without running git or touching the disk.
 */
#include "TolvaCore/Git/GitRecords.h"

#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace {

using Kind = GitFileChange::Kind;
using Area = GitFileChange::Area;

struct KindName {
    Kind kind;
    char16_t letter;
};
// The letters for untracked and conflicted are not the ones git prints, so they can't be read back
// with the parser's letter table. A new kind needs a row here, because names() dereferences the
// search result without checking it.
constexpr std::array<KindName, 8> kindNames{{
    {Kind::modified, u'M'},
    {Kind::added, u'A'},
    {Kind::deleted, u'D'},
    {Kind::renamed, u'R'},
    {Kind::copied, u'C'},
    {Kind::typeChanged, u'T'},
    {Kind::untracked, u'U'},
    {Kind::conflicted, u'!'},
}};

const KindName& names(Kind kind) {
    return *std::find_if(kindNames.begin(), kindNames.end(), [&](const KindName& entry) { return entry.kind == kind; });
}

}  // namespace

QString GitFileChange::letter(Kind kind) { return QString(QChar(names(kind).letter)); }

QString rawValue(GitRepositoryOperation operation) {
    switch (operation) {
    case GitRepositoryOperation::merging: return QStringLiteral("merging");
    case GitRepositoryOperation::rebasing: return QStringLiteral("rebasing");
    case GitRepositoryOperation::cherryPicking: return QStringLiteral("cherryPicking");
    case GitRepositoryOperation::reverting: return QStringLiteral("reverting");
    }
    Q_UNREACHABLE();
    return {};
}

// Looks for the marker names git leaves in its folder while an operation is unfinished. Rebase is
// tested first, so a rebase that stopped with CHERRY_PICK_HEAD present still counts as rebasing.
std::optional<GitRepositoryOperation> gitRepositoryOperation(const QSet<QString>& entries) {
    if (entries.contains(QStringLiteral("rebase-merge")) || entries.contains(QStringLiteral("rebase-apply")))
        return GitRepositoryOperation::rebasing;
    if (entries.contains(QStringLiteral("MERGE_HEAD"))) return GitRepositoryOperation::merging;
    if (entries.contains(QStringLiteral("CHERRY_PICK_HEAD"))) return GitRepositoryOperation::cherryPicking;
    if (entries.contains(QStringLiteral("REVERT_HEAD"))) return GitRepositoryOperation::reverting;
    return std::nullopt;
}

QString GitWorktree::folderName() const {
    QString trimmed = path;
    // Without this, "/work/app/" would give an empty name instead of "app". A path with no slash
    // is returned whole, as lastIndexOf then gives -1 and the cut starts at 0.
    if (trimmed.endsWith(u'/')) trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// The id is computed, not stored: the same parent and path give the same id on each call. The
// word, the upper-case parent id, the NUL separators and the path are all hashed, so changing any
// of them gives existing worktrees new ids.
QUuid GitWorktree::projectID(const QUuid& parent, const QString& path) {
    const QString name =
        QStringLiteral("worktree") + QChar(0) + parent.toString(QUuid::WithoutBraces).toUpper() + QChar(0) + path;
    QByteArray bytes = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).left(16);
    // Sets the version digit to 5 and the variant bits to binary 10, as the UUID layout requires:
    // 0xab at byte 6 becomes 0x5b, and 0xff at byte 8 becomes 0xbf. The other bits stay those of
    // the hash.
    bytes[6] = char((bytes[6] & 0x0f) | 0x50);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

Project GitWorktree::project(const Project& parent) const {
    Project made;
    made.id = projectID(parent.id, path);
    made.name = displayName();
    made.path = path;
    made.kind = Project::Kind::git;
    // The date and machine come from the parent, as the worktree carries neither of its own here.
    made.addedAt = parent.addedAt;
    made.machine = parent.machine;
    return made;
}

// The branch is left out when it merely repeats the folder name: "fix-1" in "/work/fix-1" gives
// none, while "main" there gives "main". Without a branch, the first seven characters of the head
// hash stand in.
std::optional<QString> GitWorktree::detail() const {
    if (branch) {
        if (*branch == folderName()) return std::nullopt;
        return branch;
    }
    if (head) return head->left(7);
    return std::nullopt;
}

QStringList LocalChange::paths() const {
    QStringList result;
    // The old path comes first, so that an operation on a rename covers both its sides.
    if (originalPath) result << *originalPath;
    result << path;
    return result;
}

// Indexes the entries by area and path, then decides one kind for each distinct path by comparing
// what is staged with what is on disk. The result is sorted by path and holds each path once.
std::vector<LocalChange> GitChanges::localChanges() const {
    std::map<Area, QHash<QString, const GitFileChange*>> byArea;
    QStringList distinct;
    QSet<QString> seen;
    for (const auto& change : changes) {
        // The pointers lead into changes, which is not altered while they are in use. A second
        // entry for the same area and path replaces the first.
        byArea[change.area][change.path] = &change;
        if (!seen.contains(change.path)) {
            seen.insert(change.path);
            distinct << change.path;
        }
    }
    auto entry = [&](Area area, const QString& path) { return byArea[area].value(path); };
    // Line counts are relative to HEAD, so they span staged and unstaged edits together. A path
    // without an entry gets none.
    auto head = [&](const QString& path) -> std::optional<DiffStat> {
        const auto found = headLines.constFind(path);
        if (found == headLines.cend()) return std::nullopt;
        return *found;
    };

    std::vector<LocalChange> rows;
    for (const QString& path : distinct) {
        // A conflict outranks any other entry for the path and is shown without counts.
        if (entry(Area::conflicted, path)) {
            rows.push_back({path, std::nullopt, Kind::conflicted, std::nullopt});
            continue;
        }
        if (const auto* untracked = entry(Area::untracked, path)) {
            const auto* staged = entry(Area::staged, path);
            // The file was removed from the index but still lies on disk, so against HEAD it is a
            // modification and takes the counts from there. Any other untracked file uses its own
            // line count.
            if (staged && staged->kind == Kind::deleted)
                rows.push_back({path, std::nullopt, Kind::modified, head(path)});
            else
                rows.push_back({path, std::nullopt, Kind::untracked, untracked->lines});
            continue;
        }
        const auto* staged = entry(Area::staged, path);
        const auto* unstaged = entry(Area::unstaged, path);
        const bool unstagedDeleted = unstaged && unstaged->kind == Kind::deleted;
        std::optional<QString> original;
        Kind kind = Kind::modified;
        // From here the staged kind leads, and a deletion on disk can override it. For example,
        // staged modified with unstaged deleted gives deleted.
        if (!staged) {
            if (!unstaged) continue;
            kind = unstagedDeleted                       ? Kind::deleted
                   : unstaged->kind == Kind::typeChanged ? Kind::typeChanged
                                                         : Kind::modified;
        } else if (staged->kind == Kind::added) {
            if (unstagedDeleted) continue;  // added, then removed from disk
            kind = Kind::added;
        } else if (staged->kind == Kind::deleted) {
            kind = Kind::deleted;
        } else if (staged->kind == Kind::renamed) {
            if (unstagedDeleted) {
                // The new file is gone again: what is left is the deletion of the old one.
                const QString old = staged->originalPath.value_or(staged->path);
                rows.push_back({old, std::nullopt, Kind::deleted, head(old)});
                continue;
            }
            kind = Kind::renamed;
            original = staged->originalPath;
        } else if (staged->kind == Kind::copied) {
            // A copy leaves its source untouched, so the row is a plain addition without an
            // original path; paths() then names the new file alone.
            kind = Kind::added;
        } else if (unstagedDeleted) {
            kind = Kind::deleted;
        } else if (staged->kind == Kind::typeChanged || (unstaged && unstaged->kind == Kind::typeChanged)) {
            kind = Kind::typeChanged;
        }
        rows.push_back({path, original, kind, head(path)});
    }

    // A rename whose new file is gone yields a row for the old path, which may already have a row
    // of its own. The stable sort keeps such rows in the order they were made, and the loop below
    // keeps the first.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LocalChange& a, const LocalChange& b) { return a.path < b.path; });
    std::vector<LocalChange> unique;
    QSet<QString> kept;
    for (auto& row : rows) {
        if (kept.contains(row.path)) continue;
        kept.insert(row.path);
        unique.push_back(std::move(row));
    }
    return unique;
}

namespace {

QString withoutRefPrefix(const QString& name) {
    for (const QString& prefix :
         {QStringLiteral("refs/heads/"), QStringLiteral("refs/remotes/"), QStringLiteral("refs/tags/")})
        if (name.startsWith(prefix)) return name.mid(prefix.size());
    return name;
}

const QString remotesPrefix = QStringLiteral("refs/remotes/");

// Mixes in whether there is a value, so that none and an empty string or zero are fed to the hash
// differently.
template <class T>
size_t hashOptional(const std::optional<T>& value, size_t seed) {
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

}  // namespace

// Expects full ref names: "HEAD -> refs/heads/main" becomes the current ref "main" and "tag:
// refs/tags/v1" the tag "v1". A bare HEAD, as on a detached checkout, is current under that name.
// Remote HEAD pointers and refs of other kinds are dropped.
std::vector<GitRef> GitRef::parse(const QStringList& decorations) {
    std::vector<GitRef> refs;
    for (const QString& decoration : decorations) {
        if (decoration.startsWith(QStringLiteral("HEAD -> ")))
            refs.push_back({Kind::current, withoutRefPrefix(decoration.mid(8))});
        else if (decoration == QStringLiteral("HEAD"))
            refs.push_back({Kind::current, decoration});
        else if (decoration.startsWith(QStringLiteral("tag: ")))
            refs.push_back({Kind::tag, withoutRefPrefix(decoration.mid(5))});
        else if (decoration.startsWith(QStringLiteral("refs/heads/")))
            refs.push_back({Kind::branch, withoutRefPrefix(decoration)});
        else if (decoration.startsWith(remotesPrefix) && !decoration.endsWith(QStringLiteral("/HEAD")))
            refs.push_back({Kind::remote, withoutRefPrefix(decoration)});
    }
    // The order of the enumerators in Kind decides the order of the refs; within a kind, git's
    // order stays.
    std::stable_sort(refs.begin(), refs.end(), [](const GitRef& a, const GitRef& b) { return a.kind < b.kind; });
    return refs;
}

std::optional<QString> GitBranchList::Branch::remoteName() const {
    const qsizetype slash = name.indexOf(u'/');
    // The full refname tells a remote branch from a local one whose name has a slash. The cut is
    // at the first slash: "origin/feature/x" gives "origin" here and "feature/x" in
    // nameOnRemote(), while a local "feature/x" has no remote and keeps its name.
    if (!refname.startsWith(remotesPrefix) || slash < 0) return std::nullopt;
    return name.left(slash);
}

QString GitBranchList::Branch::nameOnRemote() const {
    const qsizetype slash = name.indexOf(u'/');
    if (!refname.startsWith(remotesPrefix) || slash < 0) return name;
    return name.mid(slash + 1);
}

QStringList GitBranchList::arguments() {
    // git turns %1f into the byte 0x1f, on which branchList() splits each line, so the order and
    // number of fields must match that reader.
    return {QStringLiteral("for-each-ref"),
            QStringLiteral("--format=%(refname)%1f%(objectname)%1f%(upstream:short)%1f%(HEAD)"),
            QStringLiteral("refs/heads"), QStringLiteral("refs/remotes"), QStringLiteral("refs/tags")};
}

std::optional<GitBranchList::Branch> GitBranchList::currentBranch() const {
    const auto found = std::find_if(local.begin(), local.end(), [](const Branch& branch) { return branch.isCurrent; });
    // With a detached HEAD no local branch is marked, so the result is none.
    if (found == local.end()) return std::nullopt;
    return *found;
}

size_t qHash(const DiffStat& stat, size_t seed) { return qHashMulti(seed, stat.added, stat.removed); }

size_t qHash(const GitFileChange& change, size_t seed) {
    // Each inner hash is the seed of the next outer one, which chains the optional fields onto the
    // plain ones. A field may be hashed only if equality compares it too, or equal records would
    // get different hashes.
    return hashOptional(change.lines, hashOptional(change.originalPath,
                                                   qHashMulti(seed, int(change.area), int(change.kind), change.path)));
}

size_t qHash(const GitBranchStatus& status, size_t seed) {
    return hashOptional(
        status.branch,
        hashOptional(status.upstream,
                     hashOptional(status.head, qHashMulti(seed, status.ahead, status.behind, status.hasCommits))));
}

size_t qHash(const GitWorktree& worktree, size_t seed) {
    return hashOptional(worktree.branch,
                        hashOptional(worktree.head, hashOptional(worktree.label, qHash(worktree.path, seed))));
}

size_t qHash(const LocalChange& change, size_t seed) {
    return hashOptional(change.lines,
                        hashOptional(change.originalPath, qHashMulti(seed, change.path, int(change.kind))));
}

size_t qHash(const GitCommit& commit, size_t seed) {
    return qHashMulti(seed, commit.hash, commit.parents, commit.author, commit.email, commit.date, commit.refs,
                      commit.subject);
}

size_t qHash(const GitRef& ref, size_t seed) { return qHashMulti(seed, int(ref.kind), ref.name); }

size_t qHash(const GitBranchList::Branch& branch, size_t seed) {
    return hashOptional(branch.upstream, qHashMulti(seed, branch.name, branch.refname, branch.hash, branch.isCurrent));
}

// Sums up the commit and branch position, not the changed files, so editing a file leaves the key
// as it was. Two commits ahead during a merge gives, for instance,
// "abc|main|origin/main|2|0|merging". Missing parts stay as empty fields between the bars, so a
// repository without a branch or commits still differs from no changes at all, which gives an
// empty key.
QString GitChanges::reloadKey(const std::optional<GitChanges>& changes) {
    if (!changes) return {};
    const GitBranchStatus& tracking = changes->tracking;
    return QStringList{
        tracking.head.value_or(QString()),     changes->branch.value_or(QString()),
        tracking.upstream.value_or(QString()), QString::number(tracking.ahead),
        QString::number(tracking.behind),      changes->operation ? rawValue(*changes->operation) : QString()}
        .join(QLatin1Char('|'));
}
