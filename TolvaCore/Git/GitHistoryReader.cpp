/*
 * Builds git command lines for history queries, runs them through the host and parses what they
 * print into commits, branches, file lists and a web address. The small argument builders and
 * output readers hold no state, and the coroutines below join one of each around an awaited run.
 * Reading a commit's details chains several runs, since the diff can't be asked for until the
 * parent is known. Only the paged log keeps state between calls: either an open stream or a count
 * of the rows already read.
 */
#include "TolvaCore/Git/GitHistoryReader.h"

#include "TolvaCore/Git/GitOutput.h"
#include "TolvaCore/Git/GitRemoteURL.h"
#include "TolvaCore/Git/GitText.h"

namespace GitHistoryReader {

// The control characters let names and subjects hold spaces, commas or tabs without splitting a
// field. LogPages::next() cuts its stream at the same 0x1E, so the two must change together.
const QString logFormat = QStringLiteral("--format=%H%x1f%P%x1f%an%x1f%ae%x1f%at%x1f%D%x1f%s%x1e");

namespace {

// Seconds each run may take.
constexpr double pageTimeout = 30, filterTimeout = 60, readTimeout = 15, containsTimeout = 30, filesTimeout = 30,
                 remoteTimeout = 10, upkeepTimeout = 300;

// The "no" options override a user's configuration, which could otherwise put color codes or
// signature checks among the records. Full decoration makes %D print whole reference names, so a
// branch and a tag of the same name stay distinct.
QStringList logStart() {
    return {QStringLiteral("log"), QStringLiteral("--no-color"), QStringLiteral("--no-show-signature"),
            QStringLiteral("--decorate=full"), logFormat};
}

// Without an upstream, what counts as unpushed is whatever HEAD reaches and no remote-tracking
// branch does: with commits A, B, C and a remote branch at B, that is C alone.
QStringList unpushedArguments(int limit, bool hasUpstream) {
    QStringList arguments = logStart() + QStringList{QStringLiteral("-n"), QString::number(limit)};
    if (hasUpstream)
        arguments << QStringLiteral("@{upstream}..HEAD");
    else
        arguments << QStringLiteral("HEAD") << QStringLiteral("--not") << QStringLiteral("--remotes");
    return arguments;
}

// The closing "--" makes git read the argument as a revision even when a file has the same name.
QStringList commitArguments(const QString& revision) {
    return logStart() + QStringList{QStringLiteral("-n"), QStringLiteral("1"), revision, QStringLiteral("--")};
}

QStringList unpushedHashArguments() { return {QStringLiteral("rev-list"), QStringLiteral("@{upstream}..HEAD")}; }

QStringList containingArguments(const QString& hash) {
    return {QStringLiteral("branch"), QStringLiteral("-a"), QStringLiteral("--no-color"), QStringLiteral("--contains"),
            hash};
}

QStringList parentArguments(const QString& hash) {
    return {QStringLiteral("rev-list"), QStringLiteral("--parents"), QStringLiteral("-n"), QStringLiteral("1"), hash};
}

QStringList messageArguments(const QString& hash) {
    return {QStringLiteral("show"),        QStringLiteral("-s"),
            QStringLiteral("--no-color"),  QStringLiteral("--no-show-signature"),
            QStringLiteral("--format=%B"), hash};
}

// The listing options have to stand between the base arguments and the revisions. -z keeps unusual
// paths unquoted, and using the same -M for both listings lets details() match their files by
// path.
QStringList fileArguments(const std::pair<QStringList, QStringList>& diff, const char* listing, const QString& path) {
    return diff.first + QStringList{QString::fromLatin1(listing), QStringLiteral("-z"), QStringLiteral("-M")} +
           diff.second + pathspec(path);
}

QStringList remoteArguments() { return {QStringLiteral("remote")}; }

QStringList remoteURLArguments(const QString& remote) {
    return {QStringLiteral("remote"), QStringLiteral("get-url"), remote};
}

// None means git didn't run; a run that failed is an empty page. A log of HEAD before the first
// commit exits with an error, so it reads as no commits.
std::optional<std::vector<GitCommit>> page(const std::optional<GitRun>& run) {
    if (!run) return std::nullopt;
    if (!run->succeeded()) return std::vector<GitCommit>();
    return GitOutput::commits(run->output);
}

// A piece without a status counts as a good one. A nonzero status gives an empty page even if
// records came with it.
std::optional<std::vector<GitCommit>> page(const std::optional<GitStream::Piece>& piece) {
    if (!piece) return std::nullopt;
    if (piece->status.value_or(0) != 0) return std::vector<GitCommit>();
    return GitOutput::commits(piece->records);
}

// The line is the commit's own hash followed by its parents: "c3 b2 a1" gives b2, and a root
// commit's lone "c3" gives none.
std::optional<QString> firstParent(const QByteArray& output) {
    const QStringList pieces = QString::fromUtf8(output).simplified().split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 2) return std::nullopt;
    return pieces[1];
}

// Covers both a message that could not be read and one that is blank.
QString messageOr(const std::optional<QByteArray>& output, const QString& subject) {
    const QString message = QString::fromUtf8(output.value_or(QByteArray())).trimmed();
    return message.isEmpty() ? subject : message;
}

}  // namespace

