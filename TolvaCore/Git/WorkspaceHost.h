#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The result of one git run that took place.
struct GitRun {
    // The most bytes of standard error a host keeps: the last ones.
    static constexpr qsizetype errorLimit = 32768;

    qint32 status = 0;  // exit status, or the number of the signal that ended git
    QByteArray output;  // standard output, unchanged
    QString error;      // standard error
    // The output passed the host's limit: none of it is kept, and the run did not succeed.
    bool outputCut = false;
    bool succeeded() const { return status == 0 && !outputCut; }
    // What a user reads of a failed run: the last 12 trimmed lines of the error (of the
    // output when the error is blank), without empty lines and git's "hint:" lines.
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
size_t qHash(const DirectoryEntry& entry, size_t seed = 0);

// A bounded read: at most the caller's limit of bytes, and the file's full size.
struct FileRead {
    QByteArray data;
    qint64 size = 0;
    friend bool operator==(const FileRead&, const FileRead&) = default;
};

// The one error of host operations; the message is a sentence shown as it stands.
struct FileTransferError {
    QString message;
    // For a FIFO, a device or a socket, named by its last component: it has no end to copy.
    static FileTransferError notFileOrFolder(const QString& name);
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

// The recent speed of one transfer, from the cumulative counts seen in the last 3 seconds.
struct TransferRate {
    using Clock = Platform::MainExecutor::Clock;
    static constexpr std::chrono::seconds window{3};

    std::vector<std::pair<Clock::time_point, qint64>> samples;  // oldest first

    void record(qint64 bytes, Clock::time_point at);
    // None until half a second of samples is in, and when the count went backwards.
    std::optional<double> bytesPerSecond() const;
};

// The line count of a file's bytes: its line feeds, plus a last line without one; none for
// binary data (a NUL among the first 8192 bytes).
std::optional<qint64> lineCount(QByteArrayView data);

// The free name for a copy placed beside existing items: the name itself, else
// "<stem> copy<ext>", "<stem> copy 2<ext>", ... (folders and leading-dot names keep no extension).
namespace CopyName {
QString make(const QString& name, bool isDirectory, const std::function<bool(const QString&)>& exists);
}

class GitStream;

// The git runs of a workspace host. Their futures may finish on any thread.
class WorkspaceGit {
public:
    virtual ~WorkspaceGit() = default;

    // Time-outs in seconds; none when git could not run or no answer came.
    virtual QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                               const std::optional<QByteArray>& input) = 0;
    // A run that may change the repository; a host without a way of its own runs it as a read.
    virtual QFuture<std::optional<GitRun>> gitOperation(const QStringList& arguments, const QString& directory,
                                                        double timeout, const std::optional<QByteArray>& input);
    // A read-only run whose output is read as it comes, without a time-out of its own; none
    // when the host can't stream (by default).
    virtual std::shared_ptr<GitStream> gitStream(const QStringList& arguments, const QString& directory);
    // The output of a read-only run without input, only when git exited with 0.
    QFuture<std::optional<QByteArray>> runGit(const QStringList& arguments, const QString& directory, double timeout);
};

// The files and git of a project root, wherever it lives. Every operation is asynchronous
// and stands alone; paths are absolute on the host's machine, local paths on this one.
// Progress handlers may be called on any thread. The transfers a host can't do keep the
// defaults, which fail with a sentence saying so.
class WorkspaceHost : public WorkspaceGit {
public:
    using Progress = std::function<void(TransferProgress)>;
    template <class T>
    using Result = std::expected<T, FileTransferError>;

    virtual QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString& path) = 0;
    virtual QFuture<std::optional<FileRead>> read(const QString& path, qint64 limit) = 0;
    // The error says why in words a user reads (the disk is full, no permission).
    virtual QFuture<Result<void>> write(const QString& path, const QByteArray& contents);
    // Only the paths that could be counted; by default readLineCounts.
    virtual QFuture<QHash<QString, qint64>> lineCounts(const QStringList& paths, qint64 limit);
    virtual QFuture<std::optional<QString>> stamp(const QString& path);
    // A mark of each listed file that changes whenever its contents may have; a file left out
    // may have changed just now. None when the host can't tell (by default).
    virtual QFuture<std::optional<QHash<QString, QByteArray>>> fileMarks(const QStringList& paths);
    virtual QFuture<std::optional<QByteArray>> tail(const QString& path, qint64 limit);
    // The paths where the files were placed, in order.
    virtual QFuture<Result<QStringList>> upload(const QStringList& localFiles, const QString& directory,
                                                Progress progress);
    // The local path where the file now is.
    virtual QFuture<Result<QString>> download(const QString& path, const QString& destination, Progress progress);
    // Whether the item went to the trash.
    virtual QFuture<Result<bool>> remove(const QString& path);
    virtual QFuture<Result<void>> create(const QString& path, bool directory);
    virtual QFuture<Result<void>> move(const QString& path, const QString& newPath);

    // The transfers without progress.
    QFuture<Result<QStringList>> upload(const QStringList& localFiles, const QString& directory);
    QFuture<Result<QString>> download(const QString& path, const QString& destination);

    // Counts each file read up to the limit, one after another: a file longer than the
    // limit, a binary one and one that can't be read are left out.
    QFuture<QHash<QString, qint64>> readLineCounts(const QStringList& paths, qint64 limit);

private:
    // The owner of the host's own tasks, which end with it; a copy has its own.
    struct TaskOwner {
        TaskOwner() = default;
        TaskOwner(const TaskOwner&) {}
        TaskOwner& operator=(const TaskOwner&) { return *this; }
        QObject object;
    } tasks_;
};
