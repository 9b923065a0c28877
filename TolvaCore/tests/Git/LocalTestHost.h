/*
 * Gives the tests a host that works on real files and runs the real git. The environment()
 * function prepares variables that shield git from the user's own setup, and LocalTestHost hands
 * them to each run. Reads, operations and streams share one way to build a request and one log,
 * which a test reads back through runs() and directories(). Plain runs finish on a detached thread
 * and answer through a future, while list, read and write work on the calling thread and return
 * finished futures.
 */
#pragma once

#include "Platform/Async/Background.h"
#include "Platform/Files/FileNameBytes.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Files/FileMarks.h"
#include "Platform/Process/ProcessRunner.h"
#include "TolvaCore/Git/GitStream.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace GitTesting {

// git's environment for the tests: a home of the test's own and a known identity.
inline QStringList environment(const QString& home, const QStringList& extra = {}) {
    // Starts from the inherited variables because git still has to be found through PATH.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // git looks for the user's configuration under HOME, so a folder of the test's own keeps
    // personal settings out; the next line does the same for the system-wide file.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    // Makes git fail instead of waiting for credentials at a terminal.
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // Commits need an author and a committer, and the fresh home has no configuration to supply
    // them.
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) env.insert(name, QStringLiteral("Tolva Tests"));
    for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
        env.insert(name, QStringLiteral("tests@tolva.invalid"));
    // Inherited, as when the tests run from a git hook, these two would point git at another
    // repository in spite of -C.
    env.remove(QStringLiteral("GIT_DIR"));
    env.remove(QStringLiteral("GIT_WORK_TREE"));
    // The test's own settings replace inherited ones of the same name: git reads the first.
    for (const QString& entry : extra) {
        // Split at the first "=", so a value may hold more of them: "A=b=c" sets A to "b=c". Each
        // entry must have one.
        const qsizetype equals = entry.indexOf(u'=');
        env.insert(entry.left(equals), entry.mid(equals + 1));
    }
    return env.toStringList();
}

// This machine's files and git, as the readers see them through a host: git runs on a
// thread of its own with the host's fixed options; every run's arguments are written down.
class LocalTestHost final : public WorkspaceHost {
public:
    explicit LocalTestHost(QStringList environment) : environment_(std::move(environment)) {}

    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override {
        // Tells git to skip locks it can do without, so that a read such as status does not
        // contend for the index with an operation running beside it.
        return run(arguments, directory, timeout, input, QStringLiteral("GIT_OPTIONAL_LOCKS=0"));
    }
    QFuture<std::optional<GitRun>> gitOperation(const QStringList& arguments, const QString& directory, double timeout,
                                                const std::optional<QByteArray>& input) override {
        // ":" is the shell's command that does nothing, so git takes a prepared message as it is
        // and never waits for an editor.
        return run(arguments, directory, timeout, input, QStringLiteral("GIT_EDITOR=:"));
    }
    // Null means that this host does not stream, which a test chooses by clearing `streams`. The
    // run is logged when the stream is made, not when the stream asks for its request. That
    // request is built here in full and captured by value, with no input and no timeout.
    std::shared_ptr<GitStream> gitStream(const QStringList& arguments, const QString& directory) override {
        if (!streams) return nullptr;
        record(arguments, directory);
        return std::make_shared<GitStream>(
            [request = request(arguments, directory, QStringLiteral("GIT_OPTIONAL_LOCKS=0"))] {
                return std::optional(request);
            });
    }
    // Off the calling thread, as this computer's host marks them.
    QFuture<std::optional<QHash<QString, QByteArray>>> fileMarks(const QStringList& paths) override {
        // Both values are copied into the closure, so the background work does not touch the host.
        return Platform::inBackground(
            [paths, settled = settled] { return std::optional(Platform::FileMarks::of(paths, settled)); });
    }
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString& path) override {
        const QDir dir(path);
        // A missing folder gives no value, which callers can tell from the empty list of an empty
        // folder.
        if (!dir.exists()) return Platform::finished(std::optional<std::vector<DirectoryEntry>>());
        std::vector<DirectoryEntry> entries;
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System))
            entries.push_back({info.fileName(), info.isDir(), std::nullopt, std::nullopt});
        return Platform::finished(std::optional(std::move(entries)));
    }
    QFuture<std::optional<FileRead>> read(const QString& path, qint64 limit) override {
        // By its bytes, as the local host reads.
        const int fd = ::open(Platform::encodedFileName(path).constData(), O_RDONLY | O_CLOEXEC);
        QFile file;
        // On success the file owns the descriptor and closes it on leaving the function; if the
        // open fails it has to be closed here.
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0) ::close(fd);
            return Platform::finished(std::optional<FileRead>());
        }
        // Returns at most `limit` bytes together with the full size, so a caller can see that it
        // got a part: with a limit of 100, a file of 250 bytes gives 100 bytes and the size 250.
        return Platform::finished(std::optional(FileRead{file.read(std::min(limit, file.size())), file.size()}));
    }
    // Replaces the contents of an existing file. Missing parent folders are not created, and a
    // short write counts as a failure.
    QFuture<Result<void>> write(const QString& path, const QByteArray& contents) override {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size())
            return Platform::finished(Result<void>());
        return Platform::finished(Result<void>(std::unexpected(FileTransferError{file.errorString()})));
    }

    // Whether long reads are streamed, as this machine's host does.
    bool streams = true;
    // How long a changed file goes without a mark (this machine's host waits longer).
    std::chrono::nanoseconds settled{0};

    // Every git run so far, its arguments after the host's own.
    std::vector<QStringList> runs() const {
        // Returns a copy made under the lock, so the caller can go through it while further runs
        // are logged.
        std::lock_guard lock(mutex_);
        return runs_;
    }
    // The folder of every git run so far.
    std::vector<QString> directories() const {
        std::lock_guard lock(mutex_);
        return directories_;
    }

