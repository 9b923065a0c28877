/*
 * Drives the hook server over real Unix sockets, with the built hook program, hand-written clients
 * and a forked child of another user as peers. Received gathers decoded messages on the server's
 * thread, and the tests poll it with waitFor because delivery runs beside them. The send helper
 * returns after the server has closed the connection, so consecutive sends are handled one after
 * another. Refused input leaves no message, so tests follow it with a good one and check that this
 * comes next. The last test checks by name and process id which leftover socket files are removed.
 */
#include "Agents/AgentHookServer.h"
#include "Agents/AgentMonitor.h"
#include "Agents/HookSocketPath.h"

#include "HookTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <semaphore>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using hook_test::message;
using hook_test::waitFor;

const QString hookProgram = QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook");

// Collects what a server hands over, from its thread.
struct Received {
    // Guards messages, which the server's thread appends to while the test thread reads.
    std::mutex mutex;
    std::vector<AgentHookMessage> messages;

    // The handler keeps a pointer to this object, so a Received must outlive the server that calls
    // it. The tests declare it before the server, and reverse destruction order then ends the
    // server first.
    AgentHookServer::MessageHandler handler() {
        return [this](AgentHookMessage message) {
            std::lock_guard lock(mutex);
            messages.push_back(std::move(message));
        };
    }
    // Returns a copy, so a test can look through it without the lock while the server goes on
    // adding.
    std::vector<AgentHookMessage> taken() {
        std::lock_guard lock(mutex);
        return messages;
    }
};

// Returns a descriptor the caller must close, or -1 when the connection fails. One test wants that
// failure, so it is a return value and not an assertion.
int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed first, so the copied path, which must be shorter than sun_path, ends in a null byte.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toUtf8();
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes one message and ends the stream; returns once the server has closed its side.
void send(const QString& path, const QByteArray& bytes) {
    const int fd = connectTo(path);
    ASSERT_GE(fd, 0);
    // A stream socket may take just part of the buffer per call. MSG_NOSIGNAL turns a write to a
    // closed connection into an error return instead of a SIGPIPE that would end the test program.
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t count =
            ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (count <= 0) break;  // the server may close a connection it will not read
        sent += count;
    }
    ::shutdown(fd, SHUT_WR);
    // The read blocks until the server closes. It gives 0 after a plain close and -1 if the server
    // closed with bytes still unread, so both count as no answer.
    char byte;
    EXPECT_LE(::read(fd, &byte, 1), 0);  // never answered
    ::close(fd);
}

QByteArray stop(const QUuid& session) {
    return message(session, QStringLiteral("claude"), R"({"hook_event_name": "Stop"})");
}

// A message of exactly `size` bytes that decodes.
QByteArray paddedStop(const QUuid& session, qsizetype size) {
    // The head leaves the pad string open; its closing quote and brace are the 2 bytes subtracted
    // below. With a head of 150 bytes and a size of 1000, 848 letters follow: 150 + 848 + 2 =
    // 1000. The size must be at least the head's length plus 2.
    const QByteArray head = message(session, QStringLiteral("claude"), R"({"hook_event_name": "Stop", "pad": ")");
    return head + QByteArray(size - head.size() - 2, 'x') + "\"}";
}

