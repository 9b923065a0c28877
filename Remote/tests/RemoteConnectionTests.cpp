/*
 * Drives a RemoteConnection against the SSH server that START_SERVER brings up in each test, and
 * checks the states it goes through, what it leaves on the host and which retries it plans. The
 * fixture hands out the connection and gathers its states in fixture.states, so clearing that list
 * marks where the next phase begins. Outcomes arrive later than the call that asks for them, so a
 * test waits with until before it checks. RecordingExecutor stands between a connection and its
 * executor where the delays matter.
 */
#include "Remote/RemoteConnection.h"

#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Process/ProcessRunner.h"
#include "Remote/SSHCommand.h"
#include "Remote/tests/RemoteTesting.h"
#include "Tolva/tests/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using State = RemoteConnectionState::Case;
using namespace RemoteTesting;

namespace {

// Passes everything on and keeps the delays of what was scheduled.
class RecordingExecutor final : public Platform::MainExecutor {
public:
    // Holds only a reference: the inner executor has to outlive this one. The tests declare a
    // recorder before the connection that uses it, so the connection is destroyed first.
    explicit RecordingExecutor(Platform::MainExecutor& inner) : inner_(inner) {}
    // Called from this body because inner_, the mutex and the list still exist here; they are gone
    // by the time the base destructor runs.
    ~RecordingExecutor() override { retire(); }
    Clock::time_point now() const override { return inner_.now(); }
    void post(std::function<void()> action) override { inner_.post(std::move(action)); }
    Platform::ScheduledAction schedule(Duration delay, std::function<void()> action) override {
        {
            std::lock_guard lock(mutex_);
            delays_.push_back(delay);
        }
        // Forwarded after the lock is released, so an inner executor that came back into
        // schedule() from here would not deadlock on the mutex.
        return inner_.schedule(delay, std::move(action));
    }
    // The waits of a second or more: the retries, not the master's polling.
    std::vector<std::chrono::seconds> retries() const {
        std::lock_guard lock(mutex_);
        std::vector<std::chrono::seconds> found;
        // The cast cuts off fractions: a delay of 1500 ms would be listed as 1 s, while one of 999
        // ms is left out.
        for (const Duration delay : delays_)
            if (delay >= 1s) found.push_back(std::chrono::duration_cast<std::chrono::seconds>(delay));
        return found;
    }

private:
    Platform::MainExecutor& inner_;
    mutable std::mutex mutex_;
    std::vector<Duration> delays_;
};

// Drops the messages but keeps order and repeats, so a skipped or doubled state shows up in a
// comparison.
std::vector<State> cases(const std::vector<RemoteConnectionState>& states) {
    std::vector<State> found;
    for (const auto& state : states) found.push_back(state.state);
    return found;
}

}  // namespace

