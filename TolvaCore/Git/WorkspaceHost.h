#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <expected>
#include <functional>
#include <optional>
#include <vector>

// The result of one git run that took place.
struct GitRun {
    qint32 status = 0;
    QByteArray output;  // standard output, unchanged
    QString error;      // standard error
    bool succeeded() const { return status == 0; }
    // The error text as a user reads it: trimmed lines without git's "hint:" lines.
    QString failureText() const;
    friend bool operator==(const GitRun&, const GitRun&) = default;
};

// One item of a directory listing.
struct DirectoryEntry {
    QString name;
    bool isDirectory = false;
    std::optional<qint64> size;
    std::optional<QDateTime> modified;
    friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

// A bounded read: at most the caller's limit of bytes, and the file's full size.
struct FileRead {
    QByteArray data;
    qint64 size = 0;
    friend bool operator==(const FileRead&, const FileRead&) = default;
};

// The one error of host operations; the message is a sentence shown as it stands.
struct FileTransferError {
    QString message;
    friend bool operator==(const FileTransferError&, const FileTransferError&) = default;
};

// Progress of an upload or download; a total of 0 or less is unknown.
struct TransferProgress {
    qint64 completed = 0;
    qint64 total = 0;
    std::optional<double> fraction() const {
        if (total <= 0) return std::nullopt;
        return std::min(1.0, double(completed) / double(total));
    }
    friend bool operator==(const TransferProgress&, const TransferProgress&) = default;
};

// The free name for a copy placed beside existing items: the name itself, else
// "<stem> copy<ext>", "<stem> copy 2<ext>", ... (folders and leading-dot names keep no extension).
namespace CopyName {
QString make(const QString& name, bool isDirectory, const std::function<bool(const QString&)>& exists);
}

// The git runs of a workspace host. Their futures may finish on any thread.
class WorkspaceGit {
public:
    virtual ~WorkspaceGit() = default;

    // Time-outs in seconds; none when git could not run or no answer came.
    virtual QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory,
                                               double timeout, const std::optional<QByteArray>& input) = 0;
    // A run that may change the repository.
    virtual QFuture<std::optional<GitRun>> gitOperation(const QStringList& arguments, const QString& directory,
                                                        double timeout, const std::optional<QByteArray>& input) = 0;
    // The output of a read-only run without input, only when git exited with 0.
    QFuture<std::optional<QByteArray>> runGit(const QStringList& arguments, const QString& directory, double timeout);
};

// The files and git of a project root, wherever it lives. Every operation is asynchronous
// and stands alone; paths are absolute on the host's machine, local paths on this one.
// Progress handlers may be called on any thread.
class WorkspaceHost : public WorkspaceGit {
public:
    using Progress = std::function<void(TransferProgress)>;
    template <class T>
    using Result = std::expected<T, FileTransferError>;

    virtual QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString& path) = 0;
    virtual QFuture<std::optional<FileRead>> read(const QString& path, qint64 limit) = 0;
    virtual QFuture<bool> write(const QString& path, const QByteArray& contents) = 0;
    // Only the paths that could be counted.
    virtual QFuture<QHash<QString, qint64>> lineCounts(const QStringList& paths, qint64 limit) = 0;
    virtual QFuture<std::optional<QString>> stamp(const QString& path) = 0;
    virtual QFuture<std::optional<QByteArray>> tail(const QString& path, qint64 limit) = 0;
    // The paths where the files were placed, in order.
    virtual QFuture<Result<QStringList>> upload(const QStringList& localFiles, const QString& directory,
                                                Progress progress) = 0;
    // The local path where the file now is.
    virtual QFuture<Result<QString>> download(const QString& path, const QString& destination,
                                              Progress progress) = 0;
    // Whether the item went to the trash.
    virtual QFuture<Result<bool>> remove(const QString& path) = 0;
    virtual QFuture<Result<void>> create(const QString& path, bool directory) = 0;
    virtual QFuture<Result<void>> move(const QString& path, const QString& newPath) = 0;
};
