/*
 * Checks how entries received from the daemon become the types that two clients keep. Ids arrive
 * as text: an entry whose own id is no UUID is dropped, while a bad reference to another object
 * merely leaves that reference empty. Tables of cases pair a wire value with the expected result,
 * and equality covers the whole result, so a member that is lost or invented fails the test.
 */
#include "TolvaCore/Daemon/WireConversions.h"

#include <gtest/gtest.h>

namespace {

// Stands for an absent member in the initialisers below, which go by position.
constexpr auto n = std::nullopt;
// Each id exists as text, the way the wire carries it, and as a QUuid, the way the clients keep
// it.
const QString first = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");
const QString second = QStringLiteral("0e984725-c51c-4bf4-9960-e1c80e27aba0");
const QUuid firstId = QUuid::fromString(first);
const QUuid secondId = QUuid::fromString(second);

WireSessionEntry entry(const QString& id) {
    WireSessionEntry made;
    made.id = id;
    return made;
}

DaemonClient::Session clientSession(const QUuid& id) {
    DaemonClient::Session made;
    made.id = id;
    return made;
}

// One session entry as each client keeps it: the link its whole command line and phone, the
// workspace client a program's name, its agent and the phone's name.
TEST(WireConversions, SessionEntriesAsEachClientKeepsThem) {
    struct Case {
        const char* what;
        WireSessionEntry entry;
        std::optional<LiveSession> live;
        std::optional<DaemonClient::Session> client;
    };
    const WireProcess claude{"claude", std::nullopt, std::nullopt};
    // The program is node, but its arguments run a script named codex, so the expected agent is
    // codex. The entry above has no arguments, and its agent follows from the program name.
    const WireProcess node{"node", "/usr/bin/node", QStringList{"node", "/opt/bin/codex"}};
    // No value means that the entry is dropped, as for the id "S". The project "P" is no UUID
    // either, but there the session stays and has no project. A driver without the flag counts as
    // false, and the flag without a driver yields no driver at all.
    const Case cases[] = {
        {"an id that is no UUID", entry("S"), std::nullopt, std::nullopt},
        {"only an id", entry(first), LiveSession{}, clientSession(firstId)},
        {"every member",
         {first, 42, node, "/w", "t", second, "Pixel", true},
         LiveSession{42, ProcessCommandLine{"node", "/usr/bin/node", {"node", "/opt/bin/codex"}}, "/w", "t", secondId,
                     PhoneDriver{"Pixel", true}},
         DaemonClient::Session{firstId, "node", 42, "/w", AgentKind::codex, "t", secondId, "Pixel"}},
        {"a process without arguments, a project that is no UUID, a driver without its size",
         {first, n, claude, n, n, "P", "Pixel", n},
         LiveSession{n, ProcessCommandLine{"claude", n, {}}, n, n, n, PhoneDriver{"Pixel", false}},
         DaemonClient::Session{firstId, "claude", n, n, AgentKind::claude, n, n, "Pixel"}},
        {"a kept size without a driver", {first, n, n, n, n, n, n, true}, LiveSession{}, clientSession(firstId)},
    };
    for (const auto& test : cases) {
        const auto live = WireConversions::liveSessions({test.entry});
        const auto client = WireConversions::clientSessions({test.entry});
        // One entry goes in, so the result holds one session or none, and begin() is read only
        // when there is one.
        EXPECT_EQ(live.isEmpty() ? std::nullopt : std::optional(live.begin().value()), test.live) << test.what;
        EXPECT_EQ(client.isEmpty() ? std::nullopt : std::optional(client.begin().value()), test.client) << test.what;
    }
    WireSessionEntry titled = entry(first);
    titled.title = "a";
    const auto both = WireConversions::liveSessions({titled, entry("x"), entry(second)});
    // Of three entries the one with the id "x" is dropped. The other two are kept under their own
    // ids, and the title stays with the first.
    EXPECT_EQ(both.keys().size(), 2);
    EXPECT_EQ(both.value(firstId).title, "a");
}

TEST(WireConversions, LayoutProjectsAsTheWorkspaceClientKeepsThem) {
    using Layout = WireEvent::LayoutProject;
    using Task = DaemonClient::TaskInfo;
    // A project whose id is no UUID gives no project, even though its name and path are there.
    EXPECT_FALSE(WireConversions::projectInfo({"P", "n", "/p", n, n, n, n}));

    Layout layout{first, "n", "/p", n, "h", n, "d"};
    // The first session is dropped for its id. The last one stays in the session list but adds
    // nothing else: it has no name, "no agent" is no known agent, so its resume data is dropped,
    // and "T" is no UUID, so it is tied to no task.
    layout.sessions = std::vector<Layout::Session>{
        {"no uuid", "skipped", n, n},
        {first, "named", Layout::Session::Resume{"claude", "a title", "/d"}, second},
        {second, n, Layout::Session::Resume{"no agent", n, n}, "T"},
    };
    // Only "preparing" and "failed" lead to a state of their own. A missing state and the unknown
    // word "whatever" both become ready, so a task with an unfamiliar state is still listed.
    layout.tasks = std::vector<Layout::TaskEntry>{
        {"no uuid", "x", "b", "/x", std::nullopt},      {second, "ready", "b1", "/w1", std::nullopt},
        {first, "preparing", "b2", "/w2", "preparing"}, {second, "failed", "b3", "/w3", "failed"},
        {first, "unknown", "b4", "/w4", "whatever"},
    };
    const auto project = WireConversions::projectInfo(layout);
    ASSERT_TRUE(project);
    // Four of the five tasks remain, in the order received, and ids that occur twice are not
    // merged. The names, resume data and task links hold the first session alone.
    DaemonClient::ProjectInfo expected{firstId,
                                       "n",
                                       "/p",
                                       {firstId, secondId},
                                       {{firstId, "named"}},
                                       "h",
                                       "d",
                                       {{firstId, {AgentKind::claude, "a title", "/d"}}},
                                       {{secondId, "ready", "b1", "/w1", Task::State::ready},
                                        {firstId, "preparing", "b2", "/w2", Task::State::preparing},
                                        {secondId, "failed", "b3", "/w3", Task::State::failed},
                                        {firstId, "unknown", "b4", "/w4", Task::State::ready}},
                                       {{firstId, secondId}}};
    EXPECT_EQ(*project, expected);

    // A session listed twice keeps what its last entry says.
    layout.sessions = std::vector<Layout::Session>{{first, "old", n, second}, {first, n, n, n}};
    const auto twice = WireConversions::projectInfo(layout);
    // The id list isn't reduced to distinct ids. Names and task links are kept by id, so the
    // second entry, which has neither, clears "old" and the link to the second id.
    EXPECT_EQ(twice->sessions, (std::vector<QUuid>{firstId, firstId}));
    EXPECT_TRUE(twice->names.isEmpty());
    EXPECT_TRUE(twice->sessionTasks.isEmpty());
}

TEST(WireConversions, TranscriptBatchesForBothClients) {
    struct Case {
        std::optional<QString> kind;
        std::optional<quint32> epoch;
        std::optional<quint64> start;
        std::optional<bool> more;
        std::optional<std::vector<WireRow>> rows;
        std::optional<TranscriptBatch> batch;
    };
    using Kind = TranscriptBatch::Kind;
    // Without a known kind there is no batch, however complete the other members are. With a known
    // kind, absent members take defaults: epoch 0, no rows, start 0 and no more to come. In the
    // "older" case the row with a null value is kept under its number 8, not skipped.
    const Case cases[] = {
        {std::nullopt, 1, 2, true, std::nullopt, std::nullopt},
        {"bogus", 1, 2, true, std::nullopt, std::nullopt},
        {"append", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         TranscriptBatch{Kind::append, 0, {}, 0, false}},
        {"older", 3, 9, true, std::vector<WireRow>{{7, JSON("a")}, {8, JSON()}},
         TranscriptBatch{Kind::older, 3, {{7, JSON("a")}, {8, JSON()}}, 9, true}},
        {"backlog", 1, 0, false, std::vector<WireRow>{}, TranscriptBatch{Kind::backlog, 1, {}, 0, false}},
    };
    for (const auto& test : cases) {
        WireEventMembers event;
        event.kind = test.kind;
        event.epoch = test.epoch;
        event.start = test.start;
        event.more = test.more;
        event.rows = test.rows;
        EXPECT_EQ(WireConversions::transcriptBatch(event), test.batch) << test.kind.value_or("none").toStdString();
    }
}

}  // namespace
