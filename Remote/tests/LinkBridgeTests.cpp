/*
 * Tests a bridge that listens on a Unix socket and relays each client over a stream of its own.
 * The client side is driven with plain system calls on the real socket, and the far side is played
 * by scripted streams, which Streams hands to the bridge and keeps in the order they were opened.
 * The tests cover where the bridge may listen, how bytes and endings pass in both directions, and
 * which users it serves.
 */
#include "Remote/LinkBridge.h"

#include "TolvaCore/tests/DaemonTesting.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

using namespace DaemonTesting;

namespace {

// A client of the bridge's socket; -1 when nothing takes it.
int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The address starts zeroed, so the name is ended by a zero byte as long as it is shorter than
    // sun_path.
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the end of the input, or `count` bytes.
QByteArray readFrom(int fd, qsizetype count = std::numeric_limits<qsizetype>::max()) {
    QByteArray read;
    char buffer[4096];
    while (read.size() < count) {
        // Asks for no more than is still missing, so bytes past `count` stay in the socket for the
        // next read.
        const ssize_t n = ::read(fd, buffer, std::size_t(std::min<qsizetype>(sizeof buffer, count - read.size())));
        // Zero is the end of the input and a negative result an error, such as a reset; both
        // return what was read so far.
        if (n <= 0) break;
        read.append(buffer, qsizetype(n));
    }
    return read;
}

// lstat looks at the entry itself and does not follow a link. If there is no entry the mode stays
// 0, which fails the checks for a socket and for permissions.
mode_t modeOf(const QString& path) {
    struct stat status{};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode;
}

// The bridge's streams, one per client it relayed, while `linked` says there is a link.
struct Streams {
    std::mutex mutex;
    std::vector<std::shared_ptr<ScriptedStream>> opened;
    std::atomic<bool> linked{true};

    LinkBridge::Opener opener() {
        // Captures this, so the Streams have to outlive the bridge; the tests declare them first.
        // The lock and the atomic flag let the bridge call this from a thread other than the
        // test's.
        return [this]() -> std::shared_ptr<DaemonStream> {
            if (!linked) return nullptr;
            std::lock_guard lock(mutex);
            opened.push_back(std::make_shared<ScriptedStream>());
            return opened.back();
        };
    }
    // Waits for the stream opened at this place in the order, counting from 0; null if the wait
    // ends without one. Clients turned away while unlinked take no place.
    std::shared_ptr<ScriptedStream> waitFor(std::size_t index) {
        std::shared_ptr<ScriptedStream> stream;
        Testing::until([&] {
            std::lock_guard lock(mutex);
            if (opened.size() > index) stream = opened[index];
            return stream != nullptr;
        });
        return stream;
    }
};

}  // namespace

TEST(LinkBridge, ListensOnlyInAFolderOfThisUsersAloneAtPathsUpTo103Bytes) {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("mac"));
    // Pads the file name until the whole path has the given length in encoded bytes, which is what
    // the limit counts. If the folder and slash take 40 bytes, 103 adds 63 letters.
    const auto pathOf = [&](qsizetype bytes) {
        const QString head = folder + QStringLiteral("/");
        return head + QString(bytes - QFile::encodeName(head).size(), u's');
    };
    Streams streams;

    auto fits = LinkBridge::make(pathOf(103), streams.opener());
    // The folder does not exist yet, so start has to make it as well, open to its owner alone.
    ASSERT_TRUE(fits->start()) << "103 bytes";
    EXPECT_EQ(modeOf(pathOf(103)) & 0777, 0600u);
    EXPECT_TRUE(S_ISSOCK(modeOf(pathOf(103))));
    EXPECT_EQ(modeOf(folder) & 0777, 0700u);
    fits->close();

    // One byte over: start has to fail with the system's own words for ENAMETOOLONG and leave
    // nothing at the path.
    auto tooLong = LinkBridge::make(pathOf(104), streams.opener());
    const auto failed = tooLong->start();
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().contains(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))))
        << failed.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(pathOf(104)));

    // A folder left open to others is closed again; an entry left at the path is replaced.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    const QString path = folder + QStringLiteral("/daemon.sock");
    // A plain file stands in for the entry left at the path; the mode check below shows that a
    // socket took its place.
    QFile left(path);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    auto again = LinkBridge::make(path, streams.opener());
    ASSERT_TRUE(again->start());
    EXPECT_EQ(modeOf(folder) & 0777, 0700u);
    EXPECT_TRUE(S_ISSOCK(modeOf(path)));
    again->close();

    // A folder that is a link to somewhere else is not used.
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QString linked = root.filePath(QStringLiteral("linked"));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(linked).constData()), 0);
    auto throughLink = LinkBridge::make(linked + QStringLiteral("/daemon.sock"), streams.opener());
    EXPECT_FALSE(throughLink->start());
    // Refusing is not enough: nothing may have been made behind the link either.
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/daemon.sock")));
}

