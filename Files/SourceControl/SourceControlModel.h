#pragma once

#include "Files/Changes/ChangesMonitor.h"
#include "Files/SourceControl/GitDialog.h"
#include "Files/SourceControl/GitOperation.h"
#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/GitOperations.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/Project.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The one way the application changes a repository. Per project it runs one operation at a
// time and keeps its last failure, the commit message being written, the check marks of the
// commit and the amend switch; for the application the one open git dialog. Main thread
// only. Each observed field has a change signal: assigning an equal whole value stays silent,
// a change made by an operation always signals.
class SourceControlModel : public QObject {
    Q_OBJECT
public:
    using Run = Platform::Task<std::optional<GitRun>>;
    // Runs git for the project: its host, the folder git runs in (the project's, inside its
    // repository: a host may keep git to it) and the changes last read. None when git did not
    // run to an end.
    using Body = std::function<Run(std::shared_ptr<WorkspaceHost> host, QString folder, GitChanges changes)>;
    struct FocusRequest {
        QUuid project;
        QUuid token;  // a new one for each request
        friend bool operator==(const FocusRequest&, const FocusRequest&) = default;
    };

    static constexpr auto noticeDuration = std::chrono::seconds(4);

    explicit SourceControlModel(ChangesMonitor& monitor,
                                Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                                QObject* parent = nullptr);

    // The repository states the operations and the git dialogs read.
    ChangesMonitor& monitor() const { return monitor_; }

    // Observed fields.
    const QHash<QUuid, GitOperation>& running() const { return running_; }
    const QHash<QUuid, GitFailure>& failures() const { return failures_; }
    // Forgets the project's failure; nothing when it has none.
    void dismissFailure(const QUuid& project);
    const QHash<QUuid, QString>& messages() const { return messages_; }
    void setMessages(QHash<QUuid, QString> messages);
    const QHash<QUuid, QSet<QString>>& excluded() const { return excluded_; }
    const QHash<QUuid, QSet<QString>>& includedUnversioned() const { return includedUnversioned_; }
    // Present while the project's next commit amends: the message that stood when amend went on.
    const QHash<QUuid, QString>& amending() const { return amending_; }
    const std::optional<GitDialog>& dialog() const { return dialog_; }
    void setDialog(std::optional<GitDialog> dialog);
    const QHash<QUuid, QString>& notices() const { return notices_; }
    const std::optional<FocusRequest>& focusRequest() const { return focusRequest_; }

    bool isRunning(const QUuid& project) const { return running_.contains(project); }
    void requestCommitFocus(const QUuid& project);

    // Check marks: tracked changes are in unless left out, unversioned ones out unless taken
    // in, conflicted ones never.
    bool isChecked(const LocalChange& change, const QUuid& project) const;
    void setChecked(const std::vector<LocalChange>& changes, bool checked, const QUuid& project);
    std::vector<LocalChange> checkedChanges(const std::vector<LocalChange>& changes, const QUuid& project) const;
    // Forgets the marks of paths that are no longer changed.
    void pruneChecks(const std::vector<LocalChange>& current, const QUuid& project);

    // Refused silently while the project runs an operation. The follow-up runs after a
    // successful run only.
    void run(GitOperation operation, const Project& project, Body body, std::function<void()> followUp = {});
    void postNotice(const std::optional<QString>& text, const QUuid& project);

    // Commit and the commit message.
    void commit(const std::vector<LocalChange>& changes, const Project& project, CommitOptions options,
                std::optional<CommitFollowUp> followUp = std::nullopt);
    void setAmending(bool on, const Project& project);
    void loadMergeMessage(const Project& project);

    // The working tree, fetch, update and push.
    void add(const std::vector<LocalChange>& changes, const Project& project);
    void resolve(const std::vector<LocalChange>& changes, const Project& project);
    void ignore(const std::vector<LocalChange>& changes, const Project& project);
    void deleteFiles(const std::vector<LocalChange>& changes, const Project& project);
    void rollback(const std::vector<LocalChange>& changes, const Project& project, bool deletingAddedFiles);
    void initializeRepository(const Project& project);
    // False for this machine's root folder and for the given folder; true for a remote project.
    static bool canInitialize(const Project& project, const QString& excluding);
    void fetch(const Project& project);
    void updateProject(const Project& project, GitUpdateMethod method);
    void pushCurrentBranch(bool force, const Project& project);
    Body pushCurrentBranchBody(bool force);

    // Branches, checkout and remotes.
    void checkout(const QString& revision, const Project& project);
    void checkout(const GitBranchList::Branch& branch, const QSet<QString>& existing, const Project& project);
    void forceCheckout(const QStringList& arguments, const Project& project);
    void smartCheckout(const QStringList& arguments, const Project& project);
    void createBranch(const QString& name, const std::optional<QString>& start, bool checkout, const Project& project);
    void renameBranch(const GitBranchList::Branch& branch, const QString& name, const Project& project);
    void deleteBranch(const GitBranchList::Branch& branch, bool force, const Project& project);
    void merge(const QString& branch, const Project& project);
    void rebase(const QString& branch, const Project& project);
    void push(const GitBranchList::Branch& branch, const Project& project);

