/*
 * Drives a RemoteWorkspaceHost over a RemoteConnection to the fixture's server and checks what its
 * file and git calls return. Each test builds a Host, starts it with START_HOST and takes every
 * answer through resultOf. In the first test the calls build on each other, so a step moved or
 * dropped changes what later checks find on disk. It ends by reading the same repository through a
 * local host, which needs the server's project path to be reachable on this machine too. The other
 * tests compare the server's run count before and after calls that must fail without a run.
 */
#include "Remote/RemoteWorkspaceHost.h"

#include "Files/LocalWorkspaceHost.h"
#include "Remote/tests/RemoteTesting.h"
#include "TolvaCore/Git/GitChangesReader.h"

#include <gtest/gtest.h>

using namespace RemoteTesting;

namespace {

// Members are destroyed in reverse order: the host goes first, then the connection, and the
// fixture with its server last. Declaring the fixture lower down would take the server away while
// the connection still exists.
struct Host {
    Fixture fixture;
    std::unique_ptr<RemoteConnection> connection;
    std::shared_ptr<RemoteWorkspaceHost> host;
    QString project;

    bool start() {
        connection = fixture.connected();
        if (!connection) return false;
        // The host gets a QPointer and no ownership. Once the connection is deleted the pointer
        // reads null, the same state the orphan host in the last test starts in.
        host = std::make_shared<RemoteWorkspaceHost>([c = QPointer<RemoteConnection>(connection.get())] { return c; });
        project = fixture.server->home() + QStringLiteral("/project");
        return true;
    }
};

// A macro because ASSERT_TRUE returns from the function it stands in, so it has to expand in the
// test body. The server comes first since start() uses fixture.server.
#define START_HOST(h)                                                                                                  \
    START_SERVER((h).fixture);                                                                                         \
    ASSERT_TRUE((h).start())

// Uses EXPECT_TRUE because the ASSERT macros need a function returning void. A failed command is
// reported and the test goes on, with the output that came or with empty bytes if there was no
// result.
QByteArray git(Host& h, const QStringList& arguments) {
    const auto run = resultOf(h.host->git(arguments, h.project, 30, std::nullopt));
    EXPECT_TRUE(run && run->succeeded()) << arguments.join(' ').toStdString() << (run ? run->error.toStdString() : "");
    return run ? run->output : QByteArray();
}

}  // namespace

TEST(RemoteWorkspaceHost, FilesAndGitOfARealTreeAndRepository) {
    Host h;
    START_HOST(h);
    auto& host = *h.host;
    ASSERT_TRUE(resultOf(host.create(h.project + "/src", true)));
    ASSERT_TRUE(resultOf(host.write(h.project + "/src/main.c", "int main;\nreturn;\n")));
    ASSERT_TRUE(resultOf(host.create(h.project + "/empty", false)));
    git(h, {"init", "-q"});
    // Only src is staged, so the file named empty stays untracked and out of the commit.
    git(h, {"add", "src"});
    git(h, {"-c", "user.name=T", "-c", "user.email=t@t", "commit", "-qm", "first"});
    // Written after the commit so that the working tree differs from HEAD. The lines take 10, 9
    // and 6 bytes, which makes the 25 that read reports below.
    ASSERT_TRUE(resultOf(host.write(h.project + "/src/main.c", "int main;\nchanged;\nmore;\n")));

    const auto listed = resultOf(host.list(h.project));
    ASSERT_TRUE(listed);
    std::vector<DirectoryEntry> expected{{".git", true, {}, {}}, {"empty", false, {}, {}}, {"src", true, {}, {}}};
    EXPECT_EQ(*listed, expected);
    // The limit cuts the bytes returned, not the size reported: 8 bytes come back of 25.
    EXPECT_EQ(resultOf(host.read(h.project + "/src/main.c", 8)), (FileRead{"int main", 25}));
    EXPECT_EQ(resultOf(host.read(h.project + "/empty", 100)), (FileRead{"", 0}));
    EXPECT_EQ(resultOf(host.read(h.project + "/src", 100)), std::nullopt);
    EXPECT_EQ(resultOf(host.tail(h.project + "/src/main.c", 6)), QByteArray("more;\n"));
    EXPECT_FALSE(resultOf(host.write(h.project + "/missing/file", "x")));
    EXPECT_EQ(resultOf(host.list(h.project + "/missing")), std::nullopt);
    // A path that doesn't exist is left out of the answer, while an empty file is in it with 0.
    EXPECT_EQ(
        resultOf(host.lineCounts({h.project + "/src/main.c", h.project + "/empty", h.project + "/nothing"}, 1000)),
        (QHash<QString, qint64>{{h.project + "/src/main.c", 3}, {h.project + "/empty", 0}}));
    const auto stamp = resultOf(host.stamp(h.project + "/src/main.c"));
    ASSERT_TRUE(stamp);
    // The file shrinks from 25 bytes to 10, so the check doesn't demand a stamp that tells two
    // writes of equal size apart.
    ASSERT_TRUE(resultOf(host.write(h.project + "/src/main.c", "int main;\n")));
    EXPECT_NE(resultOf(host.stamp(h.project + "/src/main.c")), stamp);
    EXPECT_TRUE(git(h, {"status", "--porcelain"}).contains(" M src/main.c"));

    // The change mapping names the item between typographic quotation marks.
    EXPECT_EQ(resultOf(host.create(h.project + "/empty", false)),
              (WorkspaceHost::Result<void>(std::unexpected(FileTransferError{"\u201Cempty\u201D already exists."}))));
    // The target is the complete new path, not a folder to move into, so the existing src is a
    // clash.
    EXPECT_EQ(resultOf(host.move(h.project + "/empty", h.project + "/src")),
              (WorkspaceHost::Result<void>(std::unexpected(FileTransferError{"\u201Csrc\u201D already exists."}))));
    EXPECT_TRUE(resultOf(host.move(h.project + "/empty", h.project + "/moved")));
    EXPECT_EQ(resultOf(host.remove(h.project + "/moved")), WorkspaceHost::Result<bool>(false));
    EXPECT_EQ(resultOf(host.remove(h.project + "/moved")),
              (WorkspaceHost::Result<bool>(std::unexpected(FileTransferError{"It's no longer on the machine."}))));
    EXPECT_EQ(resultOf(host.move(h.project + "/moved", h.project + "/again")),
              (WorkspaceHost::Result<void>(std::unexpected(FileTransferError{"It's no longer on the machine."}))));

    // The same repository read through this machine's own git gives the same changes.
    qputenv("GIT_CONFIG_COUNT", "1");
    qputenv("GIT_CONFIG_KEY_0", "safe.directory");
    qputenv("GIT_CONFIG_VALUE_0", "*");
    const auto remote = resultOf(GitChangesReader::read(h.project, h.host));
    const auto local = resultOf(GitChangesReader::read(h.project, std::make_shared<LocalWorkspaceHost>()));
    ASSERT_TRUE(remote);
    ASSERT_TRUE(local);
    EXPECT_EQ(remote->changes, local->changes);
    EXPECT_EQ(remote->branch, local->branch);
    EXPECT_EQ(remote->total, local->total);
    EXPECT_EQ(remote->headLines, local->headLines);
    // Two empty readings would pass the comparisons above as well; the modified main.c rules that
    // out.
    EXPECT_FALSE(remote->changes.empty());
}

