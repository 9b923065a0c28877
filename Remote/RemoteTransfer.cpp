// Whole files and folders moved as tar streams through one ssh child on the master.
#include "Remote/RemoteConnection.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Files/ItemReplacement.h"
#include "Platform/Files/TreeRemoval.h"
#include "Platform/Process/ProcessRunner.h"
#include "Platform/Files/WriteAll.h"
#include "Remote/TarListing.h"
#include "Remote/RemoteTransfers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString tr(const char* text) { return QCoreApplication::translate("RemoteConnection", text); }

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Both halves must succeed: ssh can end well after reading a stream that the archiver cut short.
struct Uploaded {
    SSHRunner::Result ssh;
    bool archived = false;
};

// Copies the archiver's stream into ssh's input, counting it for the progress.
void copyCounting(int source, int destination, const RemoteConnection::Progress& progress) {
    std::vector<char> buffer(262144);
    qint64 total = 0;
    auto noted = std::chrono::steady_clock::now();
    for (;;) {
        const ssize_t count = ::read(source, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        // Zero is the end of the stream and a negative count an error; a failed write, as when ssh
        // has gone, ends the loop too.
        if (count <= 0 || !Platform::writeAll(QByteArrayView(buffer.data(), count), destination)) break;
        total += count;
        // At most five reports a second.
        if (std::chrono::steady_clock::now() - noted >= 200ms) {
            progress(total);
            noted = std::chrono::steady_clock::now();
        }
    }
    // Reports the last bytes, which the 200 ms spacing may have held back; a short upload gets its
    // only report here.
    progress(total);
}

// Runs the archiver on one thread and ssh on the calling thread, joined by a pipe, and blocks
// until both have ended. When progress is wanted, a third thread sits between them and counts, so
// progress is called from that thread.
Uploaded uploadBlocking(SSHRunner::Request ssh, QString destination, QString name, QString parent,
                        RemoteConnection::Progress progress) {
    int archive[2];
    // Close-on-exec keeps the pipe's ends out of unrelated children. One that inherited the
    // writing end would hold the stream open, and ssh would wait for an end that never comes.
    if (::pipe2(archive, O_CLOEXEC) != 0) return {{-1, {}, systemError(errno)}, false};
    // The stream starts with two lines, the destination and the item's name, and the tar data
    // follows: /srv and a.txt give "/srv", "a.txt", then the archive. The values travel as shell
    // arguments, so quotes or spaces in them need no escaping. The exec makes the exit status
    // tar's own, and -- keeps a name that begins with a dash from being read as an option.
    Platform::ProcessRunner::Request archiver{
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("printf '%s\\n%s\\n' \"$1\" \"$2\" && exec /usr/bin/tar -cf - -C \"$3\" -- \"$2\""),
         QStringLiteral("sh"), destination, name, parent},
        {},
        QStringList{QStringLiteral("COPYFILE_DISABLE=1"), QStringLiteral("PATH=/usr/bin:/bin")},
        {},
        {}};
    archiver.outputFile = archive[1];
    // Written by the archiving thread and read only after its join, so it needs no lock.
    bool archived = false;
    // The archiver's end of the pipe closes when it exits, so ssh sees the stream end.
    std::thread archiving([&archiver, &archived, writing = archive[1]] {
        const auto outcome = Platform::ProcessRunner::run(archiver);
        ::close(writing);
        archived = outcome && outcome->status == 0;
    });
    // Minus one marks ends that were never made; the clean-up below tests for it.
    int feed[2] = {-1, -1};
    std::thread copier;
    // A socket pair rather than a second pipe, because shutdown can end the stream or release a
    // blocked copier while the descriptors stay open. If it can't be made, ssh reads the archive
    // pipe directly and the upload goes on without progress.
    if (progress && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, feed) == 0) {
        copier = std::thread([source = archive[0], destination = feed[1], &progress] {
            copyCounting(source, destination, progress);
            ::shutdown(destination, SHUT_WR);
        });
        ssh.inputFile = feed[0];
    } else {
        ssh.inputFile = archive[0];
    }
    Uploaded result{SSHRunner::runBlocking(ssh), false};
    // A copier still writing meets a closed reader and stops; an archiver still writing then
    // meets a closed pipe.
    if (feed[0] >= 0) ::shutdown(feed[0], SHUT_RDWR);
    // The order matters. The copier reads archive[0], so it is joined before that end is closed,
    // and the end is closed before the archiver is joined, since a tar blocked on a full pipe
    // would otherwise never exit.
    if (copier.joinable()) copier.join();
    ::close(archive[0]);
    archiving.join();
    for (const int end : feed)
        if (end >= 0) ::close(end);
    result.archived = archived;
    return result;
}

