/*
 * Reads the git state of a project into one record: the repository is located first, then the
 * status, the line counts, the worktrees and the git directory are read with as much overlap as
 * possible. With a memory from an earlier read, only paths whose status record or file mark
 * changed are diffed again, and their counts replace the old ones in the remembered tables.
 * Whenever that might differ from a full read, everything is diffed. The memory is rewritten
 * during the read, so the caller passes the same one each time. Only a failure to locate the
 * repository or read its status gives none.
 */
#include "TolvaCore/Git/GitChangesReader.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Git/GitOutput.h"
#include "TolvaCore/Git/GitText.h"
#include "TolvaCore/Git/GitWorktrees.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <tuple>

namespace GitChangesReader {
namespace {

using Area = GitFileChange::Area;

// The prefix is the project's folder below the top, without a slash at its end, and empty when the
// project is the top itself.
struct Location {
    QString topLevel;
    QString prefix;
    std::optional<QString> gitDirectory;
};

// Expects one line for each option of the locating command, in its order. For a project at the
// top, "/work/repo", an empty line and ".git" give an empty prefix and a git directory joined to
// the root, because git names it relative to the folder it ran in.
std::optional<Location> located(const QByteArray& output, const QString& root) {
    const QStringList pieces = QString::fromUtf8(output).split(u'\n');
    if (pieces.first().isEmpty()) return std::nullopt;
    Location location{pieces[0], QString(), std::nullopt};
    if (pieces.size() > 1) {
        location.prefix = GitText::trimmedOfSpacesAndTabs(pieces[1]);
        if (location.prefix.endsWith(u'/')) location.prefix.chop(1);
    }
    if (pieces.size() > 2 && !pieces[2].isEmpty())
        location.gitDirectory = pieces[2].startsWith(u'/') ? pieces[2] : GitText::joined(root, pieces[2]);
    return location;
}

// With -z the paths come unquoted and end in NUL, so unusual names survive. The extra arguments
// choose what is compared and must stand before the restriction, which holds the paths.
QStringList diffNumstat(const QStringList& extra, const QStringList& restriction) {
    return QStringList{QStringLiteral("-c"),   QStringLiteral("diff.autoRefreshIndex=false"),
                       QStringLiteral("diff"), QStringLiteral("--numstat"),
                       QStringLiteral("-z"),   QStringLiteral("-M")} +
           extra + restriction;
}

// The order of the options fixes the order of the lines that the parser above takes apart.
QStringList locateArguments() {
    return {QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel"), QStringLiteral("--show-prefix"),
            QStringLiteral("--git-dir")};
}

// The branch headers feed both the check that HEAD is still the same and the tracking state.
// Untracked files are listed singly, since git would otherwise name only their folder and they
// could not be counted.
QStringList statusArguments(const QStringList& restriction) {
    return QStringList{QStringLiteral("status"), QStringLiteral("--porcelain=v2"), QStringLiteral("-z"),
                       QStringLiteral("--branch"), QStringLiteral("--untracked-files=all")} +
           restriction;
}

// Looks at the last part of the path alone, so an attributes file in a subfolder counts too.
bool isAttributes(const QString& path) { return path.section(u'/', -1) == QStringLiteral(".gitattributes"); }

// The status's records of tracked paths by path, a rename's record with its original path.
// Untracked files play no part in the diffs, but for attributes, which say how files diff.
struct StatusRecords {
    // The whole header line with the commit id of HEAD, which is only compared, never taken apart
    // beyond its ending.
    QByteArray head;
    QHash<QString, QByteArray> byPath;
};

StatusRecords statusRecords(const QByteArray& output) {
    StatusRecords found;
    const QList<QByteArray> records = output.split('\0');
    for (qsizetype index = 0; index < records.size(); ++index) {
        QByteArray record = records[index];
        if (record.startsWith("# branch.oid ")) found.head = record;
        // Kept records start with a one-character kind and a space. Header lines pass this test as
        // well and are dropped below, as "#" is no known kind.
        if (record.size() < 2 || record[1] != ' ') continue;
        // The fields before the path, by kind.
        const int fields = record[0] == '1'   ? 8
                           : record[0] == '2' ? 9
                           : record[0] == 'u' ? 10
                           : record[0] == '?' ? 1
                                              : -1;
        if (fields < 0) continue;
        qsizetype path = 0;
        // Steps past one space for each field, so the path is all that follows and may hold spaces
        // itself: in a record of kind 1, it starts after the eighth space.
        for (int field = 0; field < fields && path >= 0; ++field) path = record.indexOf(' ', path) + 1;
        if (path <= 0) continue;
        const QString name = QString::fromUtf8(record.sliced(path));
        if (record[0] == '?' && !isAttributes(name)) continue;
        // With -z the original path of a rename is a piece of its own. Taking it here keeps it
        // from being read as a record, and makes a changed source show as a changed record.
        if (record[0] == '2' && index + 1 < records.size()) record += '\0' + records[++index];
        found.byPath.insert(name, record);
    }
    return found;
}

// A record's two letters of the index and of the working tree.
QByteArray letters(const QByteArray& record) { return record.mid(2, 2); }

// The files whose contents in the working tree differ from the index (submodules aside): a
// later change keeps their records as they are.
QStringList changedInWorkingTree(const StatusRecords& records) {
    QStringList paths;
    for (auto entry = records.byPath.cbegin(); entry != records.byPath.cend(); ++entry) {
        const QByteArray& record = entry.value();
        // In "1 .M N..." the letter at offset 3 is the working tree's, and offset 5 starts the
        // submodule field, which is S for a submodule and N for other entries.
        const bool changed =
            (record[0] == '1' || record[0] == '2') && (letters(record)[1] == 'M' || letters(record)[1] == 'T');
        if ((changed && !record.mid(5, 1).startsWith('S')) || record[0] == '?') paths << entry.key();
    }
    return paths;
}

// Whether a deleted file could be taken for the source of a rename: some file is added or
// renamed.
bool pairsDeletions(const QHash<QString, QByteArray>& records) {
    return std::any_of(records.cbegin(), records.cend(), [](const QByteArray& record) {
        return record[0] == '2' || letters(record).contains('A') || letters(record).contains('R') ||
               letters(record).contains('C');
    });
}

// A change that a diff of its path alone counts as the diff of everything would: a plain
// change of a file's contents or type, or a deletion where nothing could pair with it, and
// no change of what the attributes say about files.
bool diffsAlone(const QString& path, const std::optional<QByteArray>& record, bool deletionsPair) {
    // A name whose bytes are not valid UTF-8 holds the replacement character and could not be
    // handed back to git as the same path. An attributes file can change how other files are
    // diffed, so it needs a full read.
    if (path.contains(QChar::ReplacementCharacter) || isAttributes(path)) return false;
    // Without a record the path was unchanged on that side, which needs nothing but its own diff.
    if (!record) return true;
    if ((*record)[0] != '1') return false;
    const QByteArray pair = letters(*record);
    // Both letters must pass: ".M" and "MT" do, "A." does not, and ".D" does only when no added or
    // renamed file could pair with it.
    return std::all_of(pair.begin(), pair.end(), [&](char letter) {
        return letter == '.' || letter == 'M' || letter == 'T' || (letter == 'D' && !deletionsPair);
    });
}

std::optional<QByteArray> recordOf(const QHash<QString, QByteArray>& records, const QString& path) {
    const auto found = records.constFind(path);
    if (found == records.cend()) return std::nullopt;
    return *found;
}

// The paths to diff again, or none when only a full read gives what a full read would.
std::optional<QStringList> rereads(const Memory& memory, const QString& top, const StatusRecords& records,
                                   const QHash<QString, QByteArray>& marks) {
    // The remembered counts hold only for the same repository and the same HEAD commit. Before the
    // first commit there is no HEAD to diff against, so nothing is reused.
    if (!memory.isValid || memory.top != top || memory.headRecord != records.head || records.head.endsWith("(initial)"))
        return std::nullopt;
    // Gathers the paths whose remembered counts may be stale: records that are new or different,
    // records that are gone, files whose mark moved, and submodules.
    QSet<QString> dirty;
    for (auto entry = records.byPath.cbegin(); entry != records.byPath.cend(); ++entry)
        if (memory.records.value(entry.key()) != entry.value()) dirty.insert(entry.key());
    for (auto entry = memory.records.cbegin(); entry != memory.records.cend(); ++entry)
        if (!records.byPath.contains(entry.key())) dirty.insert(entry.key());
    // A file edited twice keeps the same record, such as ".M", so only its mark tells the second
    // edit. A file without a mark is taken as changed.
    for (const QString& path : changedInWorkingTree(records)) {
        const auto mark = marks.constFind(path);
        if (mark == marks.cend() || memory.marks.value(path) != *mark) dirty.insert(path);
    }
    // A submodule's record does not tell its new commits.
    for (auto entry = records.byPath.cbegin(); entry != records.byPath.cend(); ++entry)
        if (entry.value().mid(5, 1).startsWith('S')) dirty.insert(entry.key());
    // Past this many paths a full diff is made instead of a long list of arguments.
    if (dirty.size() > rereadLimit) return std::nullopt;
    const bool deletionsPair = pairsDeletions(memory.records) || pairsDeletions(records.byPath);
    // Both the old and the new record must allow it, because the old counts are removed as well as
    // new ones added. A file going from ".M" to no record passes: its diff is now empty, and
    // merging drops its old entry.
    for (const QString& path : dirty)
        if (!diffsAlone(path, recordOf(memory.records, path), deletionsPair) ||
            !diffsAlone(path, recordOf(records.byPath, path), deletionsPair))
            return std::nullopt;
    QStringList paths(dirty.begin(), dirty.end());
    // A set has no fixed order; sorting gives the same arguments for the same paths.
    paths.sort();
    return paths;
}

// Git runs in the project's folder while these paths are counted from the repository's top, hence
// "top" beside "literal".
QStringList literalPaths(const QStringList& paths) {
    QStringList arguments{QStringLiteral("--")};
    for (const QString& path : paths) arguments << QStringLiteral(":(top,literal)") + path;
    return arguments;
}

// The table read before, its entries of the paths read again replaced by the new ones.
GitOutput::Numstat merged(GitOutput::Numstat table, const QStringList& reread, const GitOutput::Numstat& read) {
    // Removing comes first, because a path that no longer differs is missing from the new table
    // and would otherwise keep its old counts.
    for (const QString& path : reread) table.remove(path);
    table.insert(read);
    return table;
}

// Entries without line counts add nothing to the total.
DiffStat sum(const GitOutput::Numstat& table) {
    DiffStat total;
    for (const std::optional<DiffStat>& value : table)
        if (value) total += *value;
    return total;
}

// The status as read, its changes sorted by area and path and cut to the limit; with the
// records, and the files to mark, when a memory is kept.
struct ParsedStatus {
    GitOutput::Status status;
    bool isTruncated = false;
    StatusRecords records;
    QStringList changedFiles;
};

ParsedStatus parsedStatus(const QByteArray& output, const QString& top, bool withRecords) {
    ParsedStatus parsed;
    parsed.status = GitOutput::status(output);
    std::vector<GitFileChange>& changes = parsed.status.changes;
    // Sorted before the cut, so which changes are kept depends on area and path, not on the order
    // git gave them in.
    std::stable_sort(changes.begin(), changes.end(), [](const GitFileChange& a, const GitFileChange& b) {
        return a.area != b.area ? a.area < b.area : a.path < b.path;
    });
    parsed.isTruncated = changes.size() > std::size_t(GitChanges::changeLimit);
    if (parsed.isTruncated) changes.resize(GitChanges::changeLimit);
    if (withRecords) {
        // Made from the full output, not from the shortened list, so changes beyond the limit
        // still lead to new diffs.
        parsed.records = statusRecords(output);
        for (const QString& path : changedInWorkingTree(parsed.records))
            parsed.changedFiles << GitText::joined(top, path);
    }
    return parsed;
}

// The marks by path within the repository, and the paths to diff again (none: all of them).
struct Comparison {
    QHash<QString, QByteArray> marks;
    std::optional<QStringList> reread;
};

Comparison compared(const Memory& memory, const QString& top, const StatusRecords& records,
                    const std::optional<QHash<QString, QByteArray>>& found) {
    Comparison comparison;
    // Without marks an edit could go unseen, so the paths stay unset, which asks for a full diff.
    if (!found) return comparison;
    // The marks are keyed by the joined paths that were asked for. Cutting off the joined top
    // leaves the paths that the records are keyed by.
    const qsizetype topLength = GitText::joined(top, QString()).size();
    for (auto entry = found->cbegin(); entry != found->cend(); ++entry)
        comparison.marks.insert(entry.key().mid(topLength), entry.value());
    comparison.reread = rereads(memory, top, records, comparison.marks);
    return comparison;
}

// The line counts of each change and the totals, from the tables of the diffs.
GitChanges counted(GitChanges changes, const GitOutput::Numstat& unstaged, const GitOutput::Numstat& staged,
                   const std::optional<GitOutput::Numstat>& againstHead, const QHash<QString, qint64>& untracked) {
    DiffStat untrackedSum;
    for (GitFileChange& change : changes.changes) {
        switch (change.area) {
        case Area::unstaged: change.lines = unstaged.value(change.path); break;
        case Area::staged: change.lines = staged.value(change.path); break;
        case Area::untracked: {
            // Keyed by the joined path, as it was given to the host. A file beyond the count limit
            // or without a count keeps no lines and is left out of the total.
            const auto found = untracked.constFind(GitText::joined(changes.root, change.path));
            if (found == untracked.cend()) break;
            change.lines = DiffStat{*found, 0};
            untrackedSum += *change.lines;
            break;
        }
        // Conflicted files get no line counts of their own.
        case Area::conflicted: break;
        }
    }
    DiffStat headSum;
    // Against HEAD, a line that was staged and then removed again counts as nothing. The sum of
    // the two other tables would give one added and one removed, so it serves only when there is
    // no table against HEAD.
    if (againstHead) {
        for (auto entry = againstHead->cbegin(); entry != againstHead->cend(); ++entry)
            if (entry.value()) changes.headLines.insert(entry.key(), *entry.value());
        for (const DiffStat& value : std::as_const(changes.headLines)) headSum += value;
    } else {
        headSum = sum(staged) + sum(unstaged);
    }
    // Untracked files are in none of the diffs, so their lines are added here; they can only add,
    // never remove.
    changes.total = DiffStat{headSum.added + untrackedSum.added, headSum.removed};
    return changes;
}

}  // namespace

Platform::Task<std::optional<GitChanges>> read(QString root, std::shared_ptr<WorkspaceHost> host,
                                               std::shared_ptr<Memory> memory) {
    const double locateTimeout = 5, statusTimeout = 15;
    // Awaited alone, since the top and the prefix it gives are needed by the steps that follow.
    const std::optional<QByteArray> locateOutput =
        co_await Platform::awaitedOrDropped(host->runGit(locateArguments(), root, locateTimeout));
    if (!locateOutput) co_return std::nullopt;
    const std::optional<Location> location = located(*locateOutput, root);
    if (!location) co_return std::nullopt;
    const QString& top = location->topLevel;
    // A host that can't mark files gains nothing from waiting for the status.
    if (memory) {
        // An empty request tells whether the host can mark files at all. If not, only the local
        // pointer is dropped: the caller's memory stays as it was and the read goes on as if none
        // had been given.
        const QFuture<std::optional<QHash<QString, QByteArray>>> probe = host->fileMarks({});
        if (!(co_await Platform::awaitedOrDropped(probe))) memory = nullptr;
    }
    // Git runs in the project's own folder, `root`, not the repository's top.
    const QStringList restriction = GitText::projectPathspec(location->prefix);
    // The status and the staged diff start at once and are awaited further down. The staged diff
    // is always read in full, so the memory holds no table for it.
    QFuture<std::optional<QByteArray>> statusRun = host->runGit(statusArguments(restriction), root, statusTimeout);
    QFuture<std::optional<QByteArray>> stagedRun =
        host->runGit(diffNumstat({"--cached"}, restriction), root, statusTimeout);
    // Without a memory the diffs of the working tree run beside the status; with one they wait
    // for it, and for the marks of the files, to know which files they need.
    const auto diffs = [&](const QStringList& limits) {
        // The first run compares the working tree with the index, the second with HEAD; later code
        // relies on this order.
        return std::pair{host->runGit(diffNumstat({}, limits), root, statusTimeout),
                         host->runGit(diffNumstat({"HEAD"}, limits), root, statusTimeout)};
    };
    // Stays empty when the memory shows that no path needs a new diff.
    std::optional<std::pair<QFuture<std::optional<QByteArray>>, QFuture<std::optional<QByteArray>>>> fullDiffs;
    if (!memory) fullDiffs = diffs(restriction);
    QFuture<std::optional<std::vector<DirectoryEntry>>> listing =
        location->gitDirectory ? host->list(*location->gitDirectory)
                               : Platform::finished(std::optional<std::vector<DirectoryEntry>>());
    QFuture<std::optional<std::vector<GitWorktree>>> worktreeRun = GitWorktrees::list(root, host);

    const std::optional<QByteArray> statusOutput = co_await Platform::awaitedOrDropped(statusRun);
    // Without a status there is nothing to show, so the other runs started above are given up.
    if (!statusOutput) co_return std::nullopt;
    // Thousands of records are parsed, compared and counted off the interface thread.
    const QFuture<ParsedStatus> parsing = Platform::inBackground(
        [output = *statusOutput, top, withRecords = bool(memory)] { return parsedStatus(output, top, withRecords); });
    ParsedStatus parsed = co_await Platform::awaitedOrDropped(parsing);
    GitChanges changes;
    changes.root = top;
    changes.prefix = location->prefix;
    changes.branch = parsed.status.branch;
    changes.isTruncated = parsed.isTruncated;
    changes.changes = std::move(parsed.status.changes);

    GitOutput::Numstat unstaged, againstHead;
    std::optional<QByteArray> headOutput;
    if (memory) {
        // Moved out because the records are needed twice: for the comparison now and for the
        // memory afterwards.
        StatusRecords records = std::move(parsed.records);
        const QFuture<std::optional<QHash<QString, QByteArray>>> marking = host->fileMarks(parsed.changedFiles);
        const std::optional<QHash<QString, QByteArray>> found = co_await Platform::awaitedOrDropped(marking);
        const QFuture<Comparison> comparing =
            Platform::inBackground([memory, top, records, found] { return compared(*memory, top, records, found); });
        Comparison comparison = co_await Platform::awaitedOrDropped(comparing);
        QHash<QString, QByteArray> marks = std::move(comparison.marks);
        const std::optional<QStringList> reread = std::move(comparison.reread);
        // No list means a full diff of the project, a list with paths means a diff of those alone,
        // and an empty list means that git is not run at all.
        if (!reread || !reread->isEmpty()) fullDiffs = diffs(reread ? literalPaths(*reread) : restriction);
        std::optional<QByteArray> unstagedOutput;
        if (fullDiffs) {
            unstagedOutput = co_await Platform::awaitedOrDropped(fullDiffs->first);
            headOutput = co_await Platform::awaitedOrDropped(fullDiffs->second);
        } else {
            // Empty outputs stand for "nothing read again": merged with an empty list of paths,
            // they carry the remembered tables over unchanged.
            unstagedOutput = headOutput = QByteArray();
        }
        // Both outputs are needed, because the two tables are remembered together with the records
        // and marks they belong to.
        if (unstagedOutput && headOutput) {
            const QFuture<std::pair<GitOutput::Numstat, GitOutput::Numstat>> tabling =
                Platform::inBackground([memory, reread, unstagedOutput, headOutput] {
                    GitOutput::Numstat read = GitOutput::numstat(*unstagedOutput),
                                       readAgainstHead = GitOutput::numstat(*headOutput);
                    // With a list of paths the new tables cover just those and are laid over the
                    // old ones. A full read replaces the old tables outright.
                    if (reread) {
                        read = merged(memory->unstaged, *reread, read);
                        readAgainstHead = merged(memory->againstHead, *reread, readAgainstHead);
                    }
                    return std::pair{read, readAgainstHead};
                });
            // The background job reads the memory through the shared pointer, so it is overwritten
            // only after that job has been awaited. When the host gave no marks it is stored as
            // not valid, and the next read is a full one.
            std::tie(unstaged, againstHead) = co_await Platform::awaitedOrDropped(tabling);
            *memory = {
                top,        std::move(records.head), std::move(records.byPath), std::move(marks), unstaged, againstHead,
                bool(found)};
        } else {
            // After a failed diff the memory is emptied, so the next read starts from full diffs
            // instead of merging into tables that don't match.
            unstaged = GitOutput::numstat(unstagedOutput.value_or(QByteArray()));
            *memory = {};
        }
    } else {
        unstaged = GitOutput::numstat((co_await Platform::awaitedOrDropped(fullDiffs->first)).value_or(QByteArray()));
        headOutput = co_await Platform::awaitedOrDropped(fullDiffs->second);
        if (headOutput) againstHead = GitOutput::numstat(*headOutput);
    }
    const GitOutput::Numstat staged =
        GitOutput::numstat((co_await Platform::awaitedOrDropped(stagedRun)).value_or(QByteArray()));

    // Counting means reading the files, so their number and the amount read are limited. The
    // changes are sorted by now, so the first paths in order are the ones counted.
    QStringList untrackedPaths;
    for (const GitFileChange& change : changes.changes)
        if (change.area == Area::untracked && untrackedPaths.size() < untrackedCountLimit)
            untrackedPaths << GitText::joined(top, change.path);
    QHash<QString, qint64> counts;
    if (!untrackedPaths.isEmpty())
        counts = co_await Platform::awaitedOrDropped(host->lineCounts(untrackedPaths, untrackedReadLimit));

    // The changes are moved into the job and come back as its result, so they must not be used in
    // between. The table against HEAD is passed only when its diff gave output, since an empty
    // table would mean no changes.
    const QFuture<GitChanges> counting = Platform::inBackground(
        [changes = std::move(changes), unstaged, staged,
         againstHead = headOutput ? std::optional(againstHead) : std::nullopt,
         counts]() mutable { return counted(std::move(changes), unstaged, staged, againstHead, counts); });
    changes = co_await Platform::awaitedOrDropped(counting);

    // Git keeps files such as MERGE_HEAD in its directory while an operation is under way, so the
    // names alone are enough and no file is opened.
    if (const std::optional<std::vector<DirectoryEntry>> entries = co_await Platform::awaitedOrDropped(listing)) {
        QSet<QString> names;
        for (const DirectoryEntry& entry : *entries) names.insert(entry.name);
        changes.operation = gitRepositoryOperation(names);
    }
    // Taken from the status output already at hand, so the tracking state belongs to the same
    // moment as the changes and needs no further run.
    changes.tracking = GitOutput::branchStatus(*statusOutput);
    changes.worktrees = (co_await Platform::awaitedOrDropped(worktreeRun)).value_or(std::vector<GitWorktree>());
    co_return changes;
}

}  // namespace GitChangesReader