TEST(AgentHookServer, RealHookProgramReachesTheMonitorThroughItsSocket) {
    QTemporaryDir directory;
    AgentMonitor monitor(hookProgram, directory.path(), true);
    ASSERT_TRUE(monitor.socketPath());
    const QString socketPath = *monitor.socketPath();
    EXPECT_EQ(socketPath, directory.filePath(QStringLiteral("tolva-%1.sock").arg(QCoreApplication::applicationPid())));
    struct stat info{};
    ASSERT_EQ(::stat(socketPath.toUtf8().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const QUuid session = QUuid::createUuid();
    const auto environment = monitor.sessionEnvironment(session);
    // The hook program learns its session and socket from its environment, so the monitor's
    // variables are laid over the system's.
    QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        processEnvironment.insert(it.key(), it.value());
    QProcess hook;
    hook.setProcessEnvironment(processEnvironment);
    hook.start(hookProgram, {QStringLiteral("claude")});
    ASSERT_TRUE(hook.waitForStarted(20000));
    hook.write(R"({"hook_event_name": "UserPromptSubmit", "session_id": "c1", "prompt": "Fix the build"})");
    hook.closeWriteChannel();
    ASSERT_TRUE(hook.waitForFinished(20000));

    // The hook's exit does not mean the monitor has stored the message yet: it still has to come
    // through the server, so poll for it.
    ASSERT_TRUE(waitFor([&] { return monitor.activity(session).has_value(); }));
    EXPECT_EQ(monitor.activity(session)->status, AgentStatus::working);
    EXPECT_EQ(monitor.activity(session)->conversationID, QStringLiteral("c1"));

    monitor.stopListening();
    EXPECT_FALSE(QFileInfo::exists(socketPath));
    EXPECT_LT(connectTo(socketPath), 0);
    EXPECT_TRUE(monitor.sessionEnvironment(session).isEmpty());  // listening wanted, no socket now
}

TEST(AgentHookServer, PathsOfAtMost103BytesAreUsedLongerOnesFallBackToAPrivateTmpFolder) {
    QTemporaryDir temporary;
    const qint64 pid = 4242;
    const QString name = QStringLiteral("/tolva-4242.sock");
    // Gives a folder for which folder plus name is exactly pathBytes long. With a temporary path
    // of 20 bytes and the 16 bytes of name, 103 leaves a padding of 103 - 20 - 1 - 16 = 66, and 20
    // + 1 + 66 + 16 is 103 again.
    const auto folderFor = [&](qsizetype pathBytes) {
        const qsizetype padding = pathBytes - temporary.path().toUtf8().size() - 1 - name.size();
        return temporary.path() + u'/' + QString(padding, u'd');
    };
    EXPECT_EQ(HookSocketPath::choose(folderFor(103), pid), folderFor(103) + name);
    const QString privateFolder = QStringLiteral("/tmp/tolva-%1").arg(::getuid());
    EXPECT_EQ(HookSocketPath::choose(folderFor(104), pid), privateFolder + name);
    struct stat info{};
    // Unlike stat, lstat does not follow a symbolic link, so a link planted at this name would
    // fail the directory check. Group and others must have no permission at all.
    ASSERT_EQ(::lstat(privateFolder.toUtf8().constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);

    Received received;
    // The folder is created, so the refusal can come from the length of the path alone and not
    // from a missing folder.
    const QString tooLong = folderFor(104) + name;
    QDir().mkpath(folderFor(104));
    const auto refused = AgentHookServer::listen(tooLong, received.handler());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), QStringLiteral("pathTooLong"));
    EXPECT_FALSE(QFileInfo::exists(tooLong));
    const auto failed =
        AgentHookServer::listen(temporary.filePath(QStringLiteral("missing/x.sock")), received.handler());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(), QStringLiteral("socket(%1)").arg(ENOENT));
}

TEST(AgentHookServer, ReplacesAFileAtItsPathAndTakesMessagesUpToTheLimit) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("hooks.sock"));
    // An ordinary file already at the path must not make listening fail.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    Received received;
    // 32 MiB may take this test's sender longer than the product's deadline on a busy machine.
    const std::chrono::minutes patient{5};
    auto server = AgentHookServer::listen(path, received.handler(), {}, patient);
    ASSERT_TRUE(server) << server.error().description().toStdString();

    // Five sends, two messages: the empty one, the one a byte over the limit and the undecodable
    // one must vanish. Since last is sent at the end, finding it second shows that nothing slipped
    // in between.
    const QUuid limit = QUuid::createUuid(), over = QUuid::createUuid(), last = QUuid::createUuid();
    send(path, {});  // closes without a byte: decodes to nothing
    send(path, paddedStop(limit, AgentHookServer::maxMessageBytes));
    send(path, paddedStop(over, AgentHookServer::maxMessageBytes + 1));
    send(path, "not a hook message\n{}");
    send(path, stop(last));
    ASSERT_TRUE(waitFor([&] { return received.taken().size() >= 2; }));
    const auto messages = received.taken();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].sessionID, limit);
    EXPECT_EQ(messages[1].sessionID, last);
}

