#include "TolvaCore/Git/GitChangesReader.h"

#include "Platform/FutureWatch.h"
#include "TolvaCore/Git/GitOutput.h"
#include "TolvaCore/Git/GitText.h"
#include "TolvaCore/Git/GitWorktrees.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace GitChangesReader {
namespace {

using Area = GitFileChange::Area;

struct Location {
    QString topLevel;
    QString prefix;
    std::optional<QString> gitDirectory;
};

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

QStringList diffNumstat(const QStringList& extra, const QStringList& restriction) {
    return QStringList{QStringLiteral("-c"), QStringLiteral("diff.autoRefreshIndex=false"), QStringLiteral("diff"),
                       QStringLiteral("--numstat"), QStringLiteral("-z"), QStringLiteral("-M")} +
           extra + restriction;
}

QStringList locateArguments() {
    return {QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel"), QStringLiteral("--show-prefix"),
            QStringLiteral("--git-dir")};
}

QStringList statusArguments(const QStringList& restriction) {
    return QStringList{QStringLiteral("status"), QStringLiteral("--porcelain=v2"), QStringLiteral("-z"),
                       QStringLiteral("--branch"), QStringLiteral("--untracked-files=all")} +
           restriction;
}

DiffStat sum(const GitOutput::Numstat& table) {
    DiffStat total;
    for (const std::optional<DiffStat>& value : table)
        if (value) total += *value;
    return total;
}

}  // namespace

Platform::Async<std::optional<GitChanges>> read(QString root, std::shared_ptr<WorkspaceHost> host) {
    const double locateTimeout = 5, statusTimeout = 15;
    const std::optional<QByteArray> locateOutput = co_await host->runGit(locateArguments(), root, locateTimeout);
    if (!locateOutput) co_return std::nullopt;
    const std::optional<Location> location = located(*locateOutput, root);
    if (!location) co_return std::nullopt;
    const QString& top = location->topLevel;
    // Git runs in the project's own folder, `root`, not the repository's top.
    const QStringList restriction = GitText::projectPathspec(location->prefix);
    QFuture<std::optional<QByteArray>> statusRun = host->runGit(statusArguments(restriction), root, statusTimeout);
    QFuture<std::optional<QByteArray>> unstagedRun = host->runGit(diffNumstat({}, restriction), root, statusTimeout);
    QFuture<std::optional<QByteArray>> stagedRun =
        host->runGit(diffNumstat({"--cached"}, restriction), root, statusTimeout);
    QFuture<std::optional<QByteArray>> headRun =
        host->runGit(diffNumstat({"HEAD"}, restriction), root, statusTimeout);
    QFuture<std::optional<std::vector<DirectoryEntry>>> listing =
        location->gitDirectory ? host->list(*location->gitDirectory)
                               : Platform::finished(std::optional<std::vector<DirectoryEntry>>());
    QFuture<std::optional<std::vector<GitWorktree>>> worktreeRun = GitWorktrees::list(root, host);

    const std::optional<QByteArray> statusOutput = co_await statusRun;
    if (!statusOutput) co_return std::nullopt;
    GitOutput::Status status = GitOutput::status(*statusOutput);
    std::stable_sort(status.changes.begin(), status.changes.end(), [](const GitFileChange& a, const GitFileChange& b) {
        return a.area != b.area ? a.area < b.area : a.path < b.path;
    });
    GitChanges changes;
    changes.root = top;
    changes.prefix = location->prefix;
    changes.branch = status.branch;
    changes.isTruncated = status.changes.size() > std::size_t(GitChanges::changeLimit);
    if (changes.isTruncated) status.changes.resize(GitChanges::changeLimit);
    changes.changes = std::move(status.changes);

    const GitOutput::Numstat unstaged = GitOutput::numstat((co_await unstagedRun).value_or(QByteArray()));
    const GitOutput::Numstat staged = GitOutput::numstat((co_await stagedRun).value_or(QByteArray()));

    QStringList untrackedPaths;
    for (const GitFileChange& change : changes.changes)
        if (change.area == Area::untracked && untrackedPaths.size() < untrackedCountLimit)
            untrackedPaths << GitText::joined(top, change.path);
    QHash<QString, qint64> counts;
    if (!untrackedPaths.isEmpty()) counts = co_await host->lineCounts(untrackedPaths, untrackedReadLimit);

    DiffStat untrackedSum;
    for (GitFileChange& change : changes.changes) {
        switch (change.area) {
        case Area::unstaged: change.lines = unstaged.value(change.path); break;
        case Area::staged: change.lines = staged.value(change.path); break;
        case Area::untracked: {
            const auto found = counts.constFind(GitText::joined(top, change.path));
            if (found == counts.cend()) break;
            change.lines = DiffStat{*found, 0};
            untrackedSum += *change.lines;
            break;
        }
        case Area::conflicted: break;
        }
    }

    DiffStat headSum;
    if (const std::optional<QByteArray> headOutput = co_await headRun) {
        const GitOutput::Numstat head = GitOutput::numstat(*headOutput);
        for (auto entry = head.cbegin(); entry != head.cend(); ++entry)
            if (entry.value()) changes.headLines.insert(entry.key(), *entry.value());
        for (const DiffStat& value : std::as_const(changes.headLines)) headSum += value;
    } else {
        headSum = sum(staged) + sum(unstaged);
    }
    changes.total = DiffStat{headSum.added + untrackedSum.added, headSum.removed};

    if (const std::optional<std::vector<DirectoryEntry>> entries = co_await listing) {
        QSet<QString> names;
        for (const DirectoryEntry& entry : *entries) names.insert(entry.name);
        changes.operation = gitRepositoryOperation(names);
    }
    changes.tracking = GitOutput::branchStatus(*statusOutput);
    changes.worktrees = (co_await worktreeRun).value_or(std::vector<GitWorktree>());
    co_return changes;
}

}  // namespace GitChangesReader
