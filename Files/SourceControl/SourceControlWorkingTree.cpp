// Working-tree, fetch, update and push operations.
#include "Files/SourceControl/SourceControlModel.h"

#include "Files/LocalWorkspaceHost.h"
#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/LocalizedText.h"
#include "TolvaCore/ProjectLibrary.h"
#include "TolvaCore/Git/GitOperations.h"
#include "TolvaCore/Git/GitText.h"

#include <QDir>
#include <QPointer>

namespace {

using Kind = GitFileChange::Kind;

// The paths keep the order of the changes and are relative to the top of the repository, not to
// the project's folder. That is why later steps join them with the root or convert them with the
// prefix.
QStringList pathsOf(const std::vector<LocalChange>& changes, const std::function<bool(const LocalChange&)>& keep) {
    QStringList paths;
    for (const LocalChange& change : changes)
        if (keep(change)) paths.append(change.path);
    return paths;
}

QStringList untrackedPaths(const std::vector<LocalChange>& changes) {
    return pathsOf(changes, [](const LocalChange& change) { return change.isUntracked(); });
}

// Shapes an error found by this code like a failed git run. With status 1 it takes the same way
// through record() as a real failure, and the text ends up in the failure's details.
GitRun refusal(const QString& error) { return GitRun{1, {}, error}; }

// Bounds the first read of .gitignore to 4,194,304 bytes. It isn't the largest file accepted,
// since a longer one is read again by its full size.
constexpr qint64 gitignoreReadLimit = 4 * 1024 * 1024;

}  // namespace

// Takes only the unversioned files of the list. With none left it returns before run(), so an
// earlier failure stays shown.
void SourceControlModel::add(const std::vector<LocalChange>& changes, const Project& project) {
    const QStringList paths = untrackedPaths(changes);
    if (paths.isEmpty()) return;
    stage(GitOperation::add, paths, project);
}

void SourceControlModel::resolve(const std::vector<LocalChange>& changes, const Project& project) {
    const QStringList paths = pathsOf(changes, [](const LocalChange& change) { return change.isConflicted(); });
    if (paths.isEmpty()) return;
    // Staging a conflicted file marks it resolved.
    stage(GitOperation::resolve, paths, project);
}

void SourceControlModel::stage(GitOperation operation, const QStringList& paths, const Project& project) {
    run(operation, project, [this, paths](auto host, QString folder, GitChanges read) {
        // Git runs in the project's folder while the paths start at the repository's top, so the
        // prefix from the state of this run is needed to convert them. The "--" keeps a path that
        // begins with a dash from being read as an option.
        return this->operation(std::move(host),
                               QStringList{"add", "--"} + GitText::literalPathspecs(paths, read.prefix), folder, 60);
    });
}

void SourceControlModel::ignore(const std::vector<LocalChange>& changes, const Project& project) {
    const QStringList paths = untrackedPaths(changes);
    if (paths.isEmpty()) return;
    // The repository's own .gitignore, at its top.
    run(GitOperation::ignore, project,
        [this, paths](auto host, QString, GitChanges read) { return ignoreBody(paths, std::move(host), read.root); });
}

// Reads the file, appends one pattern per path and writes the whole text back. Each early end
// returns before the write, so the file on disk is then unchanged.
SourceControlModel::Run SourceControlModel::ignoreBody(QStringList paths, std::shared_ptr<WorkspaceHost> host,
                                                       QString root) {
    const QString file = root + QStringLiteral("/.gitignore");
    std::optional<FileRead> read =
        co_await Platform::awaited(executor_, host->read(file, gitignoreReadLimit), std::optional<FileRead>());
    // A longer file is read whole, so that writing it back keeps all of it.
    if (read && read->size > read->data.size())
        read = co_await Platform::awaited(executor_, host->read(file, read->size), std::optional<FileRead>());
    // The file can grow between the two reads. Writing back a partial text would cut off its end,
    // so the operation is refused instead.
    if (read && read->size > read->data.size()) co_return refusal(tr("Couldn't write .gitignore."));
    QString text = read ? QString::fromUtf8(read->data) : QString();
    // Without this, a last line "build" that lacks its line break would run together with the
    // first new pattern and change the meaning of both.
    if (!text.isEmpty() && !text.endsWith(u'\n')) text += u'\n';
    for (const QString& path : paths) text += GitOperations::ignorePattern(path) + u'\n';
    // The fallback is an error, so a write that never answers counts as failed and not as done.
    const WorkspaceHost::Result<void> unanswered = std::unexpected(FileTransferError{});
    const WorkspaceHost::Result<void> written =
        co_await Platform::awaited(executor_, host->write(file, text.toUtf8()), unanswered);
    co_return written ? GitRun{} : refusal(tr("Couldn't write .gitignore."));
}

