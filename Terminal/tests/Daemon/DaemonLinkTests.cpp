/*
 * Runs the daemon link against a scripted daemon on a real socket in a short temporary folder and
 * checks what each side receives. In most tests the daemon accepts a connection, reads the link's
 * hello and then writes lines, drops the connection or stops reading, while a harness records the
 * events, hook messages and back-off delays. The order matters: the hello has to be read before
 * any later line from the link can be. A lost connection shows up as a Disconnected event, so the
 * event counts that the tests wait for include those.
 */
#include "Terminal/Daemon/DaemonLink.h"
#include "TolvaCore/Daemon/LineSplitter.h"
#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/tests/TerminalTestSupport.h"
#include "Terminal/Daemon/ControlRequests.h"

#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace terminal_test;
using namespace DaemonEvents;

namespace {

// A link to a scripted daemon, recording what it hands on.
class LinkHarness {
public:
    // By default the launcher starts nothing and reports failure, and no build is expected, so no
    // upgrade is asked for. The link starts in the constructor's body, once all members exist: its
    // callbacks use the mutex and the lists, which are declared after it.
    explicit LinkHarness(const QString& directory,
                         DaemonLauncher launcher = {DaemonLauncher::External{[](std::stop_token) { return false; }}},
                         std::optional<QString> expectedBuild = std::nullopt,
                         std::optional<QString> program = QStringLiteral("/opt/tolva/tolvad"),
                         DaemonLinkWriter::Limits writing = DaemonLink::Configuration{}.writing) {
        link = DaemonLink::start({QStringLiteral("/nonexistent/tolvad"),
                                  directory,
                                  std::move(launcher),
                                  {[expectedBuild] { return expectedBuild; }, std::move(program)},
                                  [this](const QByteArray& message, bool replaying) {
                                      // The test reads the lists while the link may be adding to
                                      // them, so both sides take the same lock.
                                      std::lock_guard lock(mutex);
                                      hooks.emplace_back(message, replaying);
                                  },
                                  [this](DaemonEvent event) {
                                      std::lock_guard lock(mutex);
                                      events.push_back(std::move(event));
                                  },
                                  sleeper,
                                  writing});
    }
    // The callbacks hold a plain pointer to this harness. Waiting for the link to finish keeps
    // them from running once the lists and the mutex are destroyed.
    ~LinkHarness() {
        link->stop();
        EXPECT_TRUE(link->waitUntilFinished(patience));
    }

    // Returns a copy taken under the lock, so a test can compare it while further events arrive.
    std::vector<DaemonEvent> received() {
        std::lock_guard lock(mutex);
        return events;
    }
    std::vector<std::pair<QByteArray, bool>> hooksReceived() {
        std::lock_guard lock(mutex);
        return hooks;
    }
    // Counts from the harness's start, not from the last call, and is content with more than asked
    // for. Tests that need the exact events compare the whole list afterwards.
    bool waitForEvents(std::size_t count) {
        return waitUntil([&] { return received().size() >= count; });
    }

