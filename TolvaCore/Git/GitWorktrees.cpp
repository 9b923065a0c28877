/*
 * Reads git's worktree list into records and finds the one a path lies in. list runs git and hands
 * its output to parse; the lookups then search the resulting vector, the one that takes a root by
 * asking the other twice. Paths are compared through normalizedPath, but the entry returned keeps
 * its path as listed.
 */
#include "TolvaCore/Git/GitWorktrees.h"

#include "Platform/Async/FutureWatch.h"

#include <QStringList>

#include <algorithm>

namespace GitWorktrees {

QFuture<std::optional<std::vector<GitWorktree>>> list(const QString& directory, std::shared_ptr<WorkspaceGit> host) {
    const double timeout = 5;
    return Platform::mapped(
        host->runGit({QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain")}, directory,
                     timeout),
        [](const std::optional<QByteArray>& output) -> std::optional<std::vector<GitWorktree>> {
            if (!output) return std::nullopt;
            return parse(*output);
        });
}

std::vector<GitWorktree> parse(QByteArrayView output) {
    std::vector<GitWorktree> worktrees;
    std::optional<GitWorktree> open;
    bool skipped = false;
    const auto close = [&] {
        // Does nothing when no entry is open, so a blank line, the next "worktree " line and the
        // end of the output can each call it in turn.
        if (open && !skipped) worktrees.push_back(std::move(*open));
        open.reset();
    };
    for (const QString& line : QString::fromUtf8(output).split(u'\n')) {
        if (line.startsWith(QStringLiteral("worktree "))) {
            close();
            open = GitWorktree{line.mid(9), std::nullopt, std::nullopt, std::nullopt};
            skipped = false;
        } else if (line.startsWith(QStringLiteral("HEAD ")) && open) {
            const QString hash = line.mid(5);
            // Git prints an all-zero hash for a worktree without a commit yet; it becomes none
            // here.
            const bool zeros = std::all_of(hash.begin(), hash.end(), [](QChar c) { return c == u'0'; });
            open->head = zeros ? std::nullopt : std::optional(hash);
        } else if (line.startsWith(QStringLiteral("branch ")) && open) {
            QString ref = line.mid(7);
            if (ref.startsWith(QStringLiteral("refs/heads/"))) ref.remove(0, 11);
            open->branch = ref;
        } else if (line == QStringLiteral("bare") || line.startsWith(QStringLiteral("prunable"))) {
            // Only marked, as the entry stays open for its remaining lines; close then drops it.
            skipped = true;
        } else if (line.isEmpty()) {
            close();
            skipped = false;
        }
    }
    // Stores the last entry when no blank line follows it.
    close();
    return worktrees;
}

QString normalizedPath(const QString& path) {
    QString normal = path;
    while (normal.size() > 1 && normal.endsWith(u'/')) normal.chop(1);
    // On macOS /var, /tmp and /etc are links into /private, so one folder can be spelled two ways;
    // /private/tmp/a becomes /tmp/a.
    for (const QString& folder :
         {QStringLiteral("/private/var"), QStringLiteral("/private/tmp"), QStringLiteral("/private/etc")})
        if (normal == folder || normal.startsWith(folder + u'/')) return normal.mid(8);
    return normal;
}

std::optional<GitWorktree> worktree(const QString& path, const std::vector<GitWorktree>& worktrees) {
    const QString given = normalizedPath(path);
    const GitWorktree* found = nullptr;
    qsizetype foundLength = -1;
    for (const GitWorktree& candidate : worktrees) {
        const QString folder = normalizedPath(candidate.path);
        // The slash keeps /w/app from holding /w/app2; "/" already ends in one.
        const bool holds = given == folder || given.startsWith(folder == QStringLiteral("/") ? folder : folder + u'/');
        // The longest folder wins, so a worktree nested in another is found whatever the order of
        // the list.
        if (holds && folder.size() > foundLength) {
            found = &candidate;
            foundLength = folder.size();
        }
    }
    if (!found) return std::nullopt;
    return *found;
}

std::optional<GitWorktree> worktree(const QString& directory, const QString& root,
                                    const std::vector<GitWorktree>& worktrees) {
    std::optional<GitWorktree> holding = worktree(directory, worktrees);
    if (!holding) return std::nullopt;
    const std::optional<GitWorktree> own = worktree(root, worktrees);
    // A root that no listed worktree holds rules nothing out, and the holding one is returned.
    if (own && own->path == holding->path) return std::nullopt;
    return holding;
}

}  // namespace GitWorktrees
