#pragma once

#include "TolvaCore/Daemon/DaemonStream.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>

// A linked Mac's daemon on a local socket: each client that connects gets a new stream of
// that Mac's link, and the bridge copies bytes both ways until either side ends. The socket
// controls that daemon, so it lives in a folder of this user's alone, is this user's alone,
// and takes no peer of another user.
class LinkBridge : public std::enable_shared_from_this<LinkBridge> {
public:
    // A new stream of the Mac's current link; none while it has none. Called on the client's thread.
    using Opener = std::function<std::shared_ptr<DaemonStream>()>;

    static constexpr qsizetype pathLimit = 103;

    static std::shared_ptr<LinkBridge> make(QString socketPath, Opener open);
    ~LinkBridge();

    // Prepares the folder, listens and starts accepting. The error names the step and the
    // system's reason.
    std::expected<void, QString> start();
    // Ends every relay and removes the socket; any number of times.
    void close();

    const QString& socketPath() const { return socketPath_; }

    // Takes away a bridge's folder: a link in its place as a link, a real folder of this
    // user's with what it holds; anything else stays.
    static void removeFolder(const QString& folder);

    struct Token {};
    LinkBridge(Token, QString socketPath, Opener open);

private:
    std::expected<void, QString> prepareFolder() const;
    void acceptLoop(int listener);
    void serve(int client);

    const QString socketPath_;
    const Opener open_;
    std::mutex mutex_;
    int listener_ = -1;
    QHash<QUuid, int> clients_;
};