TEST(AgentHookServer, ServesWaitingConnectionsInOrder) {
    QTemporaryDir directory;
    Received received;
    const QString path = directory.filePath(QStringLiteral("hooks.sock"));
    auto server = AgentHookServer::listen(path, received.handler());
    ASSERT_TRUE(server);
    std::vector<QUuid> sessions;
    // The connections wait in the order they were made, so the expected order is that of sessions.
    std::vector<int> connections;
    for (int i = 0; i < 10; ++i) {
        sessions.push_back(QUuid::createUuid());
        connections.push_back(connectTo(path));
        ASSERT_GE(connections.back(), 0);
    }
    // Written back to front: the server still reads them in the order it accepts them.
    for (int i = 9; i >= 0; --i) {
        // The first connection gets its bytes last, so the server has to wait on it while the
        // other nine already hold whole messages.
        const QByteArray bytes = stop(sessions[i]);
        ASSERT_EQ(::send(connections[i], bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
        ::shutdown(connections[i], SHUT_WR);
    }
    ASSERT_TRUE(waitFor([&] { return received.taken().size() == 10; }));
    for (int fd : connections) ::close(fd);
    std::vector<QUuid> order;
    for (const auto& message : received.taken()) order.push_back(message.sessionID);
    EXPECT_EQ(order, sessions);
}

TEST(AgentHookServer, ClosesPeersOfOtherUsersUnread) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    QTemporaryDir directory;
    Received received;
    const QString path = directory.filePath(QStringLiteral("hooks.sock"));
    auto server = AgentHookServer::listen(path, received.handler());
    ASSERT_TRUE(server);
    // Only the peer check stands in the way: the folder and the socket are opened wide.
    QFile::setPermissions(directory.path(), QFile::Permissions(0x7711));
    // Connecting to a Unix socket needs search permission on the folder and write permission on
    // the socket itself.
    QFile::setPermissions(path, QFile::Permissions(0x6666));
    const QUuid stranger = QUuid::createUuid(), own = QUuid::createUuid();
    const QByteArray bytes = stop(stranger);
    // Made before the fork: the child of a process with threads only makes system calls.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.toUtf8().constData(), size_t(path.toUtf8().size()));
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is no longer root's, setgid would be refused. The
        // exit codes tell the parent which step failed: 2 for the ids, 3 for the connection, 4 for
        // an answer from the server.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        (void)!::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        // Waits for the server to close. Closing with the stranger's bytes unread may show up here
        // as an error instead of an end of stream, hence <= 0.
        char byte;
        ::_exit(::read(fd, &byte, 1) <= 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // One connection after another: once this user's message is in, the stranger's was dealt with.
    send(path, stop(own));
    ASSERT_TRUE(waitFor([&] { return !received.taken().empty(); }));
    const auto messages = received.taken();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].sessionID, own);
}