// Receives the stream into a file, finds where the archive starts, checks its listing, unpacks it
// and only then puts the item in place. A failure before that last step leaves the destination
// untouched.
std::expected<void, RemoteError> downloadBlocking(SSHRunner::Request ssh, QString name, QString destination,
                                                  RemoteConnection::Progress progress) {
    // A fresh folder of ours beside the destination: the partial stream and what is unpacked
    // never sit where anyone else could swap them, and the final rename stays on one disk.
    QByteArray work =
        QFile::encodeName(QFileInfo(destination).absolutePath() + QStringLiteral("/.tolva-download-XXXXXX"));
    // mkdtemp writes the chosen name over the X's in work, so the folder name and the clean-up
    // must both use work after this call.
    if (!::mkdtemp(work.data())) return std::unexpected(RemoteError::install(systemError(errno)));
    const QString folder = QFile::decodeName(work);
    // Declared before the archive, so the file is closed before its folder is removed.
    const auto cleanUp = qScopeGuard([&] { Platform::removeTree(work); });

    QFile archive(folder + QStringLiteral("/download.tar"));
    // Unbuffered because ssh, tar and this code share the one descriptor; bytes held in a QFile
    // buffer would put the positions out of step.
    if (!archive.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return std::unexpected(RemoteError::install(tr("Couldn't write the download.")));
    std::mutex mutex;
    std::condition_variable wake;
    bool received = false;
    std::thread reporter;
    if (progress)
        reporter = std::thread([&] {
            std::unique_lock lock(mutex);
            // Wakes every 200 ms to report and leaves as soon as received is set. The size is
            // taken from disk because ssh writes to the descriptor without passing through this
            // code. The lock is held during a report, so setting received waits for a running one
            // to finish.
            while (!wake.wait_for(lock, 200ms, [&] { return received; }))
                progress(QFileInfo(archive.fileName()).size());
        });
    ssh.outputFile = archive.handle();
    const SSHRunner::Result result = SSHRunner::runBlocking(ssh);
    // The reporter is joined ahead of the returns below: destroying a thread that is still
    // joinable ends the program. The final report comes after the join, so two never overlap.
    if (reporter.joinable()) {
        {
            std::lock_guard lock(mutex);
            received = true;
        }
        wake.notify_all();
        reporter.join();
        progress(QFileInfo(archive.fileName()).size());
    }
    // Status 3 is taken to mean a missing item and has to be tested before the general failure.
    if (result.status == 3) return std::unexpected(RemoteError::install(tr("It's no longer on the machine.")));
    if (result.status != 0) return std::unexpected(result.failure(tr("The download didn't finish.")));

    const RemoteError unfinished = RemoteError::install(tr("The download didn't finish."));
    if (!archive.seek(0)) return std::unexpected(RemoteError::install(tr("Couldn't write the download.")));
    // Output ahead of the marker, such as a login greeting, is skipped; the marker must begin and
    // end within the first 1 MiB. If it begins at byte 40 and is 10 bytes long, the archive starts
    // at byte 50.
    const qsizetype marker = archive.read(1 << 20).indexOf(SSHCommand::marker);
    if (marker < 0) return std::unexpected(unfinished);
    const qint64 start = marker + SSHCommand::marker.size();
    // Listed before anything is unpacked: a host could send names that land elsewhere.
    if (!archive.seek(start) || !TarListing::isSafe(archive, name)) return std::unexpected(unfinished);
    // A subfolder of its own, so an unpacked item can't collide with download.tar or the place
    // kept for the replaced item.
    const QString unpacked = folder + QStringLiteral("/unpacked");
    if (!QDir().mkpath(unpacked)) return std::unexpected(RemoteError::install(systemError(errno)));
    // Checking the listing read through the file. The tar child starts at the descriptor's own
    // offset, so that offset is put back to the start of the archive.
    if (::lseek(archive.handle(), start, SEEK_SET) != start)
        return std::unexpected(RemoteError::install(systemError(errno)));
    Platform::ProcessRunner::Request tar{
        QStringLiteral("/usr/bin/tar"),
        {QStringLiteral("-xf"), QStringLiteral("-"), QStringLiteral("--no-same-owner"), QStringLiteral("-C"), unpacked},
        {},
        {},
        {},
        {}};
    tar.inputFile = archive.handle();
    const auto extracted = Platform::ProcessRunner::run(tar);
    if (!extracted) return std::unexpected(RemoteError::install(extracted.error()));
    const QString item = unpacked + u'/' + name;
    const QFileInfo unpackedItem(item);
    // exists follows links and is false for one whose target is absent, so a downloaded link needs
    // the second test.
    if (extracted->status != 0 || !(unpackedItem.exists() || unpackedItem.isSymLink()))
        return std::unexpected(unfinished);
    // The old item waits in the work folder, which goes at the end.
    const auto replaced = Platform::replaceItem(item, destination, folder + QStringLiteral("/replaced"));
    if (!replaced) return std::unexpected(RemoteError::install(systemError(replaced.error())));
    return {};
}

}  // namespace

