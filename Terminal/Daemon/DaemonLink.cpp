/*
 * Keeps a control connection to a daemon going from a detached thread: connect, start the daemon
 * if nothing answers, say hello, read lines until the stream ends, wait, and go round again. Lines
 * that arrive are decoded and either dealt with here (the upgrade, hook messages) or handed to the
 * owner's closures on the link thread. Lines that go out pass through a writer that lives as long
 * as its connection. The mutex guards the socket number, the writer and the flags that end the
 * loop; the semaphore cuts a wait short, and the stop source reaches an external daemon start.
 */
#include "Terminal/Daemon/DaemonLink.h"

#include "Platform/Process/LaunchdJob.h"
#include "Platform/Process/ProcessRunner.h"
#include "TolvaCore/TolvaLog.h"
#include "base/base64.h"
#include "Terminal/Daemon/ControlRequests.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr std::size_t readChunk = 256 * 1024;
// While attempts keep failing, the waits are 500 ms, 1 s, 2 s, 4 s, 8 s and then 10 s each time,
// as the 16 s that would follow is cut to the limit.
constexpr auto firstDelay = 500ms;
constexpr auto longestDelay = 10s;
constexpr auto socketWait = 5s;
constexpr auto socketPoll = 50ms;

void closeDescriptor(int fd) {
    while (::close(fd) != 0 && errno == EINTR) {}
}

}  // namespace

// The thread's closure holds the link, so the owner may let go of it at any time. The future is
// taken from the promise before the promise moves into the thread; it is what join() waits on,
// since a detached thread cannot be joined.
std::shared_ptr<DaemonLink> DaemonLink::start(Configuration configuration) {
    std::shared_ptr<DaemonLink> link(new DaemonLink(std::move(configuration)));
    std::promise<void> finished;
    link->finished_ = finished.get_future().share();
    std::thread([link, finished = std::move(finished)]() mutable {
        pthread_setname_np(pthread_self(), "tolva.tolvad");
        link->run();
        // Set after run() has returned, so whoever join() wakes knows that the owner's closures
        // are not called any more.
        finished.set_value();
    }).detach();
    return link;
}

std::optional<QString> DaemonLink::socketPathOf(const QString& directory) {
    const auto sockets = base::daemon_sockets(std::filesystem::path(QFile::encodeName(directory).toStdString()));
    if (!sockets) return std::nullopt;
    return QFile::decodeName(QByteArray::fromStdString(sockets->control.native()));
}

// A directory whose socket fits nowhere keeps the path in it, which no connection takes.
DaemonLink::DaemonLink(Configuration configuration)
    : configuration_(std::move(configuration)),
      socketPath_(socketPathOf(configuration_.directory)
                      .value_or(QDir(configuration_.directory).filePath(QStringLiteral("daemon.sock")))) {}

void DaemonLink::stop() {
    {
        // The descriptor is shut down, not closed: it belongs to run(), which closes it later. As
        // run() sets socket_ back to -1 under this lock before closing, the shutdown cannot hit a
        // number that has been reused.
        std::lock_guard lock(mutex_);
        stopped_ = true;
        if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
    }
    // The flag is set first, then each place the thread may be waiting in is ended. Once awake,
    // the loop finds the flag and leaves.
    stopping_.request_stop();
    wakeup_.release();
}

// A release made while the link is not waiting stays in the semaphore, so the next wait returns at
// once.
void DaemonLink::wake() { wakeup_.release(); }

void DaemonLink::send(std::string_view line) { write(line); }

bool DaemonLink::sendLastAndWait(std::string_view line) {
    {
        // Set before the line is queued: the daemon may end the connection as soon as it has read
        // the line, and run() must see the flag by then or it would start the daemon again.
        std::lock_guard lock(mutex_);
        lastRequestSent_ = true;
    }
    // A daemon start under way is not waited for either.
    stopping_.request_stop();
    // Shared because a std::function has to be copyable and a promise is not.
    auto written = std::make_shared<std::promise<bool>>();
    auto outcome = written->get_future();
    // Without a writer the callback is not called, so waiting for the future would not end.
    if (!write(line, [written](bool done) { written->set_value(done); })) return false;
    return outcome.get();
}

bool DaemonLink::write(std::string_view line, DaemonLinkWriter::Done done) {
    std::string bytes;
    bytes.reserve(line.size() + 1);
    bytes.append(line).push_back('\n');
    // Held across enqueue() so that run() cannot take the writer away in the middle. The order is
    // this lock first, then the writer's own.
    std::lock_guard lock(mutex_);
    if (!writer_) return false;
    writer_->enqueue(std::move(bytes), std::move(done));
    return true;
}

// A timeout of 0 asks without waiting.
bool DaemonLink::waitUntilFinished(std::chrono::milliseconds timeout) const {
    return finished_.wait_for(timeout) == std::future_status::ready;
}

void DaemonLink::join() const { finished_.wait(); }