    std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
    std::shared_ptr<DaemonLink> link;

private:
    std::mutex mutex;
    std::vector<DaemonEvent> events;
    std::vector<std::pair<QByteArray, bool>> hooks;
};

// Has no line feed, so a test can send it in pieces and end it when it chooses.
const std::string titleLine = R"({"type":"title","session":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"t"})";
// The id that the JSON lines here carry, for comparison with decoded events.
const QUuid session = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

TEST(DaemonLink, SaysHelloFirstAndHandsOnEventsInOrderHoweverTheyAreCut) {
    const auto directory = shortTemporaryDirectory();
    ScriptedDaemon daemon(directory.path());
    LinkHarness harness(directory.path());
    ASSERT_TRUE(daemon.accept());
    const auto hello = daemon.readLine();
    ASSERT_TRUE(hello);
    EXPECT_EQ(protocol::Hello::deserialize(*hello)->value.index(), 0u);  // control
    EXPECT_EQ(*hello, protocol::Hello{protocol::Hello::Control{}}.serialize());

    // Two events in one write, then one split over three writes, an empty line between.
    ASSERT_TRUE(daemon.write(R"({"type":"replayed"})"
                             "\n"
                             R"({"type":"exited","session":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})"
                             "\n\n"));
    // The pauses give the link time to read each piece by itself: bytes 0 to 9, then 10 to 29,
    // then the rest with the line feed. Without them the pieces could arrive in a single read and
    // the joining would go untested.
    ASSERT_TRUE(daemon.write(titleLine.substr(0, 10)));
    QThread::msleep(50);
    ASSERT_TRUE(daemon.write(titleLine.substr(10, 20)));
    QThread::msleep(50);
    ASSERT_TRUE(daemon.write(titleLine.substr(30) + "\n"));
    // Four line feeds make three events, as the empty line yields none.
    ASSERT_TRUE(harness.waitForEvents(3));
    const std::vector<DaemonEvent> expected{{Replayed{}}, {Exited{session}}, {TerminalTitle{session, "t"}}};
    EXPECT_EQ(harness.received(), expected);

    daemon.drop();
    ASSERT_TRUE(harness.waitForEvents(4));
    EXPECT_EQ(harness.received().back(), DaemonEvent{Disconnected{}});
    // The next connection says hello again.
    ASSERT_TRUE(daemon.accept());
    EXPECT_EQ(daemon.readLine(), hello);
}

TEST(DaemonLink, RelaysHookMessagesWithTheReplayFlagOfTheirConnection) {
    const auto directory = shortTemporaryDirectory();
    ScriptedDaemon daemon(directory.path());
    LinkHarness harness(directory.path());
    // The second round shows that the flag belongs to the connection: it is true again after a
    // reconnect, although the first connection had already got past its "replayed" line.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(daemon.accept());
        ASSERT_TRUE(daemon.readLine());
        ASSERT_TRUE(daemon.writeLine(R"({"type":"hook","data":"aGVsbG8="})"));
        ASSERT_TRUE(daemon.writeLine(R"({"type":"hook","data":"not base64!"})"));
        ASSERT_TRUE(daemon.writeLine(R"({"type":"hook"})"));
        ASSERT_TRUE(daemon.writeLine(R"({"type":"replayed"})"));
        ASSERT_TRUE(daemon.writeLine(R"({"type":"hook","data":"YWdhaW4="})"));
        // Only two of the five lines are hooks that can be handed on. Data that is not base64 and
        // a hook without data are skipped without ending the connection, so the total is 2 after
        // the first round and 4 after the second.
        ASSERT_TRUE(waitUntil([&] { return harness.hooksReceived().size() == std::size_t(2 * (round + 1)); }));
        daemon.drop();
    }
    const std::vector<std::pair<QByteArray, bool>> expected{
        {"hello", true}, {"again", false}, {"hello", true}, {"again", false}};
    EXPECT_EQ(harness.hooksReceived(), expected);
}

TEST(DaemonLink, KeepsALineOf64MiBAndDropsTheConnectionOnOneByteMore) {
    const auto directory = shortTemporaryDirectory();
    ScriptedDaemon daemon(directory.path());
    LinkHarness harness(directory.path());
    ASSERT_TRUE(daemon.accept());
    ASSERT_TRUE(daemon.readLine());

    const std::string head = R"({"type":"title","session":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":")";
    // Subtracts the head and the two closing characters, so that the line is exactly the maximum
    // long. The line feed comes on top and does not count.
    std::string line = head + std::string(LineSplitter::maximumPending - head.size() - 2, 'a') + "\"}";
    ASSERT_EQ(line.size(), std::size_t(64) << 20);
    ASSERT_TRUE(daemon.write(line + "\n"));
    ASSERT_TRUE(harness.waitForEvents(1));
    const auto& title = std::get<TerminalTitle>(harness.received().front().value);
    EXPECT_EQ(title.title->size(), qsizetype(line.size() - head.size() - 2));

    // One byte over the limit, and sent without a line feed: the link has to give up on what is
    // pending rather than wait for the line's end.
    line.push_back(' ');
    ASSERT_TRUE(daemon.write(line));
    EXPECT_TRUE(daemon.waitForClose());
    ASSERT_TRUE(harness.waitForEvents(2));
    EXPECT_EQ(harness.received().back(), DaemonEvent{Disconnected{}});
    EXPECT_TRUE(daemon.accept());
}