// Connects, runs uploadBlocking in the background and turns its outcome into the path the host
// reports. The parameters are taken by value because the coroutine outlives the references that
// upload receives.
Platform::Task<std::expected<QString, RemoteError>> RemoteConnection::uploadTask(QString localPath, QString destination,
                                                                                 QString script,
                                                                                 std::chrono::duration<double> timeout,
                                                                                 Progress progress) {
    if (!co_await awaited(ensureConnected(), false))
        co_return std::unexpected(RemoteError::install(tr("Not connected to the machine.")));
    const QFileInfo local(localPath);
    const QString name = local.fileName();
    // Both values are sent as single lines ahead of the archive; a newline in either would shift
    // everything after it.
    if (name.contains(u'\n') || destination.contains(u'\n'))
        co_return std::unexpected(RemoteError::install(tr("The file name isn't supported.")));
    const auto ssh = command();
    if (!ssh) co_return std::unexpected(ssh.error());
    auto request = sshRequest(ssh->arguments(SSHCommand::shellCommand(script)), {}, timeout);
    // The child's input comes from the descriptor that uploadBlocking sets, so the request carries
    // no input bytes.
    request.input.reset();
    // Made before the co_await: g++ 12 destroys lambdas in its operand twice.
    auto uploading = Platform::inBackground([request, destination, name, parent = local.path(), progress] {
        return uploadBlocking(request, destination, name, parent, progress);
    });
    // The fallback result uses 255, the status ssh gives for its own errors, so it ends in the
    // general failure below.
    Uploaded dropped{{255, {}, {}}, false};
    const Uploaded uploaded = co_await awaited(std::move(uploading), std::move(dropped));
    const auto answer = SSHCommand::answer(uploaded.ssh.output);
    // Success needs an answer, status 0 from ssh and a complete archive. If tar stops at an
    // unreadable file, the upload is reported as unfinished even when the host accepted what
    // arrived.
    if (answer && uploaded.ssh.status == 0 && uploaded.archived) {
        const QString landed = answer->trimmed();
        if (landed.isEmpty()) co_return std::unexpected(RemoteError::install(tr("The upload didn't finish.")));
        co_return landed;
    }
    if (uploaded.ssh.status == 3)
        co_return std::unexpected(RemoteError::install(tr("The folder is no longer on the machine.")));
    co_return std::unexpected(uploaded.ssh.failure(tr("The upload didn't finish.")));
}

QFuture<std::expected<QString, RemoteError>> RemoteConnection::upload(const QString& localPath,
                                                                      const QString& destination, const QString& script,
                                                                      std::chrono::duration<double> timeout,
                                                                      Progress progress) {
    return Platform::launch(this, uploadTask(localPath, destination, script, timeout, std::move(progress)));
}

Platform::Task<std::expected<void, RemoteError>> RemoteConnection::downloadTask(QString remotePath, QString destination,
                                                                                std::chrono::duration<double> timeout,
                                                                                Progress progress) {
    if (!co_await awaited(ensureConnected(), false))
        co_return std::unexpected(RemoteError::install(tr("Not connected to the machine.")));
    // The script receives the path as one line of input, so a newline inside would cut it short.
    if (remotePath.contains(u'\n'))
        co_return std::unexpected(RemoteError::install(tr("The file name isn't supported.")));
    const auto ssh = command();
    if (!ssh) co_return std::unexpected(ssh.error());
    const auto request = sshRequest(ssh->arguments(SSHCommand::shellCommand(SSHCommand::downloadScript)),
                                    (remotePath + u'\n').toUtf8(), timeout);
    // The name must match the item at the top of the archive, since it is used to check the
    // listing and to find the unpacked item; /srv/logs/ gives logs.
    auto downloading =
        Platform::inBackground([request, name = RemoteTransfers::itemName(remotePath), destination, progress] {
            return downloadBlocking(request, name, destination, progress);
        });
    std::expected<void, RemoteError> dropped = std::unexpected(RemoteError::install(tr("The download didn't finish.")));
    co_return co_await awaited(std::move(downloading), std::move(dropped));
}

QFuture<std::expected<void, RemoteError>> RemoteConnection::download(const QString& remotePath,
                                                                     const QString& destination,
                                                                     std::chrono::duration<double> timeout,
                                                                     Progress progress) {
    return Platform::launch(this, downloadTask(remotePath, destination, timeout, std::move(progress)));
}
