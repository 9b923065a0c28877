#pragma once

#include "TolvaCore/Git/WorkspaceHost.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// This machine's workspace host. Git runs as a child of its own for each run, with the
// repository folder given by "-C", never through a shell, and never asks at a prompt.
// Reading runs take no optional locks and run none of the programs a repository's
// configuration names (file-system monitor, hooks, filter drivers); operations run with the
// login shell's environment when the host uses it, and never open an editor. Files are reached directly, with the
// user's own rights; deleting moves to the trash.
class LocalWorkspaceHost final : public WorkspaceHost {
public:
    static inline const QString standardGit = QStringLiteral("/usr/bin/git");

    explicit LocalWorkspaceHost(QString gitProgram = standardGit, bool usesLoginShell = false);
    // The host the application gives its local projects: git at its place, operations with
    // the login shell's environment.
    static std::shared_ptr<LocalWorkspaceHost> withLoginShell();

    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override;
    QFuture<std::optional<GitRun>> gitOperation(const QStringList& arguments, const QString& directory, double timeout,
                                                const std::optional<QByteArray>& input) override;
    std::shared_ptr<GitStream> gitStream(const QStringList& arguments, const QString& directory) override;

    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString& path) override;
    QFuture<std::optional<FileRead>> read(const QString& path, qint64 limit) override;
    // Through a link into its target; an existing file keeps its mode.
    QFuture<Result<void>> write(const QString& path, const QByteArray& contents) override;
    QFuture<std::optional<QString>> stamp(const QString& path) override;
    QFuture<std::optional<QHash<QString, QByteArray>>> fileMarks(const QStringList& paths) override;
    QFuture<std::optional<QByteArray>> tail(const QString& path, qint64 limit) override;
    // A local copy reports no progress.
    QFuture<Result<QStringList>> upload(const QStringList& localFiles, const QString& directory,
                                        Progress progress) override;
    QFuture<Result<QString>> download(const QString& path, const QString& destination, Progress progress) override;
    QFuture<Result<bool>> remove(const QString& path) override;
    // Every trashing of this machine's files, blocking: a failure leaves the item where it was.
    static Result<void> moveToTrash(const QString& path);
    QFuture<Result<void>> create(const QString& path, bool directory) override;
    // A rename that only changes letter case may not replace another item of that name.
    QFuture<Result<void>> move(const QString& path, const QString& newPath) override;

private:
    enum class Kind { reading, operation };
    QFuture<std::optional<GitRun>> run(Kind kind, const QStringList& arguments, const QString& directory,
                                       double timeout, const std::optional<QByteArray>& input) const;

    QString gitProgram_;
    bool usesLoginShell_;
};