// Covers the whole course of a refused upgrade: the request, the silence towards the owner while
// it is pending, the reconnect, and the same welcome passed on as an ordinary one from then on.
TEST(DaemonLink, AsksADaemonOfAnotherBuildToUpgradeOnceAndKeepsItAfterARefusal) {
    const auto directory = shortTemporaryDirectory();
    ScriptedDaemon daemon(directory.path());
    LinkHarness harness(directory.path(), {DaemonLauncher::External{[](std::stop_token) { return false; }}},
                        QStringLiteral("new-build"));
    const std::string oldWelcome = R"({"type":"welcome","protocol":1,"build":"old-build","features":["upgrade"]})";

    ASSERT_TRUE(daemon.accept());
    ASSERT_TRUE(daemon.readLine());
    ASSERT_TRUE(daemon.writeLine(oldWelcome));
    const auto upgrade = daemon.readLine();
    ASSERT_TRUE(upgrade);
    const auto request = protocol::ControlRequest::deserialize(*upgrade);
    ASSERT_TRUE(request);
    EXPECT_EQ(std::get<protocol::ControlRequest::Upgrade>(request->value).program, "/opt/tolva/tolvad");
    // Nothing of a connection that is handing over reaches the owner, until it refuses.
    ASSERT_TRUE(daemon.writeLine(R"({"type":"sessions","sessions":[]})"));
    ASSERT_TRUE(daemon.writeLine(R"({"type":"upgrade_failed","error":"handoff-check"})"));
    EXPECT_TRUE(daemon.waitForClose());
    ASSERT_TRUE(harness.waitForEvents(1));
    // Neither the welcome nor the session list is here, only the end of the connection that was
    // closed after the refusal.
    EXPECT_EQ(harness.received(), std::vector<DaemonEvent>{{Disconnected{}}});

    // The same old build again, on this daemon or the next: not asked again, passed on.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(daemon.accept());
        ASSERT_TRUE(daemon.readLine());
        ASSERT_TRUE(daemon.writeLine(oldWelcome));
        ASSERT_TRUE(daemon.writeLine(R"({"type":"replayed"})"));
        // The first connection left one event and each round adds three: welcome, replayed,
        // disconnected. Round 0 therefore waits for 3 and then 4 events with its welcome at index
        // 1, round 1 for 6 and then 7 with its welcome at index 4.
        ASSERT_TRUE(harness.waitForEvents(std::size_t(3 + 3 * round)));
        EXPECT_EQ(harness.received()[std::size_t(1 + 3 * round)],
                  (DaemonEvent{Welcome{"?", 1, {"upgrade"}, std::nullopt}}));
        daemon.drop();
        ASSERT_TRUE(harness.waitForEvents(std::size_t(4 + 3 * round)));
    }
    EXPECT_FALSE(daemon.readLine(100ms));
}

// A refused request counts as asked, as the test before shows, but one that never went out must
// not. Otherwise a single broken connection would leave the old daemon running without its having
// heard the request.
TEST(DaemonLink, AnUpgradeRequestThatCouldNotBeWrittenIsAskedAgain) {
    const auto directory = shortTemporaryDirectory();
    ScriptedDaemon daemon(directory.path());
    LinkHarness harness(directory.path(), {DaemonLauncher::External{[](std::stop_token) { return false; }}},
                        QStringLiteral("new"));
    const std::string welcome = R"({"type":"welcome","build":"old","features":["upgrade"]})";
    // A daemon that reads no more: the request fails to go out.
    ASSERT_TRUE(daemon.accept());
    ASSERT_TRUE(daemon.readLine());
    daemon.refuseInput();
    ASSERT_TRUE(daemon.writeLine(welcome));
    ASSERT_TRUE(harness.waitForEvents(1));
    ASSERT_TRUE(daemon.accept());
    ASSERT_TRUE(daemon.readLine());
    ASSERT_TRUE(daemon.writeLine(welcome));
    EXPECT_EQ(daemon.readLine(), R"({"type":"upgrade","program":"/opt/tolva/tolvad"})");
}

