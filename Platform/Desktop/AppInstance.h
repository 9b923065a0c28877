#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLocalSocket;

namespace Platform {

// The one running instance of the application for the user. A later start hands what it was
// given to it, over a socket in the user's private runtime folder, and ends; only processes of
// this user are heard, and only a server of this user is spoken to. Each connection has a
// deadline for its request, and only so many are held at once. Main thread only.
class AppInstance final : public QObject {
    Q_OBJECT
public:
    // What a start was given: folders as file addresses, other addresses as they were, and the
    // desktop's token that lets the running instance come to the front.
    struct Request {
        QList<QUrl> items;
        QByteArray activationToken;
        bool operator==(const Request&) const = default;
    };
    static constexpr qsizetype maxLength = 64 * 1024;
    // Connections held at once; the oldest goes for a newer one.
    static constexpr qsizetype maxConnections = 16;
    // How long a connection has to deliver its request.
    static constexpr std::chrono::seconds requestDeadline{10};
    // How long a start waits for another start that holds the place to listen or to answer.
    static constexpr std::chrono::seconds patience{20};

    // The request of a start with these arguments (the program's name first), with folders and
    // files resolved against the current folder; arguments that are neither are left out.
    static Request request(const QStringList& arguments);
    // The socket's path for the application, none without a private runtime folder.
    static std::optional<QString> socketPath(const QString& bundleID);
    // From a later start: true when the running instance took the request, handed over in as
    // many parts of at most `maxLength` as it takes.
    static bool send(const QString& socketPath, const Request& request);

    // This start as the running instance; or none, when one already runs: it took the request,
    // or it holds the place and does not answer for `patience`. Without a private runtime
    // folder every start runs on its own.
    struct Claim {
        std::unique_ptr<AppInstance> instance;
        bool handedOver = false;
        // When neither: the lock that keeps this start out, to be removed if no instance runs.
        QString heldLock = {};
    };
    static Claim claim(const QString& bundleID, const Request& request,
                       std::chrono::milliseconds patience = AppInstance::patience);
    static QString lockPath(const QString& socketPath);

    explicit AppInstance(MainExecutor& executor = MainExecutor::main(), QObject* parent = nullptr);
    // Listens on the path while no other start holds the lock beside it; a socket left by a
    // start that ended is replaced. A lock whose holder cannot be seen running on this machine
    // (it names another host, or a process gone) is taken over when nobody listens on the
    // socket. Whether it listens.
    bool listen(const QString& socketPath);
    bool isListening() const { return server_.isListening(); }
    // Requests that came before the receiver was set reach it then.
    void setReceiver(std::function<void(const Request&)> receiver);

private:
    void accept();
    void read(QLocalSocket& socket);
    void received(const Request& request);

    MainExecutor& executor_;
    std::unique_ptr<QLockFile> lock_;
    // Oldest first; outlives the server, whose sockets leave it as they go.
    QList<QLocalSocket*> connections_;
    QLocalServer server_;
    std::function<void(const Request&)> receiver_;
    QList<Request> waiting_;
};

}  // namespace Platform