TEST(RemoteConnection, ConnectsInstallsOnceAndReinstallsWhenThePayloadChanges) {
    Fixture fixture;
    START_SERVER(fixture);
    auto connection = fixture.connection(Platform::MainExecutor::main());
    connection->connectMachine();
    // Waiting for the two bad outcomes as well lets a failed attempt end the wait, and the next
    // check then prints its message.
    ASSERT_TRUE(until([&] {
        return connection->state().state == State::connected || connection->state().state == State::reconnecting ||
               connection->state().state == State::failed;
    }));
    ASSERT_EQ(connection->state().state, State::connected) << connection->state().message.toStdString();
    EXPECT_EQ(cases(fixture.states), (std::vector<State>{State::connecting, State::installing, State::connected}));
    EXPECT_EQ(connection->home(), fixture.server->home());
    ASSERT_EQ(fixture.builds.size(), 1u);
    EXPECT_EQ(fixture.builds.front().size(), 64);

    const QString version = fixture.payload.payload().version(RemotePlatform::linux, "x86_64").value();
    EXPECT_EQ(contents(fixture.installed("VERSION")), version.toLatin1());
    EXPECT_TRUE(QFileInfo(fixture.installed("bin/tolvad")).isExecutable());
    // symLinkTarget() gives an absolute path even for a relative link, hence the absolute path on
    // the other side.
    EXPECT_EQ(QFileInfo(fixture.installed("bin/tolva-hook")).symLinkTarget(),
              QFileInfo(fixture.installed("bin/tolvad")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(fixture.installed("ghostty/shell-integration/bash/ghostty.bash")));
    // Terminfo folders are named either by an entry's first letter or by that letter's hex code: x
    // is 78 and g is 67. Both layouts must be there, since which one is searched depends on the
    // host's system.
    for (const char* entry : {"x/xterm-ghostty", "78/xterm-ghostty", "g/ghostty", "67/ghostty"})
        EXPECT_TRUE(QFileInfo::exists(fixture.server->home() + "/.terminfo/" + entry)) << entry;
    EXPECT_TRUE(QFileInfo::exists(connection->bridgeSocketPath()));

    // The bridge socket answers as the host's daemon would, and nothing the login shell says
    // before the ready line reaches its client.
    fixture.server->setBanner("Welcome to the host\n");
    const int client = connectTo(connection->bridgeSocketPath());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(send(client, "{\"role\":\"control\",\"protocol\":1}\n"));
    const QByteArray welcome = readUntil(client, "\n");
    // This is the check on the banner: had it leaked through, the first line would start with the
    // W of "Welcome" and not with a brace.
    EXPECT_TRUE(welcome.startsWith("{")) << welcome.constData();
    EXPECT_TRUE(welcome.contains("\"welcome\"")) << welcome.constData();
    ::close(client);

    // A terminal on the host, through the bridge, echoes what is typed.
    const int terminal = connectTo(connection->bridgeSocketPath());
    ASSERT_GE(terminal, 0);
    // The request is a single line of JSON, ended by the newline; the random id keeps the session
    // from matching one that exists already.
    const QByteArray attach = "{\"role\":\"attach\",\"protocol\":1,\"session\":\"" +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
                              "\",\"cols\":80,\"rows\":24,\"create\":{\"cwd\":\"" +
                              QFile::encodeName(fixture.server->home()) + "\",\"env\":{},\"startup\":null}}\n";
    ASSERT_TRUE(send(terminal, attach));
    EXPECT_TRUE(readUntil(terminal, "\n").contains("\"attached\""));
    // The sum makes the shell prove itself. A terminal that merely echoed the input would show
    // tolva-$((6*7)); tolva-42 appears only once the command has run.
    const QByteArray typed = "echo tolva-$((6*7))\n";
    // After the attach line, input goes in frames: a byte of value 1, the length in four bytes
    // with the lowest first, then the text. The 20 bytes typed here get the header 01 14 00 00 00.
    QByteArray frame(1, '\x01');
    for (int shift = 0; shift < 32; shift += 8) frame += char((typed.size() >> shift) & 0xff);
    ASSERT_TRUE(send(terminal, frame + typed));
    EXPECT_TRUE(readUntil(terminal, "tolva-42").contains("tolva-42"));
    ::close(terminal);
    fixture.server->setBanner({});

    // Again with the same payload: no install.
    connection->disconnectMachine();
    EXPECT_FALSE(QFileInfo::exists(connection->bridgeSocketPath()));
    // Cleared after the disconnect, so the disconnected state doesn't turn up in the next list.
    fixture.states.clear();
    connection->connectMachine();
    ASSERT_TRUE(until([&] { return !connection->isConnecting(); }));
    EXPECT_EQ(cases(fixture.states), (std::vector<State>{State::connecting, State::connected}))
        << connection->state().message.toStdString();

    // One byte more in the daemon: installed anew.
    connection->disconnectMachine();
    fixture.payload.growDaemon();
    fixture.states.clear();
    connection->connectMachine();
    ASSERT_TRUE(until([&] { return !connection->isConnecting(); }));
    EXPECT_EQ(cases(fixture.states), (std::vector<State>{State::connecting, State::installing, State::connected}));
    // The version is asked for again because the one kept above belongs to the payload before it
    // grew.
    EXPECT_EQ(contents(fixture.installed("VERSION")),
              fixture.payload.payload().version(RemotePlatform::linux, "x86_64").value().toLatin1());
    connection->disconnectMachine();
}

// A refused key and a changed host key must each end in the failed state, with no retry planned
// and known_hosts left as it was.
TEST(RemoteConnection, FailuresOnlyTheUserCanClearAreNotRetried) {
    Fixture fixture;
    START_SERVER(fixture);
    struct Case {
        const char* name;
        std::function<void(SSHServer&)> change;
        const char* message;
    };
    const Case failures[] = {
        {"unknown key", [](SSHServer& server) { server.offerUnknownKey(); }, "Permission denied"},
        {"changed host key", [](SSHServer& server) { ASSERT_TRUE(server.changeHostKey()); },
         "Host key verification failed"},
    };
    // A first connection records the host key.
    {
        // Lives in its own block so that this connection is gone before the server is changed.
        auto connection = fixture.connection(Platform::MainExecutor::main());
        connection->connectMachine();
        ASSERT_TRUE(until([&] { return !connection->isConnecting(); }));
        ASSERT_EQ(connection->state().state, State::connected) << connection->state().message.toStdString();
        connection->disconnectMachine();
    }
    for (const auto& failure : failures) {
        // Changes are not undone between cases. The second still fails on the host key although
        // the user's key is already refused, because ssh verifies the host before it logs in.
        failure.change(*fixture.server);
        // Read after the change and before the attempt, so a difference at the end can only come
        // from connecting.
        const QByteArray knownHosts = contents(fixture.server->path("known_hosts"));
        // A new recorder for each case keeps one case's delays out of the next.
        RecordingExecutor executor(Platform::MainExecutor::main());
        auto connection = fixture.connection(executor);
        connection->connectMachine();
        ASSERT_TRUE(until([&] { return !connection->isConnecting(); })) << failure.name;
        EXPECT_EQ(connection->state().state, State::failed) << failure.name;
        EXPECT_TRUE(connection->state().message.contains(failure.message)) << connection->state().message.toStdString();
        EXPECT_TRUE(executor.retries().empty()) << failure.name;
        EXPECT_EQ(contents(fixture.server->path("known_hosts")), knownHosts) << failure.name;
        EXPECT_FALSE(QFileInfo::exists(connection->bridgeSocketPath()));
    }
}

TEST(RemoteConnection, RetriesAnUnreachableHostWithGrowingDelays) {
    Fixture fixture;
    START_SERVER(fixture);
    // Stopped before the first attempt, so no attempt ever succeeds and the delays grow without a
    // reset.
    fixture.server->stop();
    Platform::FakeMainExecutor fake;
    RecordingExecutor executor(fake);
    auto connection = fixture.connection(executor);
    connection->connectMachine();
    // The second 60 s shows that the delay stops growing there. Together the waits come to 168 s,
    // which is why they are scheduled on the fake executor and until is given it.
    const std::vector<std::chrono::seconds> expected{1s, 2s, 5s, 10s, 30s, 60s, 60s};
    ASSERT_TRUE(until([&] { return executor.retries().size() >= expected.size(); }, &fake));
    EXPECT_EQ(executor.retries(), expected);
    EXPECT_EQ(connection->state().state, State::reconnecting);
    EXPECT_FALSE(connection->state().message.isEmpty());
    connection->disconnectMachine();
    EXPECT_EQ(connection->state().state, State::disconnected);
}

TEST(RemoteConnection, ALostMasterReconnectsAfterASecond) {
    Fixture fixture;
    START_SERVER(fixture);
    RecordingExecutor executor(Platform::MainExecutor::main());
    auto connection = fixture.connection(executor);
    connection->connectMachine();
    ASSERT_TRUE(until([&] { return !connection->isConnecting(); }));
    ASSERT_EQ(connection->state().state, State::connected) << connection->state().message.toStdString();
    // From here the list holds just what follows the loss of the master.
    fixture.states.clear();
    ASSERT_TRUE(fixture.server->killMaster(connection->controlPath()));
    ASSERT_TRUE(until([&] { return connection->state().state != State::connected; }));
    EXPECT_EQ(connection->state().state, State::reconnecting);
    EXPECT_FALSE(QFileInfo::exists(connection->bridgeSocketPath()));
    EXPECT_EQ(executor.retries(), (std::vector<std::chrono::seconds>{1s}));
    // The retry brings it back.
    ASSERT_TRUE(until([&] { return connection->state().state == State::connected; }));
    // No installing state this time: the host still has the version that the payload asks for.
    EXPECT_EQ(cases(fixture.states), (std::vector<State>{State::reconnecting, State::connecting, State::connected}));
    connection->disconnectMachine();
}

// An earlier run that crashed left its master running; the next one to connect ends it.
TEST(RemoteConnection, AMasterLeftByAnEarlierRunEndsWhenTheNextConnects) {
    Fixture fixture;
    START_SERVER(fixture);
    const auto ssh = SSHCommand::make(fixture.server->machine(), fixture.controlPath);
    ASSERT_TRUE(ssh);
    Platform::ProcessRunner::Request request;
    request.program = fixture.server->wrapper();
    // Started with the fixture's control path, as an earlier run would have done, but outside of
    // any connection object.
    request.arguments = ssh->masterArguments();
    auto left = Platform::ProcessRunner::Channel::open(request, {.input = false, .output = false, .error = false});
    ASSERT_TRUE(left) << left.error().toStdString();
    Platform::ProcessRunner::Request check = request;
    check.arguments = ssh->checkArguments();
    // Ends when the check command exits with 0 or when the master itself has died, so a master
    // that can't start doesn't use up the whole wait. The assertion after it tells the two apart.
    ASSERT_TRUE(until([&] {
        const auto answer = Platform::ProcessRunner::run(check);
        return (answer && answer->status == 0) || (*left)->hasExited();
    }));
    ASSERT_FALSE((*left)->hasExited()) << "the earlier run's master answers";

    auto connection = fixture.connected();
    ASSERT_TRUE(connection);
    EXPECT_TRUE(until([&] { return (*left)->hasExited(); }));
    connection->disconnectMachine();
}

TEST(RemoteConnection, DisconnectingDuringAnAttemptEndsItQuietly) {
    Fixture fixture;
    START_SERVER(fixture);
    // Set up before the connection so that it covers the whole attempt.
    LogCapture log;
    RecordingExecutor executor(Platform::MainExecutor::main());
    auto connection = fixture.connection(executor);
    connection->connectMachine();
    // The state changes within the call itself; nothing has been waited for yet.
    EXPECT_EQ(connection->state().state, State::connecting);
    connection->disconnectMachine();
    EXPECT_EQ(connection->state().state, State::disconnected);
    // The state says disconnected at once, but the attempt may still be winding down. Checking the
    // state again after that shows that a late result doesn't overwrite it.
    ASSERT_TRUE(until([&] { return !connection->isConnecting(); }));
    EXPECT_EQ(connection->state().state, State::disconnected);
    EXPECT_TRUE(executor.retries().empty());
    EXPECT_FALSE(log.contains(QStringLiteral("连不上")));
    EXPECT_FALSE(QFileInfo::exists(connection->bridgeSocketPath()));
}
