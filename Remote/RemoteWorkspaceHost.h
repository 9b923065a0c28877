#pragma once

#include "Remote/RemoteConnection.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QPointer>

#include <functional>

// The files and git of a project on an ssh machine: every operation is one remote shell script
// run through the machine's connection; uploads and downloads are tar streams. Nothing is
// installed on the host for it. Call it on the main thread.
class RemoteWorkspaceHost final : public WorkspaceHost {
public:
    // The machine's connection, looked up for each operation; none reads as not connected.
    using ConnectionLookup = std::function<QPointer<RemoteConnection>()>;
    explicit RemoteWorkspaceHost(ConnectionLookup connection) : connection_(std::move(connection)) {}

    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override;
    QFuture<std::optional<GitRun>> gitOperation(const QStringList& arguments, const QString& directory, double timeout,
                                                const std::optional<QByteArray>& input) override;
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString& path) override;
    QFuture<std::optional<FileRead>> read(const QString& path, qint64 limit) override;
    QFuture<Result<void>> write(const QString& path, const QByteArray& contents) override;
    QFuture<QHash<QString, qint64>> lineCounts(const QStringList& paths, qint64 limit) override;
    QFuture<std::optional<QString>> stamp(const QString& path) override;
    QFuture<std::optional<QByteArray>> tail(const QString& path, qint64 limit) override;
    QFuture<Result<QStringList>> upload(const QStringList& localFiles, const QString& directory,
                                        Progress progress) override;
    QFuture<Result<QString>> download(const QString& path, const QString& destination, Progress progress) override;
    // Never to the trash: the host has none we know of.
    QFuture<Result<bool>> remove(const QString& path) override;
    QFuture<Result<void>> create(const QString& path, bool directory) override;
    QFuture<Result<void>> move(const QString& path, const QString& newPath) override;

private:
    // The script's result; none without a connection, or when ssh failed or no marker came.
    QFuture<std::optional<SSHRunner::Result>> run(const QString& script, const QStringList& lines, QByteArray after,
                                                  double timeout, qsizetype expectedOutput = 0);
    ConnectionLookup connection_;
};
