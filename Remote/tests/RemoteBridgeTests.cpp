/*
 * Tests RemoteBridge from the client's end of its local socket, with a shell script in place of
 * the remote host. After start, a client connects, and its bytes and the script's output are
 * relayed once the script has printed the ready line. The tests cover that handover, hosts that
 * never become ready, the checks on the socket's path and folder, stopping, and clients of other
 * users.
 */
#include "Remote/RemoteBridge.h"

#include "Remote/tests/RemoteTesting.h"
#include "Tolva/tests/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace RemoteTesting;

namespace {

// A bridge whose "ssh" is a shell running the given host side.
struct Bridge {
    // Kept short because a Unix socket address has room for only about a hundred bytes of path.
    QTemporaryDir folder{QStringLiteral("/tmp/tolva-bridge-XXXXXX")};
    // The machine folder is not made here, so start has to create it.
    QString socket = folder.filePath(QStringLiteral("machine/daemon.sock"));
    // Built from socket and destroyed before it and the folder, so the order of these members
    // matters.
    RemoteBridge bridge;
    explicit Bridge(const QString& host) : bridge(socket, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), host}) {}
};

}  // namespace

// The script waits in read until it gets go, so the client's bytes must reach the host before it
// is ready. The greeting and the ready line must not reach the client.
TEST(RemoteBridge, RelaysOnlyWhatFollowsTheReadyLineEvenWhenItComesInPieces) {
    // The ready line is cut in two around the client's first line, so it cannot come in one read.
    Bridge bridge("printf 'Welcome to the host\\nLast login: today\\ntolva-bridge-'; read go; "
                  "printf 'ready:1\\nfirst words\\n'; exec cat");
    ASSERT_TRUE(bridge.bridge.start());
    const int client = connectTo(bridge.socket);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(send(client, "go\n"));
    EXPECT_EQ(readUntil(client, "first words\n"), "first words\n");
    ASSERT_TRUE(send(client, "echoed\n"));
    EXPECT_EQ(readUntil(client, "echoed\n"), "echoed\n");
    // Half-closed: the host sees the end of its input, and what it still says arrives.
    ::shutdown(client, SHUT_WR);
    // The end of input makes cat exit, and the client then reads the end of the stream with
    // nothing left over.
    EXPECT_EQ(readUntil(client), "");
    ::close(client);
}

TEST(RemoteBridge, ClosesClientsWhoseHostNeverSaysReady) {
    struct Case {
        const char* host;
        const char* logged;
    };
    // The first host exits with 3, and the log carries that code and the trimmed error output. The
    // second sends 1,100,000 bytes without a ready line and then sleeps, so the close cannot come
    // from the host exiting.
    const Case cases[] = {
        {"printf 'some words\\n'; echo '  the daemon is missing  ' >&2; exit 3",
         "远程的 bridge 没连上（3）：the daemon is missing"},
        {"head -c 1100000 /dev/zero; exec sleep 600", "远程的 bridge 一直没说 READY，断开"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        Bridge bridge(c.host);
        ASSERT_TRUE(bridge.bridge.start());
        const int client = connectTo(bridge.socket);
        ASSERT_GE(client, 0);
        EXPECT_EQ(readUntil(client), "") << c.host;
        ::close(client);
        bridge.bridge.stop();
        // Logged before the client's end; the wait only covers the log's own delivery.
        EXPECT_TRUE(until([&] { return log.contains(QString::fromUtf8(c.logged)); }))
            << log.lines().join('\n').toStdString();
    }
}

TEST(RemoteBridge, RefusesPathsTooLongAndFoldersNotOursAlone) {
    QTemporaryDir folder;
    // Pads the path to exactly 104 bytes: a folder of 20 characters gets the slash and 83 letters.
    const QString longPath = folder.path() + u'/' + QString(104 - folder.path().size() - 1, u'x');
    ASSERT_EQ(QFile::encodeName(longPath).size(), 104);
    EXPECT_EQ(RemoteBridge(longPath, "/bin/true", {}).start(), std::unexpected(ENAMETOOLONG));
    EXPECT_FALSE(QFile::exists(longPath));

    QDir().mkpath(folder.filePath("elsewhere"));
    QFile::link(folder.filePath("elsewhere"), folder.filePath("linked"));
    // The socket's folder is a symbolic link, which is refused even though its target is a folder
    // of ours.
    EXPECT_EQ(RemoteBridge(folder.filePath("linked/daemon.sock"), "/bin/true", {}).start(), std::unexpected(EACCES));

    // A folder of ours with a wider mode is narrowed; the socket is ours alone from the start.
    QDir().mkpath(folder.filePath("wide"));
    // Qt keeps permissions as hex digits for owner, user, group and others, so this is mode 0755.
    // The mask 0x0077 below picks out group and others.
    QFile::setPermissions(folder.filePath("wide"), QFile::Permissions(0x7755));
    RemoteBridge bridge(folder.filePath("wide/daemon.sock"), "/bin/true", {});
    ASSERT_TRUE(bridge.start());
    EXPECT_EQ(QFileInfo(folder.filePath("wide")).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(folder.filePath("wide/daemon.sock")).permissions() & 0x0077, 0);
}

TEST(RemoteBridge, StopEndsEveryClientAndItsHostAndRemovesTheSocket) {
    Bridge bridge("echo tolva-bridge-ready:1; exec cat");
    ASSERT_TRUE(bridge.bridge.start());
    const int client = connectTo(bridge.socket);
    ASSERT_TRUE(send(client, "ping\n"));
    // The round trip shows that client and host are joined before stop is called.
    EXPECT_EQ(readUntil(client, "ping\n"), "ping\n");
    bridge.bridge.stop();
    EXPECT_EQ(readUntil(client), "");
    EXPECT_FALSE(QFile::exists(bridge.socket));
    EXPECT_LT(connectTo(bridge.socket), 0);
    ::close(client);
}

TEST(RemoteBridge, RefusesPeersOfOtherUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    QTemporaryDir marks;
    const QString marker = marks.filePath("started");
    // The marker is the script's first act, so its absence at the end shows that no host was
    // started.
    Bridge bridge("touch '" + marker + "'; echo tolva-bridge-ready:1; exec cat");
    ASSERT_TRUE(bridge.bridge.start());
    // Only the peer check stands in the way: the folder and the socket are opened wide.
    QFile::setPermissions(QFileInfo(bridge.socket).path(), QFile::Permissions(0x7711));
    QFile::setPermissions(bridge.folder.path(), QFile::Permissions(0x7711));
    // Connecting to a socket file needs write permission on it, while the folders only have to let
    // others pass through.
    QFile::setPermissions(bridge.socket, QFile::Permissions(0x6666));
    const QByteArray path = QFile::encodeName(bridge.socket);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it. The exit
        // codes tell the failures apart: 2 for the change of user, 3 for connecting, 4 for
        // anything but a plain close. _exit keeps the child from running the parent's cleanup.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int client = connectTo(QFile::decodeName(path));
        if (client < 0) ::_exit(3);
        char byte;
        ::_exit(::recv(client, &byte, 1, 0) == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(QFile::exists(marker));
}
