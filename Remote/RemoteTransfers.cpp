/*
 * Sends several local items or fetches one remote item over a connection, with a size limit, a
 * time allowance and progress measured against the total. Both directions find the size first,
 * refuse what is too large and only then start the transfer. The public functions check the
 * connection and launch a coroutine with it as context; the coroutines check it again after
 * waiting, because it can be destroyed meanwhile. Uploads take a Sender, which decides where on
 * the host an item lands.
 */
#include "Remote/RemoteTransfers.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Async/MainTask.h"
#include "Platform/Files/FileNameBytes.h"
#include "base/folder_walk.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <sys/stat.h>

#include <algorithm>

namespace RemoteTransfers {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("RemoteTransfers", text); }

RemoteError notConnected() { return RemoteError::install(tr("Not connected to the machine.")); }

// g++ 12 destroys lambdas and braced temporaries in a co_await operand twice: futures and
// fallbacks are made as named locals first.
template <class T>
auto awaitedOn(QFuture<T>& future, T& fallback) {
    return Platform::awaited(Platform::MainExecutor::main(), std::move(future), std::move(fallback));
}

// Sends the items one after another and returns their landed paths in the same order. The first
// failure ends the run with its error; items already sent stay on the host.
Platform::Task<std::expected<QStringList, RemoteError>> uploading(QPointer<RemoteConnection> connection,
                                                                  QStringList paths, Sender sender, Progress progress) {
    qint64 zero = 0;
    // Summing may walk whole folder trees, so it runs in the background on its own copy of the
    // paths.
    auto summing = Platform::inBackground([paths] {
        qint64 sum = 0;
        for (const QString& path : paths) sum += byteCount(path);
        return sum;
    });
    const qint64 total = co_await awaitedOn(summing, zero);
    // The limit applies to the sum, so many small items can be refused together before anything is
    // sent.
    if (const auto refusal = tooLarge(total, true)) co_return std::unexpected(*refusal);
    QStringList landed;
    qint64 done = 0;
    for (const QString& path : paths) {
        if (!connection) co_return std::unexpected(notConnected());
        // Resolves links, so the target is archived rather than the link, and the target's name is
        // the one sent: a link latest to build-7 arrives as build-7. The canonical path is empty
        // for a missing item, and then the given path is kept.
        const QString resolved =
            QFileInfo(path).canonicalFilePath().isEmpty() ? path : QFileInfo(path).canonicalFilePath();
        // Captures done by value, which fixes this item's starting point: with 300 of 1000 bytes
        // done, a report of 50 becomes 350.
        const RemoteConnection::Progress sink = [progress, done, total](qint64 bytes) {
            if (progress) progress(done + bytes, total);
        };
        std::expected<QString, RemoteError> dropped = std::unexpected(notConnected());
        auto sending = sender(*connection, resolved, sink, timeout(total));
        const auto sent = co_await awaitedOn(sending, dropped);
        if (!sent) co_return std::unexpected(sent.error());
        landed << *sent;
        // The sink's count includes tar's headers and padding, so done advances by the item's own
        // size instead, keeping it in step with total.
        auto counting = Platform::inBackground([resolved] { return byteCount(resolved); });
        qint64 none = 0;
        done += co_await awaitedOn(counting, none);
        if (progress) progress(done, total);
    }
    co_return landed;
}

Platform::Task<std::expected<void, RemoteError>> downloading(QPointer<RemoteConnection> connection, QString remotePath,
                                                             QString destination, Progress progress) {
    std::expected<qint64, RemoteError> unknown = std::unexpected(notConnected());
    auto sizing = connection->size(remotePath);
    const auto size = co_await awaitedOn(sizing, unknown);
    if (!size) co_return std::unexpected(size.error());
    if (const auto refusal = tooLarge(*size, false)) co_return std::unexpected(*refusal);
    if (!connection) co_return std::unexpected(notConnected());
    RemoteConnection::Progress sink;
    // Without a caller's progress the sink stays empty, and downloadBlocking then starts no
    // reporter thread.
    if (progress) sink = [progress, total = *size](qint64 bytes) { progress(bytes, total); };
    std::expected<void, RemoteError> dropped = std::unexpected(notConnected());
    auto receiving = connection->download(remotePath, destination, timeout(*size), sink);
    co_return co_await awaitedOn(receiving, dropped);
}

}  // namespace

// Allows one second for each 100,000 bytes and never less than two minutes: 50 MB gets 500
// seconds, while 5 MB would get 50 and is raised to 120.
std::chrono::duration<double> timeout(qint64 bytes) {
    return std::chrono::duration<double>(std::max(double(bytes) / 100000.0, 120.0));
}

// Exactly the limit is still accepted. Sizes are shown in powers of 1000, so 3,500,000,000 bytes
// reads as 3.5 GB.
std::optional<RemoteError> tooLarge(qint64 bytes, bool upload) {
    if (bytes <= transferLimit) return std::nullopt;
    const QString size = QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    return RemoteError::install((upload ? tr("Too large to upload (") : tr("Too large to download (")) + size +
                                tr(", the limit is 2 GB)."));
}

// Trailing slashes go first, so /srv/logs// gives logs. The root keeps its one slash and gives an
// empty name; a path with no slash comes back whole, because lastIndexOf returns -1 and the cut
// starts at 0.
QString itemName(QString path) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

qint64 byteCount(const QString& path) {
    const QFileInfo item(path);
    // Follows a link given as the path itself, unlike the walk below, so a link to a file counts
    // as its target's size.
    if (item.isFile()) return item.size();
    qint64 total = 0;
    // Links inside are not followed, and count for nothing.
    base::FolderWalk(base::whole_tree_entries)
        .walk(Platform::encodedFileName(path).constData(), base::whole_tree_depth, base::Links::refused,
              [&](const base::WalkEntry& entry) {
                  struct stat info{};
                  // lstat looks at the entry itself, so links, sockets and devices fail the
                  // regular-file test and add nothing.
                  if (!entry.folder && ::lstat(entry.path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                      total += info.st_size;
                  return entry.folder;
              });
    return total;
}

Sender intoFolder(QString folder) {
    return [folder](RemoteConnection& connection, const QString& path, RemoteConnection::Progress progress,
                    std::chrono::duration<double> limit) {
        return connection.upload(path, folder, SSHCommand::uploadScript, limit, std::move(progress));
    };
}

// The progress callback is not passed on, so callers see no reports within an item, only the one
// uploading makes after it.
Sender intoDrops(QString project) {
    return [project](RemoteConnection& connection, const QString& path, RemoteConnection::Progress,
                     std::chrono::duration<double> limit) {
        return connection.upload(path, project, SSHCommand::dropScript, limit);
    };
}

QFuture<std::expected<QStringList, RemoteError>> uploadFiles(QPointer<RemoteConnection> connection, QStringList paths,
                                                             Sender sender, Progress progress) {
    // Returns a finished future, so callers handle a lost connection like any other failure.
    if (!connection)
        return Platform::finished<std::expected<QStringList, RemoteError>>(std::unexpected(notConnected()));
    return Platform::launch(connection.data(),
                            uploading(connection, std::move(paths), std::move(sender), std::move(progress)));
}

QFuture<std::expected<void, RemoteError>> download(QPointer<RemoteConnection> connection, QString remotePath,
                                                   QString destination, Progress progress) {
    if (!connection) return Platform::finished<std::expected<void, RemoteError>>(std::unexpected(notConnected()));
    return Platform::launch(
        connection.data(), downloading(connection, std::move(remotePath), std::move(destination), std::move(progress)));
}

}  // namespace RemoteTransfers