TEST(DaemonLink, WelcomesThatNeedNoUpgradeReachTheOwner) {
    struct Case {
        std::string welcome;
        std::optional<QString> expected;
    };
    // Each case lacks one condition for an upgrade, in this order: the builds are the same, the
    // daemon names no build, it does not offer the feature, or the link expects no build.
    const std::vector<Case> cases = {
        {R"({"type":"welcome","protocol":1,"build":"b","features":["upgrade"]})", QStringLiteral("b")},
        {R"({"type":"welcome","protocol":1,"features":["upgrade"]})", QStringLiteral("b")},
        {R"({"type":"welcome","protocol":1,"build":"a","features":["prompt"]})", QStringLiteral("b")},
        {R"({"type":"welcome","protocol":1,"build":"a","features":["upgrade"]})", std::nullopt},
    };
    for (const auto& [welcome, expected] : cases) {
        const auto directory = shortTemporaryDirectory();
        ScriptedDaemon daemon(directory.path());
        LinkHarness harness(directory.path(), {DaemonLauncher::External{[](std::stop_token) { return false; }}},
                            expected);
        ASSERT_TRUE(daemon.accept());
        ASSERT_TRUE(daemon.readLine());
        ASSERT_TRUE(daemon.writeLine(welcome));
        ASSERT_TRUE(harness.waitForEvents(1)) << welcome;
        EXPECT_TRUE(std::holds_alternative<Welcome>(harness.received().front().value)) << welcome;
    }
}

TEST(DaemonLink, AnSshDaemonIsAskedToUpgradeWithoutAProgram) {
    const auto directory = shortTemporaryDirectory();
    ScriptedDaemon daemon(directory.path());
    LinkHarness harness(directory.path(), {DaemonLauncher::External{[](std::stop_token) { return false; }}},
                        QStringLiteral("new"), std::nullopt);
    ASSERT_TRUE(daemon.accept());
    ASSERT_TRUE(daemon.readLine());
    ASSERT_TRUE(daemon.writeLine(R"({"type":"welcome","build":"old","features":["upgrade"]})"));
    const auto upgrade = daemon.readLine();
    ASSERT_TRUE(upgrade);
    // Without a program the key is left out altogether, not sent as null or as an empty string.
    EXPECT_EQ(*upgrade, R"({"type":"upgrade"})");
}

TEST(DaemonLink, BacksOffFromHalfASecondToTenWhileNothingAnswers) {
    const auto directory = shortTemporaryDirectory();
    // Declared before the harness, so it outlives the link whose launcher counts in it.
    std::atomic<int> bringUps = 0;
    LinkHarness harness(directory.path(), {DaemonLauncher::External{[&](std::stop_token) {
                            ++bringUps;
                            return false;
                        }}});
    ASSERT_TRUE(waitUntil([&] { return harness.sleeper->delays().size() >= 8; }));
    harness.link->stop();
    ASSERT_TRUE(harness.link->waitUntilFinished(patience));
    const auto delays = harness.sleeper->delays();
    // The wait doubles from 500 ms up to 8 s; the next doubling would give 16 s and is held at 10
    // s.
    const std::vector<std::chrono::milliseconds> expected{500ms, 1s, 2s, 4s, 8s, 10s, 10s, 10s};
    // Only the first eight are compared, as the link may have recorded more before it stopped.
    EXPECT_EQ(std::vector(delays.begin(), delays.begin() + 8), expected);
    // An attempt to bring the daemon up comes before each wait, so eight waits need at least eight
    // attempts.
    EXPECT_GE(bringUps.load(), 8);
    EXPECT_TRUE(harness.received().empty());  // no connection, so no "disconnected"
}

// A daemon whose stream breaks before it says anything is tried again less and less often; a
// connection that brought a line starts the back-off again from half a second.
TEST(DaemonLink, ConnectionsThatBreakBeforeALineBackOffAsFailedAttemptsDo) {
    const auto directory = shortTemporaryDirectory();
    ScriptedDaemon daemon(directory.path());
    LinkHarness harness(directory.path());
    for (int attempt = 0; attempt < 4; ++attempt) {
        ASSERT_TRUE(daemon.accept()) << attempt;
        ASSERT_TRUE(daemon.readLine()) << "hello";
        daemon.drop();
    }
    ASSERT_TRUE(daemon.accept());
    ASSERT_TRUE(daemon.readLine());
    ASSERT_TRUE(daemon.writeLine(titleLine));
    // Four Disconnected events from the dropped connections and the title. Waiting for the title
    // makes sure that the link has taken the line in before the connection is dropped, which is
    // what resets the back-off.
    ASSERT_TRUE(harness.waitForEvents(4 + 1));
    daemon.drop();
    ASSERT_TRUE(daemon.accept());
    ASSERT_TRUE(waitUntil([&] { return harness.sleeper->delays().size() >= 5; }));
    // Without the reset the fifth wait would be 8 s.
    const std::vector<std::chrono::milliseconds> expected{500ms, 1s, 2s, 4s, 500ms};
    const auto delays = harness.sleeper->delays();
    EXPECT_EQ(std::vector(delays.begin(), delays.begin() + 5), expected);
}