std::optional<int> DaemonLink::connect(const QString& socketPath) {
    const QByteArray path = socketPath.toUtf8();
    // Checked before the copy into the fixed-size sun_path below.
    if (std::size_t(path.size()) > maximumSocketPath) return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // Zeroed, so the bytes after the copied path are null.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closeDescriptor(fd);
        return std::nullopt;
    }
    return fd;
}

bool DaemonLink::isStopped() {
    std::lock_guard lock(mutex_);
    return stopped_ || lastRequestSent_;
}

void DaemonLink::shutDown(int socket) { ::shutdown(socket, SHUT_RDWR); }

void DaemonLink::run() {
    auto delay = std::chrono::milliseconds(firstDelay);
    while (!isStopped()) {
        auto fd = connect(socketPath_);
        // The second attempt is made when the launcher says so; an external one that returns false
        // leads straight to the wait below.
        if (!fd && bringUpDaemon()) fd = connect(socketPath_);
        if (!fd) {
            configuration_.sleeper->wait(wakeup_, delay);
            delay = std::min(delay * 2, std::chrono::milliseconds(longestDelay));
            continue;
        }
        bool stored = false;
        bool answered = false;
        {
            // stop() may have come during the connect. It sets its flag under this lock, so either
            // it finds socket_ and shuts it down, or the flag is found here and the descriptor is
            // closed unused.
            std::lock_guard lock(mutex_);
            if (!stopped_ && !lastRequestSent_) {
                socket_ = *fd;
                writer_ = std::make_unique<DaemonLinkWriter>(*fd, configuration_.writing);
                stored = true;
            }
        }
        if (stored) {
            Connection connection{*fd};
            send(protocol::Hello{protocol::Hello::Control{}}.serialize());
            readLines(connection);
            answered = connection.answered;
            std::unique_ptr<DaemonLinkWriter> writer;
            {
                // The writer is moved out under the lock but destroyed outside it: its destructor
                // joins the writer's thread, which may itself be waiting for this lock in the
                // upgrade's callback.
                std::lock_guard lock(mutex_);
                socket_ = -1;
                writer = std::move(writer_);
            }
            writer.reset();
            // Reported for a connection that brought no line too, so the owner can get this event
            // without a welcome before it.
            configuration_.onEvent(DaemonEvent{DaemonEvents::Disconnected{}});
        }
        // Closed after the writer is gone, as its thread still uses the number until then.
        closeDescriptor(*fd);
        // A connection that broke before a single line came is a failed attempt: a daemon
        // whose stream breaks as it starts is tried again less and less often.
        if (answered) delay = firstDelay;
        if (!isStopped()) {
            qCInfo(TolvaLog::terminal()).noquote() << QStringLiteral("和 tolvad 的连接断了，重连");
            configuration_.sleeper->wait(wakeup_, delay);
        }
        // Doubled after the wait: the first silent connection is followed by 500 ms, the next by 1
        // s. One that answered starts again from 500 ms.
        if (!answered) delay = std::min(delay * 2, std::chrono::milliseconds(longestDelay));
    }
}

// For a service job or a direct start the result is true even if the socket never came up; run()
// then finds out with its own connect and backs off.
bool DaemonLink::bringUpDaemon() {
    return std::visit(
        [this](const auto& launcher) {
            using Launcher = std::decay_t<decltype(launcher)>;
            if constexpr (std::is_same_v<Launcher, DaemonLauncher::External>) {
                return launcher.bringUp(stopping_.get_token());
            } else {
                // When the service job does not lead to a socket that answers, the direct start
                // below is tried in the same round.
                if constexpr (std::is_same_v<Launcher, DaemonLauncher::Launchd>)
                    if (startWithLaunchd(launcher)) return true;
                // The detached daemon's socket comes a moment after its starter returns; without
                // this wait the first connection fails and the link backs off for seconds.
                spawnDetached();
                waitForSocket();
                return true;
            }
        },
        configuration_.launcher.value);
}

// True once the socket answers. A job that is already running is waited for, not installed again.
bool DaemonLink::startWithLaunchd(const DaemonLauncher::Launchd& launchd) {
    const Platform::LaunchdJob job(launchd.label, TolvaLog::terminal());
    switch (job.status()) {
    case Platform::LaunchdJob::Status::running:
        if (waitForSocket()) return true;
        qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("launchd 里的 tolvad 在跑但连不上");
        return false;
    case Platform::LaunchdJob::Status::unknown:
        qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("看不出 launchd 里的 tolvad 是什么状态");
        return false;
    // A job that is loaded but has ended is removed before the install below; if that fails, the
    // service job is given up for this round.
    case Platform::LaunchdJob::Status::notRunning:
        if (!job.remove()) return false;
        break;
    case Platform::LaunchdJob::Status::notLoaded: break;
    }
    if (!job.install(
            {configuration_.executable, QStringLiteral("server"), QStringLiteral("--dir"), configuration_.directory}))
        return false;
    if (waitForSocket()) return true;
    qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("launchd 起的 tolvad 5 秒内连不上");
    // A job that has ended is cleared away. One that still runs is left alone, and the next round
    // waits for its socket again.
    if (job.status() == Platform::LaunchdJob::Status::notRunning) job.remove();
    return false;
}

