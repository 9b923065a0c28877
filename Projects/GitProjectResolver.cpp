/*
 * Asks git for a folder's top level and its common directory and turns the two answers into a
 * ResolvedFolder, falling back to the unchanged path as a plain folder when git gives no usable
 * answer.
 */
#include "Projects/GitProjectResolver.h"

#include "Platform/Async/FutureWatch.h"

GitProjectResolver::GitProjectResolver(QString gitProgram, double timeout)
    : gitProgram_(std::move(gitProgram)), timeout_(timeout) {}

QFuture<ResolvedFolder> GitProjectResolver::resolve(QString path) {
    const QStringList arguments{QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"),
                                QStringLiteral("--show-toplevel"), QStringLiteral("--git-common-dir")};
    return Platform::mapped(
        LocalGit::git(arguments, path, timeout_, gitProgram_), [path](const LocalGit::Outcome& outcome) {
            const ResolvedFolder plain{path, Project::Kind::folder};
            if (!outcome) return plain;
            const QStringList lines = outcome->split(u'\n', Qt::SkipEmptyParts);
            // One line is expected for each of the two queries; a path that itself contains a line
            // break also ends up here as plain.
            if (lines.size() != 2) return plain;
            const QString gitSuffix = QStringLiteral("/.git");
            // From a linked worktree at /a/wt, git reports the top level /a/wt but the common
            // directory /a/repo/.git, which gives /a/repo. A common directory with another ending
            // leaves the top level as the root.
            const QString root = lines[1].endsWith(gitSuffix) ? lines[1].chopped(gitSuffix.size()) : lines[0];
            return ResolvedFolder{FolderPath::canonical(folderURL(root)), Project::Kind::git};
        });
}