// Stops the link in each state where it can be held up: in a back-off wait, inside an external
// start, and on an open connection.
TEST(DaemonLink, StopEndsAWaitOrAConnectionAtOnce) {
    const auto directory = shortTemporaryDirectory();
    {
        // Between real back-off sleeps.
        std::atomic<int> bringUps = 0;
        auto link = DaemonLink::start({"/nonexistent",
                                       directory.path(),
                                       {DaemonLauncher::External{[&](std::stop_token) {
                                           ++bringUps;
                                           return false;
                                       }}},
                                       {},
                                       [](const QByteArray&, bool) {},
                                       [](DaemonEvent) {}});
        ASSERT_TRUE(waitUntil([&] { return bringUps.load() >= 2; }));  // past the first sleep
        link->stop();
        EXPECT_TRUE(link->waitUntilFinished(patience));
    }
    {
        // An external start that waits until it is asked to stop, as an ssh machine's does.
        std::atomic<bool> waiting = false;
        auto link = DaemonLink::start({"/nonexistent",
                                       directory.path(),
                                       {DaemonLauncher::External{[&](std::stop_token stop) {
                                           std::mutex lock;
                                           std::condition_variable_any never;
                                           std::unique_lock hold(lock);
                                           waiting = true;
                                           // The predicate is never true, so only the stop token
                                           // can end this wait. A stop requested between setting
                                           // the flag and waiting is not lost, because this
                                           // overload looks at the token too.
                                           never.wait(hold, stop, [] { return false; });
                                           return false;
                                       }}},
                                       {},
                                       [](const QByteArray&, bool) {},
                                       [](DaemonEvent) {}});
        ASSERT_TRUE(waitUntil([&] { return waiting.load(); }));
        link->stop();
        EXPECT_TRUE(link->waitUntilFinished(patience));
    }
    ScriptedDaemon daemon(directory.path());
    LinkHarness harness(directory.path());
    ASSERT_TRUE(daemon.accept());
    ASSERT_TRUE(daemon.readLine());
    harness.link->stop();
    EXPECT_TRUE(harness.link->waitUntilFinished(5s));
    // Stopping an open connection still reports its end, and does so once.
    EXPECT_EQ(harness.received(), std::vector<DaemonEvent>{{Disconnected{}}});
    // A stopped link must not connect again, although the daemon is still listening.
    EXPECT_FALSE(daemon.accept(200ms));
}

TEST(DaemonLink, SendWritesWholeLinesOnlyWhileConnected) {
    const auto directory = shortTemporaryDirectory();
    // Nothing listens yet: the line goes nowhere.
    LinkHarness harness(directory.path());
    harness.link->send(R"({"type":"lost"})");
    ScriptedDaemon daemon(directory.path());
    ASSERT_TRUE(daemon.accept());
    ASSERT_TRUE(daemon.readLine());
    harness.link->send(R"({"type":"shutdown"})");
    // Had the earlier line been kept for the next connection, it would be read here first.
    EXPECT_EQ(daemon.readLine(), R"({"type":"shutdown"})");
    // The last request before a quit returns once it is out.
    EXPECT_TRUE(harness.link->sendLastAndWait(R"({"type":"shutdown"})"));
    EXPECT_EQ(daemon.readLine(), R"({"type":"shutdown"})");
}

// A line far larger than the socket takes at once: what the daemon has not read yet waits in
// the link's writer, never in the caller.
std::string largeLine() { return R"({"type":"shutdown","pad":")" + std::string(std::size_t(16) << 20, 'p') + "\"}"; }

