/*
 * Runs git operations on behalf of projects and keeps the state that observers read through change
 * signals. An operation enters through run(), which marks the project as running and launches
 * runTask(); that awaits the body and hands its result to record(), which clears the mark,
 * refreshes the monitor and either calls the follow-up or stores a failure. Bodies are built from
 * operation() for commands whose exit status matters and output() for plain reads. Check marks are
 * held apart from this, as two sets per project that list only the exceptions to the default.
 */
#include "Files/SourceControl/SourceControlModel.h"

#include "TolvaCore/Git/GitCommands.h"
#include "TolvaCore/Git/GitText.h"
#include "TolvaCore/TolvaLog.h"

#include <algorithm>

// Both the monitor and the executor are held by reference and have to outlive the model.
SourceControlModel::SourceControlModel(ChangesMonitor& monitor, Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), monitor_(monitor), executor_(executor) {}

void SourceControlModel::setMessages(QHash<QUuid, QString> messages) {
    if (messages == messages_) return;
    messages_ = std::move(messages);
    emit messagesChanged();
}

void SourceControlModel::setDialog(std::optional<GitDialog> dialog) {
    dialog_ = std::move(dialog);
    emit dialogChanged();
}

void SourceControlModel::requestCommitFocus(const QUuid& project) {
    // The fresh token makes two requests for the same project compare as different, so a repeated
    // request can be told from the one before.
    focusRequest_ = FocusRequest{project, QUuid::createUuid()};
    emit focusRequestChanged();
}

// A project without an entry reads as an empty set, which gives the defaults: tracked changes are
// checked, unversioned ones are not.
bool SourceControlModel::isChecked(const LocalChange& change, const QUuid& project) const {
    if (change.isConflicted()) return false;
    if (change.isUntracked()) return includedUnversioned_.value(project).contains(change.path);
    return !excluded_.value(project).contains(change.path);
}

void SourceControlModel::setChecked(const std::vector<LocalChange>& changes, bool checked, const QUuid& project) {
    for (const LocalChange& change : changes) {
        if (change.isConflicted()) continue;
        // Unversioned files are taken in, tracked ones left out: each has its own set.
        QHash<QUuid, QSet<QString>>& marks = change.isUntracked() ? includedUnversioned_ : excluded_;
        // The mark is inserted when the wish differs from the default: an unversioned file being
        // checked or a tracked one being unchecked. In the other two cases it is removed, which
        // returns the file to its default.
        const bool inserts = change.isUntracked() == checked;
        if (inserts)
            marks[project].insert(change.path);
        else if (const auto found = marks.find(project); found != marks.end())
            found->remove(change.path);
    }
    // Sent once for the whole list, even when no mark changed.
    emit checksChanged();
}

std::vector<LocalChange> SourceControlModel::checkedChanges(const std::vector<LocalChange>& changes,
                                                            const QUuid& project) const {
    std::vector<LocalChange> checked;
    std::copy_if(changes.begin(), changes.end(), std::back_inserter(checked),
                 [&](const LocalChange& change) { return isChecked(change, project); });
    return checked;
}

void SourceControlModel::pruneChecks(const std::vector<LocalChange>& current, const QUuid& project) {
    QSet<QString> paths;
    for (const LocalChange& change : current) paths.insert(change.path);
    bool pruned = false;
    for (QHash<QUuid, QSet<QString>>* marks : {&excluded_, &includedUnversioned_}) {
        const auto found = marks->find(project);
        // The set is skipped when all its paths are still changed, so a refresh that drops nothing
        // sends no signal.
        if (found == marks->end() || paths.contains(*found)) continue;
        // Marks {a, b} with current changes {b, c} leave {b}. If a changes again later, it starts
        // from the default.
        found->intersect(paths);
        pruned = true;
    }
    if (pruned) emit checksChanged();
}

void SourceControlModel::run(GitOperation operation, const Project& project, Body body,
                             std::function<void()> followUp) {
    // This mark is what keeps two git commands of one project from running at once. The second
    // call is dropped, together with its follow-up.
    if (running_.contains(project.id)) return;
    std::shared_ptr<WorkspaceHost> host = monitor_.hosts().host(project);
    const auto changes = monitor_.changes().constFind(project.id);
    // Nothing has been marked as running yet, so the failure can be set directly without going
    // through record().
    if (!host || changes == monitor_.changes().constEnd()) {
        setFailure(project.id, {operation, tr("The repository isn't available right now."), {}, std::nullopt});
        return;
    }
    // Set before the launch and before any signal, so a slot that calls run() again for this
    // project is already refused.
    running_.insert(project.id, operation);
    emit runningChanged();
    if (failures_.remove(project.id) > 0) emit failuresChanged();
    Platform::launch(this,
                     runTask(operation, project, std::move(host), *changes, std::move(body), std::move(followUp)));
}