TEST(LinkBridge, RelaysEachClientOverAStreamOfItsOwn) {
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("mac/daemon.sock"));
    Streams streams;
    auto bridge = LinkBridge::make(path, streams.opener());
    ASSERT_TRUE(bridge->start());

    // No link: the client's connection ends without a byte.
    streams.linked = false;
    // The connection itself succeeds, since the bridge is still listening; what is missing is a
    // stream to relay it over.
    const int unlinked = connectTo(path);
    ASSERT_GE(unlinked, 0);
    EXPECT_EQ(readFrom(unlinked), QByteArray());
    ::close(unlinked);
    streams.linked = true;

    const int first = connectTo(path);
    ASSERT_GE(first, 0);
    // Waiting here before the second client connects settles that stream 0 belongs to the first
    // and stream 1 to the second.
    const auto firstStream = streams.waitFor(0);
    const int second = connectTo(path);
    const auto secondStream = streams.waitFor(1);
    ASSERT_TRUE(firstStream && secondStream);
    ASSERT_TRUE(Platform::writeAll("one", first));
    ASSERT_TRUE(Platform::writeAll("two", second));
    // Each stream has to hold exactly its own client's bytes, so a mix-up or a copy to both would
    // fail.
    EXPECT_TRUE(firstStream->waitForSent([](const QByteArray& sent) { return sent == "one"; }));
    EXPECT_TRUE(secondStream->waitForSent([](const QByteArray& sent) { return sent == "two"; }));
    firstStream->feed("back to one");
    secondStream->feed("back to two");
    // Both replies are 11 bytes long. Reading without a count would wait for an end that has not
    // come yet.
    EXPECT_EQ(readFrom(first, 11), QByteArray("back to one"));
    EXPECT_EQ(readFrom(second, 11), QByteArray("back to two"));

    // The Mac ends the first stream: that client reads the end; the bridge goes on.
    firstStream->close();
    EXPECT_EQ(readFrom(first), QByteArray());
    ::close(first);
    const int third = connectTo(path);
    EXPECT_GE(third, 0);
    // The third client gets index 2, because the unlinked one opened no stream.
    EXPECT_TRUE(streams.waitFor(2));

    // A client that leaves closes its stream towards the Mac.
    ::close(third);
    EXPECT_TRUE(eventually([&] { return streams.waitFor(2)->isClosed(); }));

    // The second client is still connected here, so closing has to end its connection and its
    // stream, and also take the socket away from the path.
    bridge->close();
    EXPECT_EQ(readFrom(second), QByteArray());
    EXPECT_TRUE(eventually([&] { return secondStream->isClosed(); }));
    ::close(second);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(connectTo(path), -1);
    // Closing a bridge that is already closed has to be accepted too.
    bridge->close();
}

TEST(LinkBridge, RefusesPeersOfOtherUsers) {
    // Only root can change to another user, which the child below has to do.
    if (::getuid() != 0) GTEST_SKIP() << "needs another user to connect as";
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("mac/daemon.sock"));
    Streams streams;
    auto bridge = LinkBridge::make(path, streams.opener());
    ASSERT_TRUE(bridge->start());
    // Opened up by hand, so that only the peer check stands in the way.
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    ::chmod(QFile::encodeName(root.filePath(QStringLiteral("mac"))).constData(), 0755);
    ::chmod(QFile::encodeName(path).constData(), 0666);

    // The child leaves through _exit, so it does not run the parent's destructors, which would
    // remove the folder under the test. Its exit status tells the cases apart: 0 the connection
    // ended, 1 a byte came back, 2 no connection, 3 the user could not be changed.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setuid(65534) != 0) ::_exit(3);
        const int fd = connectTo(path);
        if (fd < 0) ::_exit(2);
        ::send(fd, "x", 1, MSG_NOSIGNAL);
        char byte = 0;
        ::_exit(::read(fd, &byte, 1) <= 0 ? 0 : 1);  // the end, or a reset for the byte left unread
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's connection ends at once";
    std::lock_guard lock(streams.mutex);
    // The peer has to be refused before a stream is opened for it, not merely cut off afterwards.
    EXPECT_TRUE(streams.opened.empty());
    bridge->close();
}
