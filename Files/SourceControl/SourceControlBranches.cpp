// Branch, checkout and remote operations. A name or revision the user typed or picked goes
// after "--end-of-options", so that one beginning with "-" is never taken for an option;
// git's checkout does not know that marker, so a checkout refuses such a revision itself.
#include "Files/SourceControl/SourceControlModel.h"

#include "TolvaCore/Git/GitOperations.h"

#include <QPointer>

namespace {

const QString endOfOptions = QStringLiteral("--end-of-options");

// An empty revision passes, which createBranch() relies on when it has no start.
bool looksLikeAnOption(const QString& revision) { return revision.startsWith(u'-'); }

}  // namespace

// Refuses an option-like revision with a failed run of its own, before git starts. The parameters
// are taken by value because the coroutine goes on after the lambda that called it has returned.
SourceControlModel::Run SourceControlModel::checkoutRevisionBody(QStringList arguments, QString revision,
                                                                 std::shared_ptr<WorkspaceHost> host, QString root) {
    if (looksLikeAnOption(revision))
        co_return GitRun{1, {}, tr("\u201C%1\u201D isn't a revision to check out.").arg(revision)};
    co_return co_await operation(host, arguments, root, 120);
}

void SourceControlModel::checkout(const QString& revision, const Project& project) {
    // The closing "--" makes git read the argument before it as a revision, even when a file has
    // the same name.
    const QStringList arguments{"checkout", "-q", revision, "--"};
    run(GitOperation::checkout, project, [this, arguments, revision](auto host, QString root, GitChanges) {
        return checkoutRevisionBody(arguments, revision, std::move(host), root);
    });
}

void SourceControlModel::checkout(const GitBranchList::Branch& branch, const QSet<QString>& existing,
                                  const Project& project) {
    const QStringList arguments = GitOperations::checkoutArguments(branch, existing);
    const QString name = branch.name;
    run(GitOperation::checkout, project, [this, arguments, name, project](auto host, QString root, GitChanges) {
        return checkoutBranchBody(arguments, name, project, std::move(host), root);
    });
}

SourceControlModel::Run SourceControlModel::checkoutBranchBody(QStringList arguments, QString name, Project project,
                                                               std::shared_ptr<WorkspaceHost> host, QString root) {
    // The model may be gone by the time git ends, so the dialog is set only while this pointer
    // still holds.
    const QPointer<SourceControlModel> self = this;
    const std::optional<GitRun> run = co_await operation(host, arguments, root, 120);
    // Git refused to overwrite local changes: offer to carry them across.
    if (run && run->status != 0 && run->error.contains(QStringLiteral("would be overwritten")) && self)
        setDialog(GitDialog{project, GitDialog::SmartCheckout{arguments, name}});
    // The failed run is returned even when the dialog was set, unlike in deleteBranchBody(), which
    // replaces it.
    co_return run;
}

void SourceControlModel::forceCheckout(const QStringList& arguments, const Project& project) {
    QStringList forced = arguments;
    // The option goes right behind the subcommand: "checkout -q dev --" becomes "checkout -f -q
    // dev --". The minimum keeps the position valid for an empty list.
    forced.insert(std::min<qsizetype>(1, forced.size()), QStringLiteral("-f"));
    runArguments(GitOperation::checkout, project, forced, 120);
}

void SourceControlModel::smartCheckout(const QStringList& arguments, const Project& project) {
    run(GitOperation::checkout, project, [this, arguments](auto host, QString root, GitChanges) {
        return awaitRun(Platform::launch(this, GitOperations::smartCheckout(arguments, root, host)));
    });
}

// Without a checkout this is a plain "git branch", where the marker covers both name and start.
// With one it is "git checkout -b", which can't take the marker, so the start goes through
// checkoutRevisionBody() to be checked. Without a start git uses HEAD in both cases.
void SourceControlModel::createBranch(const QString& name, const std::optional<QString>& start, bool checkout,
                                      const Project& project) {
    if (!checkout) {
        runArguments(GitOperation::branch, project,
                     QStringList{"branch", endOfOptions, name} + (start ? QStringList{*start} : QStringList()), 60);
        return;
    }
    // "-b" takes the name as its value whatever it looks like; the start is a revision.
    const QStringList arguments =
        QStringList{"checkout", "-q", "-b", name} + (start ? QStringList{*start} : QStringList());
    run(GitOperation::branch, project, [this, arguments, start](auto host, QString root, GitChanges) {
        return checkoutRevisionBody(arguments, start.value_or(QString()), std::move(host), root);
    });
}