// Tracked changes in the list are passed over; rollback() is the way to undo those.
void SourceControlModel::deleteFiles(const std::vector<LocalChange>& changes, const Project& project) {
    const QStringList paths = untrackedPaths(changes);
    if (paths.isEmpty()) return;
    run(GitOperation::remove, project, [this, paths, project](auto host, QString folder, GitChanges read) {
        return removeFiles(paths, project, std::move(host), folder, read);
    });
}

// Shared by deleteFiles() and by both halves of a rollback, so files are removed in the same way
// whichever one asks. The result has status 0 only when no removal failed.
SourceControlModel::Run SourceControlModel::removeFiles(QStringList paths, Project project,
                                                        std::shared_ptr<WorkspaceHost> host, QString folder,
                                                        GitChanges read) {
    // A remote project's files aren't on this machine, so its trash can't take them.
    if (project.isRemote()) {
        const QFuture<std::optional<GitRun>> cleaned =
            Platform::launch(this, GitOperations::clean(paths, folder, read.prefix, host));
        co_return co_await awaitRun(cleaned);
    }
    // The thread gets its own copies of the root and the paths, and so touches neither the model
    // nor this coroutine while it works.
    const QString root = read.root;
    // The file manager's trash may be slow; the main thread goes on meanwhile.
    const QFuture<QStringList> trashed = Platform::onThreadOfItsOwn([paths, root] {
        QStringList failed;
        // A file that can't be moved doesn't stop the others. The failed paths are collected to be
        // named together.
        for (const QString& path : paths)
            if (!LocalWorkspaceHost::moveToTrash(QDir(root).filePath(path))) failed.append(path);
        return failed;
    });
    // All paths are the fallback: if the thread gives no answer, every file is reported as not
    // moved.
    const QStringList failed = co_await Platform::awaited(executor_, trashed, paths);
    if (failed.isEmpty()) co_return GitRun{};
    // If one of three files fails, the run counts as failed and names that one; the other two stay
    // in the trash.
    co_return refusal(tr("Couldn't move to the Trash: ") + failed.join(QStringLiteral(", ")));
}

// Splits the list in two: unversioned files are removed, tracked ones restored. Conflicted files
// belong to neither half and are left alone. The tracked changes are kept whole, since restoring
// them takes more than their paths.
void SourceControlModel::rollback(const std::vector<LocalChange>& changes, const Project& project,
                                  bool deletingAddedFiles) {
    const QStringList untracked = untrackedPaths(changes);
    std::vector<LocalChange> tracked;
    for (const LocalChange& change : changes)
        if (!change.isUntracked() && !change.isConflicted()) tracked.push_back(change);
    if (untracked.isEmpty() && tracked.empty()) return;
    run(GitOperation::rollback, project,
        [this, untracked, tracked, deletingAddedFiles, project](auto host, QString folder, GitChanges read) {
            return rollbackBody(untracked, tracked, deletingAddedFiles, project, std::move(host), folder, read);
        });
}

SourceControlModel::Run SourceControlModel::rollbackBody(QStringList untracked, std::vector<LocalChange> tracked,
                                                         bool deletingAddedFiles, Project project,
                                                         std::shared_ptr<WorkspaceHost> host, QString folder,
                                                         GitChanges read) {
    if (!untracked.isEmpty()) {
        const std::optional<GitRun> removed = co_await removeFiles(untracked, project, host, folder, read);
        // If the removal fails or doesn't finish, the rollback stops before any tracked file is
        // touched.
        if (!removed || removed->status != 0) co_return removed;
    }
    const QPointer<SourceControlModel> self = this;
    // Handed to the rollback for the files it has to delete, so that these also go through
    // removeFiles(). It holds copies of all it needs, because it is called at a later time.
    const GitOperations::Deleter remove = [self, project, host, folder, read](QStringList paths) {
        // The model may be gone by the time of the call. The empty result then stands for a run
        // that didn't finish.
        if (!self) return Platform::finished(std::optional<GitRun>());
        return Platform::launch(self.data(), self->removeFiles(paths, project, host, folder, read));
    };
    // Whether the repository has commits is passed along because before the first commit there is
    // no committed version to restore a file from.
    const QFuture<std::optional<GitRun>> rolledBack =
        Platform::launch(this, GitOperations::rollback(tracked, read.tracking.hasCommits, deletingAddedFiles, folder,
                                                       read.prefix, host, remove));
    co_return co_await awaitRun(rolledBack);
}