// The parameters are taken by value because they must live in the coroutine across the wait, after
// run() has returned.
Platform::Task<> SourceControlModel::runTask(GitOperation operation, Project project,
                                             std::shared_ptr<WorkspaceHost> host, GitChanges changes, Body body,
                                             std::function<void()> followUp) {
    const std::optional<GitRun> run =
        co_await body(host, GitText::projectFolder(changes.root, changes.prefix), changes);
    record(operation, project, run, followUp);
}

void SourceControlModel::record(GitOperation operation, const Project& project, const std::optional<GitRun>& run,
                                const std::function<void()>& followUp) {
    // The mark goes first, so the follow-up below can start another operation for the same
    // project.
    running_.remove(project.id);
    emit runningChanged();
    // Refreshed after failures as well: a merge that stops on conflicts exits with an error and
    // has still changed the files.
    monitor_.refresh(project.id);
    if (!run) {
        setFailure(project.id,
                   {operation, tr("Git didn't finish. Check the connection and try again."), {}, std::nullopt});
        return;
    }
    if (run->status == 0) {
        if (followUp) followUp();
        return;
    }
    // Some git commands explain a failure on standard output, a merge with conflicts for one, so
    // the output stands in when the error text is empty.
    const QString details = (run->error.isEmpty() ? QString::fromUtf8(run->output) : run->error).trimmed();
    const QString text = run->failureText();
    // When the run offers no text of its own, the exit status is named, such as "Git exited with
    // code 128."
    const QString message = text.isEmpty() ? tr("Git exited with code %1.").arg(run->status) : text;
    setFailure(project.id, {operation, message, details, GitCommands::hint(details)});
    qCCritical(TolvaLog::files()).noquote()
        << QStringLiteral("git 操作失败：%1，退出码 %2").arg(rawValue(operation)).arg(run->status);
}

// Each project keeps one failure; a newer one replaces it.
void SourceControlModel::setFailure(const QUuid& project, GitFailure failure) {
    failures_.insert(project, std::move(failure));
    emit failuresChanged();
}

void SourceControlModel::dismissFailure(const QUuid& project) {
    if (failures_.remove(project)) emit failuresChanged();
}

void SourceControlModel::postNotice(const std::optional<QString>& text, const QUuid& project) {
    if (!text) return;
    notices_.insert(project, *text);
    emit noticesChanged();
    Platform::launch(this, clearNotice(project, *text));
}

Platform::Task<> SourceControlModel::clearNotice(QUuid project, QString text) {
    co_await Platform::pause(executor_, noticeDuration);
    // A newer notice stays for its own time.
    if (notices_.value(project) != text) co_return;
    notices_.remove(project);
    emit noticesChanged();
}

// The empty fallback passes through the body to record(), which reports it as git not having
// finished.
SourceControlModel::Run SourceControlModel::awaitRun(QFuture<std::optional<GitRun>> run) {
    co_return co_await Platform::awaited(executor_, std::move(run), std::optional<GitRun>());
}

SourceControlModel::Run SourceControlModel::operation(std::shared_ptr<WorkspaceHost> host, QStringList arguments,
                                                      QString directory, double timeout,
                                                      std::optional<QByteArray> input) {
    co_return co_await awaitRun(host->gitOperation(arguments, directory, timeout, input));
}

Platform::Task<std::optional<QByteArray>> SourceControlModel::output(std::shared_ptr<WorkspaceHost> host,
                                                                     QStringList arguments, QString directory,
                                                                     double timeout) {
    co_return co_await Platform::awaited(executor_, host->runGit(arguments, directory, timeout),
                                         std::optional<QByteArray>());
}

void SourceControlModel::runArguments(GitOperation operation, const Project& project, QStringList arguments,
                                      double timeout, std::optional<QByteArray> input) {
    // The lambda copies the arguments because it runs after this call's parameters are gone. The
    // parameter named operation hides the method, hence the explicit this.
    run(operation, project, [this, arguments, timeout, input](auto host, QString root, GitChanges) {
        return this->operation(std::move(host), arguments, root, timeout, input);
    });
}