// External diff and text conversion programs are turned off so that a user's setup can't change
// the output. The parent comes first, so the diff shows what the commit did and not its reverse.
std::pair<QStringList, QStringList> diffArguments(const QString& hash, const std::optional<QString>& parent) {
    if (parent)
        return {{QStringLiteral("-c"), QStringLiteral("diff.autoRefreshIndex=false"), QStringLiteral("diff"),
                 QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv")},
                {*parent, hash}};
    // --root makes git list a parentless commit's files at all, -r goes into folders instead of
    // naming them, and --no-commit-id drops the hash line that would otherwise precede the file
    // records.
    return {{QStringLiteral("diff-tree"), QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff"),
             QStringLiteral("--no-textconv"), QStringLiteral("--root"), QStringLiteral("-r"),
             QStringLiteral("--no-commit-id")},
            {hash}};
}

// The literal mark stops git from reading a name such as "a[1].txt" as a wildcard.
QStringList pathspec(const QString& path) {
    if (path.isEmpty()) return {};
    return {QStringLiteral("--"), QStringLiteral(":(literal)") + path};
}

QStringList branchNames(const QString& output) {
    QStringList names;
    for (const QString& line : GitText::nonEmptyLines(output)) {
        // Git puts a two-character marker column before each name, so "* main" becomes "main".
        QString name = line.mid(2).trimmed();
        // Skips entries that aren't branches of their own: "remotes/origin/HEAD -> origin/main" is
        // a pointer to one, and "(HEAD detached at 1a2b3c)" is a state.
        if (name.isEmpty() || name.contains(QStringLiteral(" -> ")) || name.startsWith(u'(')) continue;
        if (name.startsWith(QStringLiteral("remotes/"))) name.remove(0, 8);
        names << name;
    }
    return names;
}

// The upstream's remote wins, then "origin", then the first listed. The slash in the comparison
// keeps "origin" from matching an upstream "origin2/main".
std::optional<QString> chosenRemote(const QStringList& remotes, const std::optional<QString>& upstream) {
    if (upstream)
        for (const QString& remote : remotes)
            if (upstream->startsWith(remote + u'/')) return remote;
    if (remotes.contains(QStringLiteral("origin"))) return QStringLiteral("origin");
    if (remotes.isEmpty()) return std::nullopt;
    return remotes.first();
}

Platform::Task<std::optional<std::vector<GitCommit>>> log(GitLogFilter filter, int skip, int limit, QString root,
                                                          Host host) {
    co_return page(co_await Platform::awaitedOrDropped(
        host->git(filter.arguments(skip, limit), root, filterTimeout, std::nullopt)));
}

// The stream is started from the members, not from the moved-out parameters, so the filter and
// folder must stay declared before it in the class.
LogPages::LogPages(GitLogFilter filter, QString root, Host host)
    : filter_(std::move(filter)), root_(std::move(root)), host_(std::move(host)),
      stream_(host_->gitStream(filter_.arguments(), root_)) {}

// Taking the shared pointer by value keeps the pages alive while the coroutine waits. Wait for one
// page before asking for the next: the row count moves only after the run ends, so overlapping
// calls would skip the same rows.
Platform::Task<std::optional<std::vector<GitCommit>>> LogPages::next(std::shared_ptr<LogPages> pages, int limit) {
    if (!pages->stream_) {
        std::optional<std::vector<GitCommit>> commits =
            co_await log(pages->filter_, pages->read_, limit, pages->root_, pages->host_);
        // With a limit of 100, full pages skip 0, 100, 200 and so on. A failed run adds nothing,
        // so the next call asks for the same page again.
        if (commits) pages->read_ += int(commits->size());
        co_return commits;
    }
    co_return page(co_await Platform::awaitedOrDropped(pages->stream_->read(limit, '\x1e', filterTimeout)));
}

Platform::Task<void> updateCommitGraph(QString root, Host host) {
    // git's upkeep skips a repository whose graph is fresh, or whose settings turn the graph off.
    const QStringList arguments = {QStringLiteral("maintenance"), QStringLiteral("run"),
                                   QStringLiteral("--task=commit-graph"), QStringLiteral("--auto"),
                                   QStringLiteral("--quiet")};
    // The outcome is ignored, because a log gives the same commits without the graph, only more
    // slowly.
    co_await Platform::awaitedOrDropped(host->gitOperation(arguments, root, upkeepTimeout, std::nullopt));
}

// Pass hasUpstream only for a branch that has one; otherwise git can't resolve the range and the
// result is an empty list.
Platform::Task<std::optional<std::vector<GitCommit>>> unpushedCommits(int limit, bool hasUpstream, QString root,
                                                                      Host host) {
    co_return page(co_await Platform::awaitedOrDropped(
        host->git(unpushedArguments(limit, hasUpstream), root, pageTimeout, std::nullopt)));
}

Platform::Task<std::optional<GitCommit>> commit(QString revision, QString root, Host host) {
    const std::optional<QByteArray> output =
        co_await Platform::awaitedOrDropped(host->runGit(commitArguments(revision), root, readTimeout));
    if (!output) co_return std::nullopt;
    std::vector<GitCommit> commits = GitOutput::commits(*output);
    if (commits.empty()) co_return std::nullopt;
    co_return std::move(commits.front());
}

Platform::Task<std::optional<GitBranchList>> branches(QString root, Host host) {
    const std::optional<QByteArray> output =
        co_await Platform::awaitedOrDropped(host->runGit(GitBranchList::arguments(), root, readTimeout));
    if (!output) co_return std::nullopt;
    co_return GitOutput::branchList(*output);
}

// A failed run, such as on a branch without an upstream, gives the same empty set as having
// nothing to push.
Platform::Task<QSet<QString>> unpushedHashes(QString root, Host host) {
    const std::optional<QByteArray> output =
        co_await Platform::awaitedOrDropped(host->runGit(unpushedHashArguments(), root, readTimeout));
    QSet<QString> hashes;
    if (output)
        for (const QString& line : GitText::nonEmptyLines(QString::fromUtf8(*output))) hashes.insert(line);
    co_return hashes;
}

Platform::Task<QStringList> branches(QString containing, QString root, Host host) {
    const std::optional<QByteArray> output =
        co_await Platform::awaitedOrDropped(host->runGit(containingArguments(containing), root, containsTimeout));
    if (!output) co_return QStringList();
    co_return branchNames(QString::fromUtf8(*output));
}

Platform::Task<std::optional<GitCommitDetails>> details(GitCommit commit, QString path, QString root, Host host) {
    // The message is read while the parent is found and the files are listed.
    QFuture<std::optional<QByteArray>> message = host->runGit(messageArguments(commit.hash), root, readTimeout);
    const std::optional<QByteArray> parents =
        co_await Platform::awaitedOrDropped(host->runGit(parentArguments(commit.hash), root, readTimeout));
    if (!parents) co_return std::nullopt;
    GitCommitDetails details;
    details.parent = firstParent(*parents);
    const auto diff = diffArguments(commit.hash, details.parent);
    // Both listings are started before either is awaited, so they can run side by side.
    QFuture<std::optional<QByteArray>> files =
        host->runGit(fileArguments(diff, "--name-status", path), root, filesTimeout);
    QFuture<std::optional<QByteArray>> counts =
        host->runGit(fileArguments(diff, "--numstat", path), root, filesTimeout);
    const std::optional<QByteArray> listing = co_await Platform::awaitedOrDropped(files);
    // Only the parents and this listing are required. Without the counts the files keep their
    // lines unset, and without the message the subject is shown.
    if (!listing) co_return std::nullopt;
    details.files = GitOutput::nameStatus(*listing);
    const GitOutput::Numstat numstat =
        GitOutput::numstat((co_await Platform::awaitedOrDropped(counts)).value_or(QByteArray()));
    for (GitFileChange& file : details.files) {
        const auto found = numstat.constFind(file.path);
        if (found != numstat.cend()) file.lines = *found;
    }
    details.message = messageOr(co_await Platform::awaitedOrDropped(message), commit.subject);
    co_return details;
}

// Needs two runs in turn, as the remote has to be chosen before its address can be asked for. Any
// step that finds nothing ends with none.
Platform::Task<std::optional<QUrl>> webURL(std::optional<QString> upstream, QString root, Host host) {
    const std::optional<QByteArray> remotes =
        co_await Platform::awaitedOrDropped(host->runGit(remoteArguments(), root, remoteTimeout));
    if (!remotes) co_return std::nullopt;
    const std::optional<QString> remote = chosenRemote(GitText::nonEmptyLines(QString::fromUtf8(*remotes)), upstream);
    if (!remote) co_return std::nullopt;
    const std::optional<QByteArray> url =
        co_await Platform::awaitedOrDropped(host->runGit(remoteURLArguments(*remote), root, remoteTimeout));
    if (!url) co_return std::nullopt;
    co_return GitRemoteURL::webURL(QString::fromUtf8(*url));
}

}  // namespace GitHistoryReader