// Does the bookkeeping of run() itself, since run() refuses a project without an entry in the
// monitor's changes. Only a host is needed here.
void SourceControlModel::initializeRepository(const Project& project) {
    if (running_.contains(project.id)) return;
    std::shared_ptr<WorkspaceHost> host = monitor_.hosts().host(project);
    if (!host) {
        setFailure(project.id,
                   {GitOperation::initialize, tr("The folder isn't available right now."), {}, std::nullopt});
        return;
    }
    // The same mark that run() tests, so other operations of the project are refused until
    // record() removes it.
    running_.insert(project.id, GitOperation::initialize);
    emit runningChanged();
    if (failures_.remove(project.id) > 0) emit failuresChanged();
    Platform::launch(this, initializeTask(project, std::move(host)));
}

Platform::Task<> SourceControlModel::initializeTask(Project project, std::shared_ptr<WorkspaceHost> host) {
    const QStringList arguments{"init", "-q"};
    // There is no repository root to derive a folder from yet, so git runs in the project's own
    // path.
    const std::optional<GitRun> run = co_await operation(host, arguments, project.path, 60);
    record(GitOperation::initialize, project, run, {});
}

bool SourceControlModel::canInitialize(const Project& project, const QString& excluding) {
    // Returned before the path is looked at: a remote path says nothing about this machine's
    // folders.
    if (project.isRemote()) return true;
    // Both folders are brought to the same canonical form, so the comparison doesn't depend on how
    // each path was written.
    const QString folder = FolderPath::canonical(QUrl::fromLocalFile(project.path));
    return folder != QStringLiteral("/") && folder != FolderPath::canonical(QUrl::fromLocalFile(excluding));
}

void SourceControlModel::fetch(const Project& project) {
    const QUuid id = project.id;
    run(GitOperation::fetch, project,
        [this, id](auto host, QString root, GitChanges) { return fetchBody(id, std::move(host), root); });
}

SourceControlModel::Run SourceControlModel::fetchBody(QUuid project, std::shared_ptr<WorkspaceHost> host,
                                                      QString root) {
    const QFuture<std::optional<GitRun>> fetched = Platform::launch(this, GitOperations::fetch(root, host));
    const std::optional<GitRun> run = co_await awaitRun(fetched);
    // Posted from inside the body, so the notice appears while the project still counts as
    // running. A failed fetch posts none and leaves the report to record().
    if (run && run->status == 0) postNotice(tr("Fetched."), project);
    co_return run;
}

void SourceControlModel::updateProject(const Project& project, GitUpdateMethod method) {
    const auto changes = monitor_.changes().constFind(project.id);
    // HEAD has to be taken before the pull moves it, as it is the starting point for counting the
    // new commits. When the monitor has no entry it stays empty, and run() then reports the
    // failure.
    const std::optional<QString> head =
        changes == monitor_.changes().constEnd() ? std::nullopt : changes->tracking.head;
    const QUuid id = project.id;
    run(GitOperation::pull, project, [this, method, head, id](auto host, QString root, GitChanges) {
        return updateBody(method, head, id, std::move(host), root);
    });
}

SourceControlModel::Run SourceControlModel::updateBody(GitUpdateMethod method, std::optional<QString> head,
                                                       QUuid project, std::shared_ptr<WorkspaceHost> host,
                                                       QString root) {
    const QFuture<std::optional<GitRun>> pulled = Platform::launch(this, GitOperations::pull(method, root, host));
    const std::optional<GitRun> run = co_await awaitRun(pulled);
    // Only a successful pull is counted; otherwise the result goes to record() unchanged.
    if (!run || run->status != 0) co_return run;
    const QFuture<std::optional<qint64>> counted = Platform::launch(this, GitOperations::commitCount(head, root, host));
    const std::optional<qint64> count = co_await Platform::awaited(executor_, counted, std::optional<qint64>());
    // A count of 0 gives "Already up to date." and 3 gives "Updated: 3 commits pulled." If the
    // count can't be had, the notice is left out and the update still succeeds.
    if (count)
        postNotice(*count == 0 ? tr("Already up to date.")
                               : LocalizedText::counted(*count, tr("Updated: 1 commit pulled."),
                                                        tr("Updated: %1 commits pulled.")),
                   project);
    co_return run;
}

void SourceControlModel::pushCurrentBranch(bool force, const Project& project) {
    run(GitOperation::push, project, pushCurrentBranchBody(force));
}

// Returned as a body and not run here, so a caller can start it through run() at a moment of its
// own choosing. The branch and its upstream are taken from the state given at that time, not from
// when the body was made.
SourceControlModel::Body SourceControlModel::pushCurrentBranchBody(bool force) {
    return [this, force](std::shared_ptr<WorkspaceHost> host, QString root, GitChanges read) {
        return awaitRun(
            Platform::launch(this, GitOperations::push(force, read.tracking.upstream, read.branch, root, host)));
    };
}
