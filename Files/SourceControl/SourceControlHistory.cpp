// History, tag and interrupted-operation operations.
#include "Files/SourceControl/SourceControlModel.h"

#include "TolvaCore/Git/GitOperations.h"

#include <QPointer>

#include <ranges>

namespace {

// The text reaches git on standard input for "-F -", so it is sent as UTF-8 bytes and closed with
// a line break: "Fix" becomes the four bytes of "Fix\n".
QByteArray messageInput(const QString& message) { return (message + u'\n').toUtf8(); }

// Gives the git subcommand that takes --continue and --abort for the interrupted operation.
// Without an operation the result is empty, and both callers then return without running anything.
std::optional<QString> operationWord(const std::optional<GitRepositoryOperation>& operation) {
    if (!operation) return std::nullopt;
    switch (*operation) {
    case GitRepositoryOperation::merging: return QStringLiteral("merge");
    case GitRepositoryOperation::rebasing: return QStringLiteral("rebase");
    case GitRepositoryOperation::cherryPicking: return QStringLiteral("cherry-pick");
    case GitRepositoryOperation::reverting: return QStringLiteral("revert");
    }
    return std::nullopt;
}

// Keeps the order of the list. cherryPick() turns the result round afterwards, revert() passes it
// on as it is.
QStringList hashes(const std::vector<GitCommit>& commits) {
    QStringList list;
    for (const GitCommit& commit : commits) list.append(commit.hash);
    return list;
}

}  // namespace

// A non-empty message makes an annotated tag and travels through standard input, so its line
// breaks and leading dashes are never read as arguments. A missing or empty message makes a tag
// without one.
void SourceControlModel::createTag(const QString& name, const std::optional<QString>& message, const QString& target,
                                   const Project& project) {
    // "--end-of-options" keeps a name such as "-d" from deleting the tag named by the target.
    if (message && !message->isEmpty())
        runArguments(GitOperation::tag, project, {"tag", "-a", "-F", "-", "--end-of-options", name, target}, 60,
                     messageInput(*message));
    else
        runArguments(GitOperation::tag, project, {"tag", "--end-of-options", name, target}, 60);
}

void SourceControlModel::reset(const QString& commit, GitResetMode mode, const Project& project) {
    // The mode's raw value must be the option's name without its dashes. The closing "--" makes
    // git read the commit as a revision, even if a file has the same name.
    runArguments(GitOperation::reset, project, {"reset", "-q", QStringLiteral("--") + rawValue(mode), commit, "--"},
                 120);
}

// Always returns a value: status 0 when HEAD is the given commit, status 1 with a message
// otherwise, also when HEAD can't be read. Callers rely on this and dereference the result without
// testing it.
SourceControlModel::Run SourceControlModel::verifyHead(QString commit, std::shared_ptr<WorkspaceHost> host,
                                                       QString root) {
    const QStringList arguments{"rev-parse", "--verify", "-q", "HEAD"};
    const auto head = co_await output(host, arguments, root, 10);
    // The trim removes the line break that rev-parse prints. The comparison is exact, so the
    // commit has to be given as its full hash.
    if (head && QString::fromUtf8(*head).trimmed() == commit) co_return GitRun{};
    co_return GitRun{1, {}, tr("This is no longer the latest commit, so nothing was changed.")};
}

void SourceControlModel::undoCommit(const GitCommit& commit, const Project& project) {
    const QUuid id = project.id;
    run(GitOperation::reset, project, [this, commit, id](auto host, QString root, GitChanges) {
        return undoBody(commit, id, std::move(host), root);
    });
}

SourceControlModel::Run SourceControlModel::undoBody(GitCommit commit, QUuid project,
                                                     std::shared_ptr<WorkspaceHost> host, QString root) {
    // The check belongs to the same run as the reset, so no other operation of this model for the
    // project can move HEAD between the two.
    const std::optional<GitRun> checked = co_await verifyHead(commit.hash, host, root);
    if (checked->status != 0) co_return checked;
    const QStringList log{"log", "-1", "--no-color", "--no-show-signature", "--format=%B", commit.hash};
    // A failed read doesn't stop the undo; the message is then just not put back.
    const auto message = co_await output(host, log, root, 10);
    const QPointer<SourceControlModel> self = this;
    // A soft reset moves only the branch, so the commit's changes stay staged. The first commit of
    // a history has no HEAD~1: git fails there and the message stays untouched.
    const QStringList reset{"reset", "-q", "--soft", "HEAD~1", "--"};
    const std::optional<GitRun> run = co_await operation(host, reset, root, 120);
    // The undone commit's message comes back unless the user has written one.
    if (run && run->status == 0 && message && self && messages_.value(project).isEmpty()) {
        messages_.insert(project, QString::fromUtf8(*message).trimmed());
        emit messagesChanged();
    }
    co_return run;
}

