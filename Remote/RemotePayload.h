#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Remote/RemoteError.h"

#include <QByteArray>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

enum class RemotePlatform { linux, macOS };

// What we install on a host so that terminals can run there: the daemon built for the host's
// system and processor, and the support folders from our resources (shell integration and
// terminal descriptions).
class RemotePayload {
public:
    explicit RemotePayload(QString resources) : resources_(std::move(resources)) {}

    const QString& resources() const { return resources_; }

    // From the host's "uname -s" and "uname -m".
    static std::optional<RemotePlatform> platform(const QString& system);
    static std::optional<QString> architecture(const QString& machine);
    // The architectures a Mach-O file (its first bytes) is built for.
    static QSet<QString> machOArchitectures(QByteArrayView head);

    QString daemonPath(RemotePlatform platform, const QString& architecture) const;
    // Folders, relative to the resources, installed with the daemon.
    QStringList directories() const;
    bool includesDaemon(RemotePlatform platform, const QString& architecture) const;
    // 16 hex digits over the daemon and every support file, their names included; the error
    // says what could not be read.
    std::expected<QString, RemoteError> version(RemotePlatform platform, const QString& architecture) const;
    // The support folders as a gzip-compressed tar stream.
    QFuture<std::expected<QByteArray, RemoteError>> archive(Platform::MainExecutor& executor) const;

private:
    QString resources_;
};