    // History, tags and interrupted operations.
    void createTag(const QString& name, const std::optional<QString>& message, const QString& target,
                   const Project& project);
    void reset(const QString& commit, GitResetMode mode, const Project& project);
    void undoCommit(const GitCommit& commit, const Project& project);
    void reword(const GitCommit& commit, const QString& message, const Project& project);
    void cherryPick(const std::vector<GitCommit>& commits, const Project& project);
    void revert(const std::vector<GitCommit>& commits, const Project& project);
    void continueOperation(const Project& project);
    void abortOperation(const Project& project);
    void skipCommit(const Project& project);

signals:
    void runningChanged();
    void failuresChanged();
    void messagesChanged();
    void checksChanged();
    void amendingChanged();
    void dialogChanged();
    void noticesChanged();
    void focusRequestChanged();

private:
    // The body's steps: one git run that changes the repository, and a read.
    Run operation(std::shared_ptr<WorkspaceHost> host, QStringList arguments, QString directory, double timeout,
                  std::optional<QByteArray> input = std::nullopt);
    Run awaitRun(QFuture<std::optional<GitRun>> run);
    Platform::Task<std::optional<QByteArray>> output(std::shared_ptr<WorkspaceHost> host, QStringList arguments,
                                                     QString directory, double timeout);
    // Runs a body that git runs alone: the given arguments in the project's folder.
    void runArguments(GitOperation operation, const Project& project, QStringList arguments, double timeout,
                      std::optional<QByteArray> input = std::nullopt);
    Platform::Task<> runTask(GitOperation operation, Project project, std::shared_ptr<WorkspaceHost> host,
                             GitChanges changes, Body body, std::function<void()> followUp);
    void record(GitOperation operation, const Project& project, const std::optional<GitRun>& run,
                const std::function<void()>& followUp);
    void setFailure(const QUuid& project, GitFailure failure);
    Platform::Task<> clearNotice(QUuid project, QString text);
    // Local projects' files go to the trash, a remote project's are removed by git.
    Run removeFiles(QStringList paths, Project project, std::shared_ptr<WorkspaceHost> host, QString folder,
                    GitChanges read);
    // Stages the repository's paths.
    void stage(GitOperation operation, const QStringList& paths, const Project& project);
    // The last commit is still the given one: a refusal otherwise.
    Run verifyHead(QString commit, std::shared_ptr<WorkspaceHost> host, QString root);

    Run commitBody(std::vector<LocalChange> changes, QString message, QString raw, bool amend, CommitOptions options,
                   QUuid project, std::shared_ptr<WorkspaceHost> host, QString root, GitChanges read);
    Platform::Task<> fillAmendMessage(QUuid project, QString saved, std::shared_ptr<WorkspaceHost> host, QString root);
    Platform::Task<> fillMergeMessage(QUuid project, std::shared_ptr<WorkspaceHost> host, QString root);
    Run ignoreBody(QStringList paths, std::shared_ptr<WorkspaceHost> host, QString root);
    Run rollbackBody(QStringList untracked, std::vector<LocalChange> tracked, bool deletingAddedFiles, Project project,
                     std::shared_ptr<WorkspaceHost> host, QString root, GitChanges read);
    Platform::Task<> initializeTask(Project project, std::shared_ptr<WorkspaceHost> host);
    Run fetchBody(QUuid project, std::shared_ptr<WorkspaceHost> host, QString root);
    Run updateBody(GitUpdateMethod method, std::optional<QString> head, QUuid project,
                   std::shared_ptr<WorkspaceHost> host, QString root);
    // Refuses a revision that git would take for an option.
    Run checkoutRevisionBody(QStringList arguments, QString revision, std::shared_ptr<WorkspaceHost> host,
                             QString root);
    Run checkoutBranchBody(QStringList arguments, QString name, Project project, std::shared_ptr<WorkspaceHost> host,
                           QString root);
    Run deleteBranchBody(GitBranchList::Branch branch, bool force, Project project, std::shared_ptr<WorkspaceHost> host,
                         QString root);
    Run pushBranchBody(GitBranchList::Branch branch, std::shared_ptr<WorkspaceHost> host, QString root);
    Run undoBody(GitCommit commit, QUuid project, std::shared_ptr<WorkspaceHost> host, QString root);
    Run rewordBody(GitCommit commit, QString message, std::shared_ptr<WorkspaceHost> host, QString root);
    Run continueBody(QString word, std::shared_ptr<WorkspaceHost> host, QString root);

    ChangesMonitor& monitor_;
    Platform::MainExecutor& executor_;
    QHash<QUuid, GitOperation> running_;
    QHash<QUuid, GitFailure> failures_;
    QHash<QUuid, QString> messages_;
    QHash<QUuid, QSet<QString>> excluded_;
    QHash<QUuid, QSet<QString>> includedUnversioned_;
    QHash<QUuid, QString> amending_;
    std::optional<GitDialog> dialog_;
    QHash<QUuid, QString> notices_;
    std::optional<FocusRequest> focusRequest_;
};