// A failure is logged and not returned; the caller waits for the socket either way.
void DaemonLink::spawnDetached() {
    Platform::ProcessRunner::Request request;
    request.program = configuration_.executable;
    request.arguments = {QStringLiteral("server"), QStringLiteral("--detach"), QStringLiteral("--dir"),
                         configuration_.directory};
    const auto outcome = Platform::ProcessRunner::run(request);
    if (!outcome) {
        qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("起不了 tolvad：%1").arg(outcome.error());
        return;
    }
    if (outcome->status != 0)
        qCCritical(TolvaLog::terminal()).noquote()
            << QStringLiteral("tolvad 没起来：%1").arg(QString::fromUtf8(outcome->error));
}

// Tries a connection every 50 ms for up to 5 s, and gives up early once the link is stopped or
// past its last request. The probe is closed at once; run() makes the connection that is used.
bool DaemonLink::waitForSocket() {
    const auto deadline = std::chrono::steady_clock::now() + socketWait;
    while (std::chrono::steady_clock::now() < deadline && !isStopped()) {
        if (const auto probe = connect(socketPath_)) {
            closeDescriptor(*probe);
            return true;
        }
        std::this_thread::sleep_for(socketPoll);
    }
    return false;
}

// Returns when the stream ends, a read fails or a line is too long. A shutdown from stop(), from
// the writer or after a refused upgrade also ends the blocked read here.
void DaemonLink::readLines(Connection& connection) {
    std::vector<char> buffer(readChunk);
    LineSplitter splitter;
    for (;;) {
        const ssize_t count = ::read(connection.socket, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        const bool fits = splitter.feed(std::string_view(buffer.data(), std::size_t(count)),
                                        [&](std::string_view line) { handleLine(line, connection); });
        if (!fits) {
            qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("tolvad 发来的一行太长，断开重连");
            return;
        }
    }
}

void DaemonLink::handleLine(std::string_view bytes, Connection& connection) {
    // Set before decoding, so even a line that cannot be read counts as an answer and resets the
    // back-off.
    connection.answered = true;
    const auto line = WireEvent::decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!line) {
        qCCritical(TolvaLog::terminal()).noquote() << QStringLiteral("tolvad 发来了认不得的消息");
        return;
    }
    const WireEvent& event = line->event;
    if (connection.upgrading) {
        // The daemon is handing over; only a refusal matters until the connection ends.
        if (event.type == u"upgrade_failed") {
            qCCritical(TolvaLog::terminal()).noquote()
                << QStringLiteral("tolvad 没换成新版本，接着用旧的：%1").arg(event.error.value_or(QStringLiteral("?")));
            // The next connection's welcome finds this build in upgradedTo_, asks no more and goes
            // through to the owner, who then works with the old daemon.
            shutDown(connection.socket);
        }
        return;
    }
    if (event.type == u"welcome") {
        // Once an upgrade is asked for, the welcome is held back, so the owner does not take a
        // daemon that is about to be replaced for a connected one.
        if (requestUpgrade(event.build, event.features.value_or(QStringList()))) {
            connection.upgrading = true;
            return;
        }
    } else if (event.type == u"hook") {
        // A stopped link's owner may be going: the rest of what was read is not handed on.
        if (!event.data || isStopped()) return;
        if (const auto message = base::base64_decode(event.data->toStdString()))
            configuration_.onHook(QByteArray::fromStdString(*message), connection.replaying);
        return;
    } else if (event.type == u"replayed") {
        // Hook messages after this line count as live; the event itself still goes on to the
        // owner.
        connection.replaying = false;
    }
    if (auto translated = WireEvent::translate(*line)) configuration_.onEvent(std::move(*translated));
}

bool DaemonLink::requestUpgrade(const std::optional<QString>& build, const QStringList& features) {
    if (!features.contains(QStringLiteral("upgrade")) || !build) return false;
    const auto expected = configuration_.upgrade.expectedBuild ? configuration_.upgrade.expectedBuild() : std::nullopt;
    if (!expected || *build == *expected) return false;
    {
        std::lock_guard lock(mutex_);
        // Asks once for each expected build. With a daemon at A and B expected, the first
        // connection asks; if A answers again, its welcome passes. Should C be expected later, it
        // is asked for again.
        if (upgradedTo_ == expected) return false;
    }
    qCInfo(TolvaLog::terminal()).noquote() << QStringLiteral("tolvad 不是该跑的版本（%1 → %2），换成新的，会话不断")
                                                  .arg(build->left(12), expected->left(12));
    protocol::ControlRequest::Upgrade upgrade;
    if (configuration_.upgrade.program) upgrade.program = configuration_.upgrade.program->toStdString();
    // Only a request that went out counts as asked; after a failed write the next
    // connection asks again.
    write(protocol::ControlRequest{upgrade}.serialize(), [this, expected](bool written) {
        // This return must come before the lock: a line refused inside enqueue() is reported while
        // write() still holds the mutex.
        if (!written) return;
        std::lock_guard lock(mutex_);
        upgradedTo_ = expected;
    });
    return true;
}
