#pragma once

#include "Remote/RemoteConnection.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

// The checks, limits, time-outs and progress around a machine's transfers: uploads into a
// folder, files dropped into a project, downloads.
namespace RemoteTransfers {

// 2 GiB: a total of exactly this is allowed, one byte more is refused.
constexpr qint64 transferLimit = qint64(1) << 31;
// At least 100,000 bytes a second are assumed, and never less than two minutes.
std::chrono::duration<double> timeout(qint64 bytes);
// The refusal of a transfer of that size, before anything is sent.
std::optional<RemoteError> tooLarge(qint64 bytes, bool upload);
// The last component of a remote path, trailing slashes aside.
QString itemName(QString path);
// A file's size (links followed), or the sizes of the regular files below a folder.
qint64 byteCount(const QString& path);

// Bytes done and the total.
using Progress = std::function<void(qint64, qint64)>;
// Sends one local item and answers where it landed.
using Sender = std::function<QFuture<std::expected<QString, RemoteError>>(
    RemoteConnection&, const QString&, RemoteConnection::Progress, std::chrono::duration<double>)>;
Sender intoFolder(QString folder);
Sender intoDrops(QString project);

// The remote paths of the items, in order; the first failure ends it.
QFuture<std::expected<QStringList, RemoteError>> uploadFiles(QPointer<RemoteConnection> connection, QStringList paths,
                                                             Sender sender, Progress progress);
QFuture<std::expected<void, RemoteError>> download(QPointer<RemoteConnection> connection, QString remotePath,
                                                   QString destination, Progress progress);

}  // namespace RemoteTransfers