TEST(RemoteWorkspaceHost, LineFeedsAreRefusedBeforeAnySsh) {
    Host h;
    START_HOST(h);
    auto& host = *h.host;
    const QString bad = h.project + "/two\nlines";
    // Taken after the start, so runs made while connecting don't count.
    const int before = h.fixture.server->runs();
    const FileTransferError unsupported{"The file name isn't supported."};
    EXPECT_EQ(resultOf(host.git({"status"}, bad, 10, std::nullopt)), std::nullopt);
    // The folder is fine here and only an argument has the line feed, so arguments must be checked
    // too.
    EXPECT_EQ(resultOf(host.git({"log", "a\nb"}, h.project, 10, std::nullopt)), std::nullopt);
    EXPECT_EQ(resultOf(host.list(bad)), std::nullopt);
    EXPECT_EQ(resultOf(host.read(bad, 10)), std::nullopt);
    EXPECT_FALSE(resultOf(host.write(bad, "x")));
    EXPECT_TRUE(resultOf(host.lineCounts({bad, bad + "2"}, 10)).isEmpty());
    EXPECT_EQ(resultOf(host.stamp(bad)), std::nullopt);
    EXPECT_EQ(resultOf(host.tail(bad, 10)), std::nullopt);
    EXPECT_EQ(resultOf(host.remove(bad)), WorkspaceHost::Result<bool>(std::unexpected(unsupported)));
    EXPECT_EQ(resultOf(host.create(bad, true)), WorkspaceHost::Result<void>(std::unexpected(unsupported)));
    EXPECT_EQ(resultOf(host.move(h.project, bad)), WorkspaceHost::Result<void>(std::unexpected(unsupported)));
    // These calls skip the host, so the connection has to refuse such paths itself.
    EXPECT_EQ(resultOf(h.connection->pathKind(bad)), std::nullopt);
    EXPECT_EQ(resultOf(h.connection->readFile(bad)).result, RemoteFileRead::Case::failed);
    EXPECT_FALSE(resultOf(h.connection->writeFile("x", bad)));
    EXPECT_EQ(resultOf(h.connection->subdirectories(bad)), std::nullopt);
    EXPECT_EQ(h.fixture.server->runs(), before);
}

TEST(RemoteWorkspaceHost, AMachineNotWantedReadsAsNotConnected) {
    Host h;
    START_HOST(h);
    h.connection->disconnectMachine();
    const int before = h.fixture.server->runs();
    EXPECT_EQ(resultOf(h.host->list(h.fixture.server->home())), std::nullopt);
    EXPECT_EQ(resultOf(h.host->remove(h.fixture.server->home() + "/x")),
              (WorkspaceHost::Result<bool>(std::unexpected(FileTransferError{"Not connected to the machine."}))));
    EXPECT_EQ(h.fixture.server->runs(), before);
    // Here there is no connection object at all, rather than a disconnected one, and the call must
    // still give an empty result.
    RemoteWorkspaceHost orphan([] { return QPointer<RemoteConnection>(); });
    EXPECT_EQ(resultOf(orphan.stamp("/x")), std::nullopt);
}