// A peer that sends a byte now and then, for up to a minute, until told to stop.
class Trickler {
public:
    // The thread starts in the constructor's body, when the members it uses are all initialised. A
    // failed connection leaves fd_ at -1, and the first send then ends the loop.
    explicit Trickler(const QString& path) : fd_(connectTo(path)) {
        thread_ = std::thread([this] {
            // The timed wait on the semaphore is also the pause between bytes: a time-out sends
            // the next one, a release ends the loop. Both a stop and a failed send leave sent
            // below trickles.
            int sent = 0;
            for (; sent < trickles && !stop_.try_acquire_for(std::chrono::milliseconds(50)); ++sent)
                if (::send(fd_, "{", 1, MSG_NOSIGNAL) != 1) break;
            // A server that closed the connection first did not make it run out.
            ranOut_ = sent == trickles;
        });
    }
    ~Trickler() {
        // The release cuts the current pause short, so the join does not wait out the minute. The
        // descriptor is closed after the join, when the thread can no longer write to it.
        stop_.release();
        thread_.join();
        ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }
    // Whether it gave up on its own, having trickled for a minute.
    bool ranOut() const { return ranOut_; }

private:
    int fd_;
    std::binary_semaphore stop_{0};
    // 1200 pauses of 50 ms make the minute.
    static constexpr int trickles = 1200;
    std::atomic<bool> ranOut_ = false;
    std::thread thread_;
};

TEST(AgentHookServer, APeerThatTricklesHoldsNeitherTheNextMessageNorTheQuit) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("hooks.sock"));
    Received received;
    auto server = AgentHookServer::listen(path, received.handler());
    ASSERT_TRUE(server);

    // Its whole message has a deadline: the message after it gets through.
    {
        // The slow peer connects first, so the server has to give up on it before it reaches the
        // next message. If ranOut is still false then, the server's deadline ended the wait and
        // not the peer's own minute.
        Trickler slow(path);
        ASSERT_TRUE(slow.connected());
        const QUuid after = QUuid::createUuid();
        send(path, stop(after));
        ASSERT_TRUE(waitFor([&] { return received.taken().size() == 1; }));
        EXPECT_EQ(received.taken()[0].sessionID, after);
        EXPECT_FALSE(slow.ranOut());
    }
    // And the server stops at once, also while it reads one.
    Trickler slow(path);
    ASSERT_TRUE(slow.connected());
    // The server has to end while bytes still come in every 50 ms, and it takes its socket file
    // with it.
    server->reset();
    EXPECT_FALSE(slow.ranOut());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(AgentHookServer, RemovesStaleSocketsOnlyOfProcessesThatAreGone) {
    QTemporaryDir directory;
    QProcess gone;
    gone.start(QStringLiteral("sleep"), {QStringLiteral("0")});
    ASSERT_TRUE(gone.waitForStarted(20000));
    // Read before the process ends, since QProcess forgets the id afterwards. Once waitForFinished
    // has collected the child, no process has this id any more.
    const qint64 deadPID = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(20000));
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(running.waitForStarted(20000));
    const qint64 own = QCoreApplication::applicationPid();

    // Kept are the files of live processes and names that give no usable process id: empty,
    // letters, zero, negative, or 99999999999, which is beyond 32 bits. A name with another prefix
    // is not touched either.
    const QStringList kept = {QStringLiteral("tolva-%1.sock").arg(running.processId()),
                              QStringLiteral("tolva-%1.sock").arg(own),
                              QStringLiteral("tolva-1.sock"),  // a process of another user: EPERM
                              QStringLiteral("tolva-.sock"),
                              QStringLiteral("tolva-abc.sock"),
                              QStringLiteral("tolva-0.sock"),
                              QStringLiteral("tolva--1.sock"),
                              QStringLiteral("tolva-99999999999.sock"),
                              QStringLiteral("other-7.sock")};
    QStringList names = kept;
    names << QStringLiteral("tolva-%1.sock").arg(deadPID);
    for (const QString& name : names) {
        // Plain files stand in for sockets: the name decides, and the QDir::Files filter below
        // would not list real sockets.
        QFile file(directory.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    HookSocketPath::removeStale(directory.path(), own);
    QStringList left = QDir(directory.path()).entryList(QDir::Files);
    QStringList expected = kept;
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    running.kill();
    running.waitForFinished(20000);
}

}  // namespace