// A blank message is dropped without a failure. The trimmed text gets its final line break back in
// messageInput().
void SourceControlModel::reword(const GitCommit& commit, const QString& message, const Project& project) {
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty()) return;
    run(GitOperation::commit, project, [this, commit, trimmed](auto host, QString root, GitChanges) {
        return rewordBody(commit, trimmed, std::move(host), root);
    });
}

SourceControlModel::Run SourceControlModel::rewordBody(GitCommit commit, QString message,
                                                       std::shared_ptr<WorkspaceHost> host, QString root) {
    const std::optional<GitRun> checked = co_await verifyHead(commit.hash, host, root);
    if (checked->status != 0) co_return checked;
    // With --amend, --only and no paths, git replaces the message and leaves changes that are
    // already staged out of the commit.
    const QStringList arguments{"commit", "--amend", "--only", "-F", "-"};
    const std::optional<QByteArray> input = messageInput(message);
    co_return co_await operation(host, arguments, root, 120, input);
}

void SourceControlModel::cherryPick(const std::vector<GitCommit>& commits, const Project& project) {
    if (commits.empty()) return;
    // Listed newest first: the oldest is applied first.
    QStringList reversed = hashes(commits);
    // Git applies the hashes in argument order, so a list of C, B, A has to be passed as A, B, C.
    std::ranges::reverse(reversed);
    // The editor is set to the command "true", which exits at once with success, so git never
    // waits for someone to edit a message. The -c option must stand before the subcommand.
    runArguments(GitOperation::cherryPick, project, QStringList{"-c", "core.editor=true", "cherry-pick"} + reversed,
                 600);
}

void SourceControlModel::revert(const std::vector<GitCommit>& commits, const Project& project) {
    if (commits.empty()) return;
    // The newest commit is reverted first, so each revert meets the files as they were before the
    // later listed commits.
    runArguments(GitOperation::revert, project,
                 QStringList{"-c", "core.editor=true", "revert", "--no-edit"} + hashes(commits), 600);
}

// What to continue comes from the state the monitor last read. With no state or no interrupted
// operation, nothing is run and no failure is set.
void SourceControlModel::continueOperation(const Project& project) {
    const auto changes = monitor_.changes().constFind(project.id);
    if (changes == monitor_.changes().constEnd()) return;
    const auto word = operationWord(changes->operation);
    if (!word) return;
    run(GitOperation::continueOperation, project, [this, word = *word](auto host, QString root, GitChanges) {
        return continueBody(word, std::move(host), root);
    });
}

SourceControlModel::Run SourceControlModel::continueBody(QString word, std::shared_ptr<WorkspaceHost> host,
                                                         QString root) {
    // Only the project folder's tracked changes are staged: git runs there.
    const QStringList staging{"add", "-u", "--", ":(literal)."};
    const std::optional<GitRun> staged = co_await operation(host, staging, root, 60);
    // A failed or unfinished staging ends the run here, so git isn't told to continue with files
    // that are still marked as conflicted.
    if (!staged || staged->status != 0) co_return staged;
    const QStringList continuing{"-c", "core.editor=true", word, "--continue"};
    co_return co_await operation(host, continuing, root, 600);
}

void SourceControlModel::abortOperation(const Project& project) {
    const auto changes = monitor_.changes().constFind(project.id);
    if (changes == monitor_.changes().constEnd()) return;
    const auto word = operationWord(changes->operation);
    if (!word) return;
    // Aborting needs no staging first, so one command is enough, unlike in continueBody().
    runArguments(GitOperation::abortOperation, project, {*word, "--abort"}, 120);
}

// Always skips in a rebase, without asking the monitor for the operation. Outside a rebase git
// exits with an error, which is recorded as a failure of continueOperation.
void SourceControlModel::skipCommit(const Project& project) {
    runArguments(GitOperation::continueOperation, project, {"-c", "core.editor=true", "rebase", "--skip"}, 600);
}
