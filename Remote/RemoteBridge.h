#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>

// A local socket that behaves like a machine's daemon socket: every client that connects gets
// its own ssh child running the daemon's bridge on the host, and once that announces itself
// with the ready line, bytes pass both ways unchanged. Only this user's processes are served.
class RemoteBridge {
public:
    static constexpr QByteArrayView readyLine{"tolva-bridge-ready:1\n"};
    // What a host may print (a banner, a message of the day) before the ready line.
    static constexpr qsizetype readyLimit = 1 << 20;
    static constexpr qsizetype errorLimit = 4096;

    RemoteBridge(QString socketPath, QString sshExecutable, QStringList sshArguments);
    // Stops it.
    ~RemoteBridge();
    RemoteBridge(const RemoteBridge&) = delete;
    RemoteBridge& operator=(const RemoteBridge&) = delete;

    // Listens; the error number says why not (ENAMETOOLONG for a path over 103 bytes, EACCES
    // when the socket's folder is not ours alone).
    std::expected<void, int> start();
    // Ends the listener, every client and its child, and removes the socket file.
    void stop();

private:
    struct Shared;
    QString socketPath_;
    std::shared_ptr<Shared> shared_;
};
