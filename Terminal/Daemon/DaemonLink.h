#pragma once

#include "base/daemon_sockets.h"

#include "Terminal/Daemon/DaemonEvent.h"
#include "Terminal/Daemon/DaemonLauncher.h"
#include "Terminal/Daemon/DaemonLinkWriter.h"
#include "Terminal/Daemon/LinkWireEvent.h"
#include "TolvaCore/Daemon/LineSplitter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <stop_token>
#include <string_view>

// The connection to one daemon's control socket, kept on a thread of its own: it connects,
// has the daemon started when nothing answers, says hello, reads the daemon's event lines,
// asks a daemon of another build to hand over, and reconnects with a back-off until stopped.
// The owner writes its requests from the main thread through send(), which never waits on
// the socket.
class DaemonLink {
public:
    using WireEvent = LinkWireEvent;
    using Wakeup = std::counting_semaphore<>;

    struct Upgrade {
        // The build the daemon should run, absent when the owner cannot tell; any thread.
        std::function<std::optional<QString>()> expectedBuild;
        // The executable a daemon is asked to hand over to; absent for ssh machines.
        std::optional<QString> program;
    };

    // How the link waits between attempts: until woken or the delay has passed. Tests put
    // in one that records the delays.
    class Sleeper {
    public:
        virtual ~Sleeper() = default;
        virtual void wait(Wakeup& wakeup, std::chrono::milliseconds delay) { (void)wakeup.try_acquire_for(delay); }
    };

    struct Configuration {
        QString executable;
        QString directory;
        DaemonLauncher launcher;
        Upgrade upgrade;
        // Each relayed hook message and whether it belongs to the daemon's replay; link thread.
        std::function<void(const QByteArray&, bool)> onHook;
        // Every other event, in order; link thread.
        std::function<void(DaemonEvent)> onEvent;
        std::shared_ptr<Sleeper> sleeper = std::make_shared<Sleeper>();
        // A line not written whole within the deadline, or more than the bound waiting to be
        // written, ends the connection.
        DaemonLinkWriter::Limits writing{std::chrono::seconds(2), 2 * (LineSplitter::maximumPending + 1)};
    };

    // Longest socket path a connection is tried with, in UTF-8 bytes.
    static constexpr std::size_t maximumSocketPath = base::socket_path_limit;

    // Creates the link and starts its thread, which keeps the link alive until it returns.
    static std::shared_ptr<DaemonLink> start(Configuration configuration);

    DaemonLink(const DaemonLink&) = delete;
    DaemonLink& operator=(const DaemonLink&) = delete;

    // Ends the link: a blocked read ends at once, a wait at once, a daemon start once it returns
    // (an external one is asked to return at once).
    // Hook messages read after it are dropped.
    void stop();
    // Ends the current wait before the next attempt.
    void wake();
    // Queues one line, adding the line feed, while a connection is open; nothing otherwise.
    // A line that cannot be written in time drops the connection, which the link then makes again.
    void send(std::string_view line);
    // The last request before a quit, waiting until the line went out or was dropped (at most
    // the write deadline); false when it did not go out. The link then makes no connection
    // after the current one ends and starts no daemon: one told to shut down is not brought
    // back while it takes its time to go.
    bool sendLastAndWait(std::string_view line);
    // Whether the thread returned within the time.
    bool waitUntilFinished(std::chrono::milliseconds timeout) const;
    // Waits until the thread has returned; after stop() that is once a daemon start returns.
    void join() const;

    const QString& socketPath() const { return socketPath_; }
    // The control socket of a daemon directory, found as the daemon finds it; none where no
    // place fits a socket's address.
    static std::optional<QString> socketPathOf(const QString& directory);
    // A connected descriptor with the link's socket options, or none; also the probe of a start.
    static std::optional<int> connect(const QString& socketPath);

private:
    explicit DaemonLink(Configuration configuration);

    struct Connection {
        int socket = -1;
        bool replaying = true;   // until "replayed"
        bool upgrading = false;  // this connection was asked to upgrade
        bool answered = false;   // a line came
    };

    void run();
    // Stopped, or past its last request: no further connection.
    bool isStopped();
    bool bringUpDaemon();
    bool startWithLaunchd(const DaemonLauncher::Launchd& launchd);
    void spawnDetached();
    bool waitForSocket();
    void readLines(Connection& connection);
    void handleLine(std::string_view line, Connection& connection);
    // False without a connection; else `done` is called once.
    bool write(std::string_view line, DaemonLinkWriter::Done done = {});
    bool requestUpgrade(const std::optional<QString>& build, const QStringList& features);
    void shutDown(int socket);

    const Configuration configuration_;
    const QString socketPath_;
    Wakeup wakeup_{0};
    std::stop_source stopping_;  // ends a daemon start that waits
    std::shared_future<void> finished_;

    // Shared with the main thread; never held while waiting on the socket.
    std::mutex mutex_;
    int socket_ = -1;
    std::unique_ptr<DaemonLinkWriter> writer_;
    bool stopped_ = false;
    bool lastRequestSent_ = false;
    std::optional<QString> upgradedTo_;  // the build this link last asked a daemon to become
};