void SourceControlModel::renameBranch(const GitBranchList::Branch& branch, const QString& name,
                                      const Project& project) {
    // The old name is given as well, so the branch renamed is the chosen one and not whichever is
    // checked out.
    runArguments(GitOperation::branch, project, {"branch", "-m", endOfOptions, branch.name, name}, 60);
}

void SourceControlModel::deleteBranch(const GitBranchList::Branch& branch, bool force, const Project& project) {
    run(GitOperation::branch, project, [this, branch, force, project](auto host, QString root, GitChanges) {
        return deleteBranchBody(branch, force, project, std::move(host), root);
    });
}

SourceControlModel::Run SourceControlModel::deleteBranchBody(GitBranchList::Branch branch, bool force, Project project,
                                                             std::shared_ptr<WorkspaceHost> host, QString root) {
    // Argument lists are named before they are awaited: g++ 12 fails on a braced list there.
    if (const auto remote = branch.remoteName()) {
        // A remote branch is deleted on its remote by a push, under the name it has there. The
        // force flag plays no part in this.
        const QStringList arguments{"push", "--delete", endOfOptions, *remote, branch.nameOnRemote()};
        co_return co_await operation(host, arguments, root, 600);
    }
    const QPointer<SourceControlModel> self = this;
    // "-d" lets git refuse a branch that isn't merged, "-D" deletes it regardless.
    const QStringList arguments{"branch", force ? "-D" : "-d", endOfOptions, branch.name};
    const std::optional<GitRun> run = co_await operation(host, arguments, root, 60);
    // Only an unforced delete that git refused as not merged goes on from here. Success, any other
    // failure and a missing result are returned as they are, and a forced delete can't bring the
    // dialog back again.
    if (force || !run || run->status == 0 || !run->error.contains(QStringLiteral("not fully merged"))) co_return run;
    // Not merged: the dialog comes back asking to delete it all the same, instead of a failure.
    if (self) setDialog(GitDialog{project, GitDialog::DeleteBranch{branch, true}});
    co_return GitRun{};
}

void SourceControlModel::merge(const QString& branch, const Project& project) {
    // "--no-edit" takes the merge message git generates, as there is no editor for git to open.
    runArguments(GitOperation::merge, project, {"merge", "--no-edit", endOfOptions, branch}, 600);
}

void SourceControlModel::rebase(const QString& branch, const Project& project) {
    // With "true" as the editor, a command that does nothing and succeeds, git takes any message
    // it would have edited as it stands. "--autostash" puts local changes aside for the rebase and
    // applies them again afterwards.
    runArguments(GitOperation::rebase, project,
                 {"-c", "core.editor=true", "rebase", "--autostash", endOfOptions, branch}, 600);
}

void SourceControlModel::push(const GitBranchList::Branch& branch, const Project& project) {
    run(GitOperation::push, project,
        [this, branch](auto host, QString root, GitChanges) { return pushBranchBody(branch, std::move(host), root); });
}

// Pushes to the branch's upstream when it has one of the form remote/branch. Otherwise it looks up
// a remote, pushes under the branch's own name and makes that the upstream, so later pushes take
// the first path.
SourceControlModel::Run SourceControlModel::pushBranchBody(GitBranchList::Branch branch,
                                                           std::shared_ptr<WorkspaceHost> host, QString root) {
    const QString toBranch = branch.name + QStringLiteral(":refs/heads/");
    if (branch.upstream) {
        // The first slash separates the remote from the branch. For a local branch "fix" with the
        // upstream "origin/team/fix", git gets "origin" and "fix:refs/heads/team/fix". The full
        // ref on the right lets the push create the branch if the remote doesn't have it.
        const qsizetype slash = branch.upstream->indexOf(u'/');
        if (slash >= 0) {
            const QStringList arguments{"push", endOfOptions, branch.upstream->left(slash),
                                        toBranch + branch.upstream->mid(slash + 1)};
            co_return co_await operation(host, arguments, root, 600);
        }
    }
    const QFuture<std::optional<QString>> found = Platform::launch(this, GitOperations::pushRemote(root, host));
    const std::optional<QString> remote = co_await Platform::awaited(executor_, found, std::optional<QString>());
    // Also reached when the lookup yields nothing, as its fallback is an empty optional; the
    // failure is reported without running a push.
    if (!remote) co_return GitRun{1, {}, tr("This repository has no remote to push to.")};
    const QStringList arguments{"push", "--set-upstream", endOfOptions, *remote, toBranch + branch.name};
    co_return co_await operation(host, arguments, root, 600);
}