private:
    // Both lists grow under one lock, so entry i of one belongs to entry i of the other.
    void record(const QStringList& arguments, const QString& directory) {
        std::lock_guard lock(mutex_);
        runs_.push_back(arguments);
        directories_.push_back(directory);
    }
    Platform::ProcessRunner::Request request(const QStringList& arguments, const QString& directory,
                                             const QString& kind) const {
        // The folder is passed with -C and not as the process's directory. With core.quotePath
        // off, git prints non-ASCII path names as they are instead of as octal escapes.
        return {
            .program = QStringLiteral("git"),
            .arguments = QStringList{QStringLiteral("-C"), directory, QStringLiteral("-c"),
                                     QStringLiteral("core.quotePath=false")} +
                         arguments,
            .directory = std::nullopt,
            .environment = environment_ + QStringList{kind},
            .input = std::nullopt,
            .timeout = std::nullopt,
        };
    }
    QFuture<std::optional<GitRun>> run(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input, const QString& kind) {
        // Logged before the thread starts, so the log follows the order of the calls and not the
        // order in which the runs end.
        record(arguments, directory);
        // The local variable hides the method of the same name, hence `this->`.
        Platform::ProcessRunner::Request request = this->request(arguments, directory, kind);
        request.input = input;
        // The timeout comes in seconds and may have a fraction: 1.5 becomes 1500 ms.
        request.timeout = std::chrono::milliseconds(qint64(timeout * 1000));
        auto [future, fulfil] = Platform::promised<std::optional<GitRun>>();
        // The thread owns the request and the promise and does not use `this`, so it may outlive
        // the host.
        std::thread([request = std::move(request), fulfil = std::move(fulfil)] {
            const auto outcome = Platform::ProcessRunner::run(request);
            // No value means that git did not run to an outcome. A run that ended with an error
            // status still gives a GitRun, with its output as raw bytes and its error text decoded
            // as UTF-8.
            if (!outcome) return fulfil(std::nullopt);
            fulfil(GitRun{outcome->status, outcome->output, QString::fromUtf8(outcome->error)});
        }).detach();
        return future;
    }

    QStringList environment_;
    // Guards the two lists below; mutable because the const readers lock it too.
    mutable std::mutex mutex_;
    std::vector<QStringList> runs_;
    std::vector<QString> directories_;
};

}  // namespace GitTesting
