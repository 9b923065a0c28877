// Commit, the amend switch and the commit message.
#include "Files/SourceControl/SourceControlModel.h"

#include "TolvaCore/Git/GitOperations.h"
#include "TolvaCore/Git/GitText.h"

#include <QPointer>

namespace {

QString decoded(const QByteArray& bytes) { return QString::fromUtf8(bytes).trimmed(); }

}  // namespace

// Does nothing when the message is only white space or nothing is chosen. An amend may go ahead
// without changes, since it can alter just the last commit's message.
void SourceControlModel::commit(const std::vector<LocalChange>& changes, const Project& project, CommitOptions options,
                                std::optional<CommitFollowUp> followUp) {
    // Both forms are needed: git gets the trimmed message, while the raw one is compared with the
    // stored text afterwards. With "Fix \n" stored, a comparison with "Fix" would never match and
    // the message would stay after the commit.
    const QString raw = messages_.value(project.id);
    const QString message = raw.trimmed();
    const bool amend = amending_.contains(project.id);
    if (message.isEmpty() || (changes.empty() && !amend)) return;
    const QPointer<SourceControlModel> self = this;
    const QUuid id = project.id;
    run(
        GitOperation::commit, project,
        [this, changes, message, raw, amend, options, id](auto host, QString root, GitChanges read) {
            return commitBody(changes, message, raw, amend, options, id, std::move(host), root, read);
        },
        [self, followUp, project] {
            // The push dialog is only offered if a follow-up was asked for and the model still
            // exists.
            if (followUp && self) self->setDialog(GitDialog{project, GitDialog::Push{}});
        });
}

SourceControlModel::Run SourceControlModel::commitBody(std::vector<LocalChange> changes, QString message, QString raw,
                                                       bool amend, CommitOptions options, QUuid project,
                                                       std::shared_ptr<WorkspaceHost> host, QString root,
                                                       GitChanges read) {
    const QFuture<std::optional<GitRun>> committed = Platform::launch(
        this, GitOperations::commit(changes, message, amend, options, read.operation, root, read.prefix, host));
    const std::optional<GitRun> run = co_await awaitRun(committed);
    if (run && run->status == 0) {
        // A message edited while git ran stays; amend goes off and drops what it saved.
        if (messages_.value(project) == raw && messages_.remove(project) > 0) emit messagesChanged();
        if (amending_.remove(project) > 0) emit amendingChanged();
    }
    co_return run;
}

// amending_ holds, for each project with amend on, the message from before the switch. Turning
// amend on saves that message and starts loading the last commit's; turning it off puts it back,
// dropping whatever was shown meanwhile.
void SourceControlModel::setAmending(bool on, const Project& project) {
    if (!on) {
        if (!amending_.contains(project.id)) return;
        const QString saved = amending_.take(project.id);
        emit amendingChanged();
        // An empty saved message means no entry, rather than an entry with empty text.
        if (saved.isEmpty())
            messages_.remove(project.id);
        else
            messages_.insert(project.id, saved);
        emit messagesChanged();
        return;
    }
    // A second switch-on must not save again: by then the message may be the last commit's, and
    // the user's own would be lost.
    if (amending_.contains(project.id)) return;
    const QString saved = messages_.value(project.id);
    amending_.insert(project.id, saved);
    emit amendingChanged();
    const auto host = monitor_.hosts().host(project);
    const auto changes = monitor_.changes().constFind(project.id);
    // Amend stays on without a host or known changes; the message just isn't replaced by the last
    // commit's.
    if (!host || changes == monitor_.changes().constEnd()) return;
    Platform::launch(this,
                     fillAmendMessage(project.id, saved, host, GitText::projectFolder(changes->root, changes->prefix)));
}

Platform::Task<> SourceControlModel::fillAmendMessage(QUuid project, QString saved, std::shared_ptr<WorkspaceHost> host,
                                                      QString root) {
    const QStringList arguments{"log", "-1", "--no-color", "--no-show-signature", "--format=%B"};
    const auto last = co_await output(host, arguments, root, 10);
    if (!last) co_return;
    // Amend went off, or the user typed meanwhile.
    if (!amending_.contains(project) || messages_.value(project) != saved) co_return;
    messages_.insert(project, decoded(*last));
    emit messagesChanged();
}

void SourceControlModel::loadMergeMessage(const Project& project) {
    // A message already written wins over git's. fillMergeMessage() checks this once more before
    // it stores, because the user may type while git and the file are being read.
    if (!messages_.value(project.id).isEmpty()) return;
    const auto host = monitor_.hosts().host(project);
    const auto changes = monitor_.changes().constFind(project.id);
    if (!host || changes == monitor_.changes().constEnd()) return;
    Platform::launch(this, fillMergeMessage(project.id, host, GitText::projectFolder(changes->root, changes->prefix)));
}

Platform::Task<> SourceControlModel::fillMergeMessage(QUuid project, std::shared_ptr<WorkspaceHost> host,
                                                      QString root) {
    const QStringList arguments{"rev-parse", "--git-path", "MERGE_MSG"};
    const auto located = co_await output(host, arguments, root, 10);
    if (!located) co_return;
    QString path = decoded(*located);
    // Git may answer relative to the folder it ran in: ".git/MERGE_MSG" under "/w/app" becomes
    // "/w/app/.git/MERGE_MSG". An absolute answer is used as it is.
    if (!path.startsWith(u'/')) path = root + u'/' + path;
    const auto read = co_await Platform::awaited(executor_, host->read(path, 65536), std::optional<FileRead>());
    if (!read) co_return;
    // Git's comment lines are left out and the blank ends trimmed: "Merge branch 'x'", an empty
    // line and "# Conflicts:" leave just "Merge branch 'x'". A file with nothing but comments
    // leaves an empty text, and the message stays unset.
    QStringList kept;
    for (const QString& line : QString::fromUtf8(read->data).split(u'\n'))
        if (!line.startsWith(u'#')) kept.append(line);
    const QString message = kept.join(u'\n').trimmed();
    if (message.isEmpty() || !messages_.value(project).isEmpty()) co_return;
    messages_.insert(project, message);
    emit messagesChanged();
}