// The sending and the reading happen on the same thread, so a send that waited for the daemon
// would never come back. The limits of an hour and 64 MiB keep the deadline and the queue's bound
// out of play for some 16 MiB.
TEST(DaemonLink, SendNeverWaitsForTheDaemonToRead) {
    const auto directory = shortTemporaryDirectory();
    ScriptedDaemon daemon(directory.path());
    LinkHarness harness(directory.path(), {DaemonLauncher::External{[](std::stop_token) { return false; }}},
                        std::nullopt, QStringLiteral("/opt/tolva/tolvad"),
                        {std::chrono::hours(1), std::size_t(64) << 20});
    ASSERT_TRUE(daemon.accept());
    ASSERT_TRUE(daemon.readLine());
    // The daemon reads nothing until the call has returned.
    const std::string line = largeLine();
    harness.link->send(line);
    harness.link->send(R"({"type":"shutdown"})");
    EXPECT_EQ(daemon.readLine(), line);
    // The short line arrives whole after the large one: lines keep their order and are not mixed.
    EXPECT_EQ(daemon.readLine(), R"({"type":"shutdown"})");
    EXPECT_TRUE(harness.received().empty()) << "still connected";
}

TEST(DaemonLink, ADaemonThatStopsReadingIsDisconnectedAtTheDeadlineOrTheQueuesBound) {
    struct Case {
        const char* name;
        DaemonLinkWriter::Limits writing;
        int lines;
    };
    // Each case lets only one limit act. One line of 16 MiB stays under 64 MiB, so the 1 ms
    // deadline has to end it; two lines make 32 MiB, over the bound of 24 MiB, long before an hour
    // is up.
    const Case cases[] = {
        {"deadline", {std::chrono::milliseconds(1), std::size_t(64) << 20}, 1},
        {"bound", {std::chrono::hours(1), std::size_t(24) << 20}, 2},
    };
    for (const Case& c : cases) {
        const auto directory = shortTemporaryDirectory();
        ScriptedDaemon daemon(directory.path());
        LinkHarness harness(directory.path(), {DaemonLauncher::External{[](std::stop_token) { return false; }}},
                            std::nullopt, QStringLiteral("/opt/tolva/tolvad"), c.writing);
        ASSERT_TRUE(daemon.accept()) << c.name;
        ASSERT_TRUE(daemon.readLine()) << c.name;
        for (int i = 0; i < c.lines; ++i) harness.link->send(largeLine());
        ASSERT_TRUE(harness.waitForEvents(1)) << c.name;
        EXPECT_EQ(harness.received(), std::vector<DaemonEvent>{{Disconnected{}}}) << c.name;
        // And is connected again as after any lost connection.
        ASSERT_TRUE(daemon.accept()) << c.name;
        EXPECT_EQ(daemon.readLine(), protocol::Hello{protocol::Hello::Control{}}.serialize()) << c.name;
    }
}

// The limit is on the encoded bytes of the whole socket path, not on the characters of the
// folder's name.
TEST(DaemonLink, SocketPathsFitUpTo103BytesElseGoToTheRuntimeFolder) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", runtime); });
    // "/tmp/" and "/daemon.sock" take 17 bytes, "é" two.
    qunsetenv("XDG_RUNTIME_DIR");
    // 17 and 86 bytes make 103, which fits, and one more does not. The 43 two-byte letters also
    // make 86, so a count of characters would wrongly let the last of these four cases pass.
    EXPECT_TRUE(TerminalDaemon::socketPathFits(QStringLiteral("/tmp/") + QString(86, u'a')));
    EXPECT_FALSE(TerminalDaemon::socketPathFits(QStringLiteral("/tmp/") + QString(87, u'a')));
    EXPECT_TRUE(TerminalDaemon::socketPathFits(QStringLiteral("/tmp/") + QString(43, u'é')));
    EXPECT_FALSE(TerminalDaemon::socketPathFits(QStringLiteral("/tmp/") + QString(43, u'é') + u'a'));
    // Connecting to a path that is too long fails and returns nothing; the path is not cut short.
    EXPECT_FALSE(DaemonLink::connect(QStringLiteral("/tmp/") + QString(87, u'a') + QStringLiteral("/daemon.sock")));

    const auto folder = shortTemporaryDirectory();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    // The same folder that was one byte too long above is accepted now, since the socket can go to
    // the short runtime folder.
    EXPECT_TRUE(TerminalDaemon::socketPathFits(QStringLiteral("/tmp/") + QString(87, u'a')));
}

}  // namespace
