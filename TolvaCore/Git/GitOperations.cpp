/*
 * Carries out the git actions that change a repository or its remote: commit, rollback, clean,
 * push, pull, fetch and checkout. Small builders put together each argument list, and the
 * coroutines run them one after another through the host, stopping early where a later step
 * depends on an earlier one. Failures come back as results, either git's own or a made-up failed
 * run carrying a translated message, so callers handle both in one way. Nothing is remembered
 * between calls; smart checkout compares the stash before and after its own push instead.
 */
#include "TolvaCore/Git/GitOperations.h"

#include "TolvaCore/Git/GitText.h"

#include <QCoreApplication>

namespace GitOperations {

const QString updateMethodStorageKey = QStringLiteral("gitUpdateMethod");

namespace {

// Seconds. The long limit is for steps that may wait on a network or on commit hooks.
constexpr double stepTimeout = 60, longTimeout = 600, checkoutTimeout = 120, remoteTimeout = 10, countTimeout = 15;

GitRun emptySuccess() { return GitRun{0, {}, {}}; }

// Shaped like a git run that exited with 1, so the message reaches the user by the same way as
// git's own errors.
GitRun refusal(const char* message) { return GitRun{1, {}, QCoreApplication::translate("GitOperations", message)}; }

// No result at all counts as a failure too.
bool failed(const Result& run) { return !run || !run->succeeded(); }

// Paths are the repository's; a run is in the project's folder.
QStringList withPaths(QStringList arguments, const QStringList& paths, const QString& prefix) {
    // The "--" ends the options, so a file whose name starts with a dash stays a path.
    return arguments << QStringLiteral("--") << GitText::literalPathspecs(paths, prefix);
}

QStringList addArguments(const QStringList& paths, const QString& prefix) {
    return withPaths({QStringLiteral("add")}, paths, prefix);
}

// -A also records deletions, which matters when a merge was resolved by removing a file.
QStringList addAllArguments(const QStringList& paths, const QString& prefix) {
    return withPaths({QStringLiteral("add"), QStringLiteral("-A")}, paths, prefix);
}

QStringList commitArguments(bool amend, CommitOptions options, bool merging, const QStringList& paths,
                            const QString& prefix) {
    QStringList arguments{QStringLiteral("commit")};
    if (amend) arguments << QStringLiteral("--amend");
    if (options.signOff) arguments << QStringLiteral("--signoff");
    if (!options.runsHooks) arguments << QStringLiteral("--no-verify");
    // The message comes from standard input, so its length, line breaks or a leading dash can't
    // affect the command line.
    arguments << QStringLiteral("-F") << QStringLiteral("-");
    // Git refuses to commit chosen paths during a merge. The whole index is committed instead,
    // which is why commit() stages the paths first.
    if (merging) return arguments;
    // --only leaves out whatever else is staged. With --amend and no paths it rewrites just the
    // message; without --amend git rejects an empty selection.
    arguments << QStringLiteral("--only");
    return paths.isEmpty() ? arguments : withPaths(arguments, paths, prefix);
}

// Naming HEAD resets both the index and the file on disk, so staged edits go as well.
QStringList restoreArguments(const QStringList& paths, const QString& prefix) {
    return withPaths({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("HEAD")}, paths, prefix);
}

// --cached takes the paths out of the index and leaves the files on disk. -f is needed because git
// otherwise refuses when the staged content differs from both the file and HEAD.
QStringList unstageArguments(const QStringList& paths, const QString& prefix) {
    return withPaths({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("--cached"), QStringLiteral("-f")},
                     paths, prefix);
}

QStringList cleanArguments(const QStringList& paths, const QString& prefix) {
    return withPaths({QStringLiteral("clean"), QStringLiteral("-f"), QStringLiteral("-q")}, paths, prefix);
}

// Unlike a plain force, the lease makes git refuse when the remote branch has moved from where the
// remote-tracking branch last saw it.
QStringList pushArguments(bool force) {
    QStringList arguments{QStringLiteral("push")};
    if (force) arguments << QStringLiteral("--force-with-lease");
    return arguments;
}

// A remote's name comes from the repository's configuration, where "--force" is a name too.
QStringList publishArguments(bool force, const QString& remote, const QString& branch) {
    // Options have to come before --end-of-options, after which only the remote and refspec
    // follow. For "origin" and "topic" the list ends in "origin HEAD:refs/heads/topic"; the full
    // name lets git create the branch without guessing what kind of reference is meant.
    return pushArguments(force) << QStringLiteral("--set-upstream") << QStringLiteral("--end-of-options") << remote
                                << QStringLiteral("HEAD:refs/heads/") + branch;
}

// One of the two methods is always named, so the user's pull.rebase setting doesn't decide.
QStringList pullArguments(GitUpdateMethod method, bool autostash) {
    QStringList arguments{QStringLiteral("pull"), method == GitUpdateMethod::rebase ? QStringLiteral("--rebase")
                                                                                    : QStringLiteral("--no-rebase")};
    if (autostash) arguments << QStringLiteral("--autostash");
    return arguments;
}

// The range leaves out the starting commit itself, so a start equal to HEAD counts 0.
QStringList countArguments(const QString& since) {
    return {QStringLiteral("rev-list"), QStringLiteral("--count"), since + QStringLiteral("..HEAD")};
}

QStringList remoteArguments() { return {QStringLiteral("remote")}; }

QStringList fetchArguments() { return {QStringLiteral("fetch"), QStringLiteral("--all"), QStringLiteral("--prune")}; }

// Untracked files are stashed too, since one of them can block a checkout that would write the
// same path.
QStringList stashPushArguments() {
    return {QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("--include-untracked"),
            QStringLiteral("-m"), QStringLiteral("Tolva smart checkout")};
}

QStringList stashPopArguments() { return {QStringLiteral("stash"), QStringLiteral("pop")}; }

// With --verify and -q a missing reference is a silent exit with 1, which stashTip() relies on to
// tell "no stash" from an error.
QStringList stashTipArguments() {
    return {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("-q"),
            QStringLiteral("refs/stash")};
}

// A name a remote may have given a leading "-" would be read as an option ("-f" drops local
// changes), and checkout keeps "--end-of-options" as an argument. Such a local branch is
// switched to by switch, which ends its options there; checking out its full reference
// would leave HEAD detached. Any other such name goes by its full reference, which git
// reads only as a revision.
QStringList localBranchArguments(const QString& name) {
    if (name.startsWith(u'-'))
        return {QStringLiteral("switch"), QStringLiteral("-q"), QStringLiteral("--end-of-options"), name};
    return {QStringLiteral("checkout"), QStringLiteral("-q"), name};
}

QString revision(const QString& name, const QString& refname) { return name.startsWith(u'-') ? refname : name; }

// Used when the branch has no upstream to go by, so "origin" is preferred and the first listed
// remote is the fallback.
std::optional<QString> chosenRemote(const QByteArray& output) {
    const QStringList remotes = GitText::nonEmptyLines(QString::fromUtf8(output));
    if (remotes.contains(QStringLiteral("origin"))) return QStringLiteral("origin");
    if (remotes.isEmpty()) return std::nullopt;
    return remotes.first();
}

// Accepts one whole number with an optional sign: "12" and a line break gives 12, while empty
// output, a lone "+" or "12a" gives none. A value too large for 64 bits also gives none rather
// than a wrong count.
std::optional<qint64> decimal(const QByteArray& output) {
    const QString text = QString::fromUtf8(output).trimmed();
    const qsizetype digitsFrom = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
    if (text.size() == digitsFrom) return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

QString rawValue(GitUpdateMethod method) {
    return method == GitUpdateMethod::rebase ? QStringLiteral("rebase") : QStringLiteral("merge");
}

// Searches by rawValue() so the two directions can't drift apart; unknown text gives none and
// leaves the default to the caller.
std::optional<GitUpdateMethod> updateMethod(const QString& raw) {
    for (GitUpdateMethod method : {GitUpdateMethod::merge, GitUpdateMethod::rebase})
        if (rawValue(method) == raw) return method;
    return std::nullopt;
}

// Runs up to three steps: add the untracked files, stage everything chosen if a merge is under
// way, then commit. A failed step is returned at once and the later ones don't run.
Platform::Task<Result> commit(std::vector<LocalChange> changes, QString message, bool amend, CommitOptions options,
                              std::optional<GitRepositoryOperation> operation, QString directory, QString prefix,
                              Host host) {
    QStringList untracked, paths;
    for (const LocalChange& change : changes) {
        // A commit limited to paths accepts only files git already knows, so untracked ones are
        // added first. They stay in the full list as well, or the commit would leave them out.
        if (change.isUntracked()) untracked << change.path;
        paths << change.paths();
    }
    if (!untracked.isEmpty()) {
        const Result added = co_await Platform::awaitedOrDropped(
            host->gitOperation(addArguments(untracked, prefix), directory, stepTimeout, std::nullopt));
        if (failed(added)) co_return added;
    }
    // Only a merge changes the form of the commit; any other operation in progress commits by path
    // as usual.
    const bool merging = operation == GitRepositoryOperation::merging;
    if (merging && !paths.isEmpty()) {
        const Result added = co_await Platform::awaitedOrDropped(
            host->gitOperation(addAllArguments(paths, prefix), directory, stepTimeout, std::nullopt));
        if (failed(added)) co_return added;
    }
    co_return co_await Platform::awaitedOrDropped(host->gitOperation(
        commitArguments(amend, options, merging, paths, prefix), directory, longTimeout, (message + u'\n').toUtf8()));
}

// Sorts the changes into paths to bring back from HEAD and paths to take out of the index, then
// handles the two groups in that order. Deleting comes last, so a failed git step leaves the added
// files on disk.
Platform::Task<Result> rollback(std::vector<LocalChange> changes, bool hasCommits, bool deletingAddedFiles,
                                QString directory, QString prefix, Host host, Deleter remove) {
    using Kind = GitFileChange::Kind;
    QStringList restore, unstage;
    for (const LocalChange& change : changes) {
        switch (change.kind) {
        case Kind::modified:
        case Kind::deleted:
        case Kind::typeChanged: restore << change.path; break;
        case Kind::renamed:
            // A rename is undone from both ends: for a.txt renamed to b.txt, a.txt is restored and
            // b.txt is unstaged.
            if (change.originalPath) restore << *change.originalPath;
            unstage << change.path;
            break;
        case Kind::added:
        case Kind::copied: unstage << change.path; break;
        // Neither kind is touched here. If the changes hold nothing else, no command runs and the
        // result is a success.
        case Kind::untracked:
        case Kind::conflicted: break;
        }
    }
    if (!hasCommits) {
        // Nothing to restore from without a HEAD.
        unstage << restore;
        // Emptied so that the checkout from HEAD below is skipped.
        restore.clear();
    }
    if (!restore.isEmpty()) {
        const Result restored = co_await Platform::awaitedOrDropped(
            host->gitOperation(restoreArguments(restore, prefix), directory, stepTimeout, std::nullopt));
        if (failed(restored)) co_return restored;
    }
    if (!unstage.isEmpty()) {
        const Result unstaged = co_await Platform::awaitedOrDropped(
            host->gitOperation(unstageArguments(unstage, prefix), directory, stepTimeout, std::nullopt));
        if (failed(unstaged)) co_return unstaged;
        // The deleter's result becomes the result of the whole rollback. Without this flag the
        // files stay on disk as untracked ones.
        if (deletingAddedFiles) co_return co_await Platform::awaitedOrDropped(remove(unstage));
    }
    co_return emptySuccess();
}

Platform::Task<Result> clean(QStringList paths, QString directory, QString prefix, Host host) {
    co_return co_await Platform::awaitedOrDropped(
        host->gitOperation(cleanArguments(paths, prefix), directory, stepTimeout, std::nullopt));
}

// With an upstream, git works out the target itself, and only the upstream's presence matters
// here. Otherwise the branch is published under its own name to a chosen remote and gets that as
// its upstream.
Platform::Task<Result> push(bool force, std::optional<QString> upstream, std::optional<QString> branch,
                            QString directory, Host host) {
    if (upstream)
        co_return co_await Platform::awaitedOrDropped(
            host->gitOperation(pushArguments(force), directory, longTimeout, std::nullopt));
    if (!branch) co_return refusal(QT_TRANSLATE_NOOP("GitOperations", "Check out a branch before publishing."));
    const std::optional<QString> remote = co_await pushRemote(directory, host);
    if (!remote) co_return refusal(QT_TRANSLATE_NOOP("GitOperations", "This repository has no remote to push to."));
    co_return co_await Platform::awaitedOrDropped(
        host->gitOperation(publishArguments(force, *remote, *branch), directory, longTimeout, std::nullopt));
}

Platform::Task<std::optional<QString>> pushRemote(QString directory, Host host) {
    const std::optional<QByteArray> output =
        co_await Platform::awaitedOrDropped(host->runGit(remoteArguments(), directory, remoteTimeout));
    if (!output) co_return std::nullopt;
    co_return chosenRemote(*output);
}

Platform::Task<Result> pull(GitUpdateMethod method, QString directory, Host host) {
    const Result first = co_await Platform::awaitedOrDropped(
        host->gitOperation(pullArguments(method, true), directory, longTimeout, std::nullopt));
    // Some gits reject --autostash for a merging pull and name the option in the error, so the
    // pull is tried once more without it. Other failures are returned as they are, and so is a run
    // that gave no result.
    if (first && !first->succeeded() && first->error.contains(QLatin1String("autostash")))
        co_return co_await Platform::awaitedOrDropped(
            host->gitOperation(pullArguments(method, false), directory, longTimeout, std::nullopt));
    co_return first;
}

// None means the count isn't known, which is different from 0 for no new commits.
Platform::Task<std::optional<qint64>> commitCount(std::optional<QString> since, QString directory, Host host) {
    if (!since) co_return std::nullopt;
    const std::optional<QByteArray> output =
        co_await Platform::awaitedOrDropped(host->runGit(countArguments(*since), directory, countTimeout));
    if (!output) co_return std::nullopt;
    co_return decimal(*output);
}

Platform::Task<Result> fetch(QString directory, Host host) {
    co_return co_await Platform::awaitedOrDropped(
        host->gitOperation(fetchArguments(), directory, longTimeout, std::nullopt));
}

namespace {

// The stash's tip; empty without a stash, none when git could not read it.
Platform::Task<std::optional<QByteArray>> stashTip(QString directory, Host host) {
    // Uses the call that returns status and error text, because the bytes alone couldn't tell a
    // missing stash from a failed read.
    const Result run =
        co_await Platform::awaitedOrDropped(host->git(stashTipArguments(), directory, checkoutTimeout, std::nullopt));
    if (!run) co_return std::nullopt;
    if (run->succeeded()) co_return run->output;
    // A missing reference is a quiet 1; anything else is a stash git could not read.
    if (run->status == 1 && run->output.isEmpty() && run->error.isEmpty()) co_return QByteArray();
    co_return std::nullopt;
}

}  // namespace

// Stashes the local changes, checks out, then puts the changes back. If the tip goes from a1 to
// b2, this call made an entry and pops it; if it is the same before and after, there is nothing of
// its own to pop.
Platform::Task<Result> smartCheckout(QStringList arguments, QString directory, Host host) {
    // A push with nothing to stash makes no entry; popping then would apply an older,
    // unrelated stash. The stash's tip before and after tells whether this push made one.
    const std::optional<QByteArray> before = co_await stashTip(directory, host);
    if (!before)
        co_return refusal(QT_TRANSLATE_NOOP("GitOperations", "Couldn't read git's stash, so nothing was changed."));
    const Result stashed = co_await Platform::awaitedOrDropped(
        host->gitOperation(stashPushArguments(), directory, checkoutTimeout, std::nullopt));
    // Stops before the checkout, since the changes are not known to be put away.
    if (failed(stashed)) co_return stashed;
    const std::optional<QByteArray> after = co_await stashTip(directory, host);
    // The changes may be in the stash now: checked out without them, they would seem lost.
    if (!after)
        co_return refusal(QT_TRANSLATE_NOOP(
            "GitOperations", "Couldn't read git's stash after putting your changes there, so nothing was checked out. "
                             "Your changes may be in the stash."));
    const Result checkout =
        co_await Platform::awaitedOrDropped(host->gitOperation(arguments, directory, checkoutTimeout, std::nullopt));
    if (after == before) co_return checkout;
    // Runs even when the checkout failed, so the changes return to the branch they came from.
    const Result popped = co_await Platform::awaitedOrDropped(
        host->gitOperation(stashPopArguments(), directory, checkoutTimeout, std::nullopt));
    // A failed checkout is the cause worth reporting; after a good one, the pop's result tells
    // whether the changes came back.
    co_return failed(checkout) ? checkout : popped;
}

// Picks the form by the kind of reference. Choosing origin/dev switches to the local dev if there
// is one, and otherwise creates it with --track.
QStringList checkoutArguments(const GitBranchList::Branch& branch, const QSet<QString>& localNames) {
    QStringList arguments{QStringLiteral("checkout"), QStringLiteral("-q")};
    if (branch.remoteName()) {
        const QString local = branch.nameOnRemote();
        // Tracking again would fail here, as git won't create a branch that already exists.
        if (localNames.contains(local)) return localBranchArguments(local);
        return arguments << QStringLiteral("--track") << branch.name;
    }
    if (branch.refname.startsWith(QStringLiteral("refs/heads/"))) return localBranchArguments(branch.name);
    // What is left, such as a tag, is checked out by name and leaves HEAD detached.
    return arguments << revision(branch.name, branch.refname);
}

// Expects a path relative to the ignore file's folder, without a leading slash. The slash added
// here ties the pattern to that folder, and also keeps a name starting with "#" or "!" from being
// read as a comment or an exception.
QString ignorePattern(const QString& path) {
    QString pattern = QStringLiteral("/");
    for (const QChar c : path) {
        // Escapes what git would treat as a wildcard: "a[1].txt" becomes "/a\[1\].txt".
        if (QStringView(u"*?[]\\").contains(c)) pattern += u'\\';
        // A line break would end the pattern and start another; one character stands in.
        pattern += c == u'\n' || c == u'\r' ? QChar(u'?') : c;
    }
    // Git drops unescaped spaces at the end of a pattern. Escaping the last one is enough, as
    // those before it are then no longer at the end.
    if (pattern.endsWith(u' ')) pattern.insert(pattern.size() - 1, u'\\');
    return pattern;
}

}  // namespace GitOperations
