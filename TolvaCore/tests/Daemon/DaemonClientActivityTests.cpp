/*
 * Plays daemon messages to a DaemonClient over a scripted stream and checks the agent activities
 * it keeps for each session. Hook events create and update an activity; signals, titles,
 * foreground changes and exits then alter or remove it. The "replayed" message matters throughout,
 * because the same event can have another effect before it than after it. Time is moved by hand
 * through a fake executor, so waiting periods are tested without waiting.
 */
#include "TolvaCore/tests/DaemonTesting.h"

#include "TolvaCore/Daemon/DaemonClient.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace DaemonTesting;
using namespace std::chrono_literals;

namespace {

const QString sessionA = "0F6C3B1E-2A4D-4B8E-9C11-7D2E5A6B3C40";
const QString sessionB = "1A2B3C4D-0000-4000-8000-000000000002";
// Built from the two strings above, so these must stay below them: globals of one file are
// initialized in order.
const QUuid A = QUuid::fromString(sessionA), B = QUuid::fromString(sessionB);

// Wraps a payload the way the client expects it: a header line with agent and session, a newline,
// then the payload, all in base64 inside the event. The event itself always names session A; only
// the header carries the session passed in.
QString hook(const QString& session, const QString& payload, std::optional<quint64> at = {},
             const char* agent = "claude") {
    const QByteArray message =
        QString(R"({"version":1,"agent":"%1","session":"%2"})").arg(agent, session).toUtf8() + '\n' + payload.toUtf8();
    QString event =
        QString(R"({"type":"hook","session":"%1","data":"%2")").arg(sessionA, QString::fromLatin1(message.toBase64()));
    // Without a time the field is left out altogether, not sent as 0. That is why the object's
    // closing brace is added last.
    if (at) event += QString(R"(,"at":%1)").arg(*at);
    return event + '}';
}

// All three payloads belong to conversation "c1", which the title test relies on.
const QString prompt = R"({"hook_event_name":"UserPromptSubmit","session_id":"c1","prompt":"go"})";
const QString stop = R"({"hook_event_name":"Stop","session_id":"c1"})";
const QString tool =
    R"({"hook_event_name":"PreToolUse","session_id":"c1","tool_name":"Bash","tool_input":{"command":"ls"}})";

// The client is declared last because it is built from the executor and the stream; it is also
// destroyed before them.
struct Scripted {
    Platform::FakeMainExecutor executor;
    std::shared_ptr<ScriptedStream> stream = std::make_shared<ScriptedStream>();
    DaemonClient client{stream, executor};

    // Delivers one line and returns when its effects can be checked. The stream has to be drained
    // before the posted work is run, or work posted for this line could still be missing.
    void deliver(const QString& json) {
        stream->feed(json.toUtf8() + '\n');
        stream->waitUntilDrained();
        executor.runPosted();
    }
    // Returns a copy, so a result stays valid when a later message changes the table; a session
    // without an activity gives nullopt.
    std::optional<AgentActivity> activity(const QUuid& session) const {
        const auto found = client.activities().constFind(session);
        if (found == client.activities().cend()) return std::nullopt;
        return *found;
    }
    void foreground(const QString& session, const QString& process) {
        deliver(
            QString(R"({"type":"foreground","session":"%1","pid":5,"process":{"name":"%2"}})").arg(session, process));
    }
};

}  // namespace

TEST(DaemonClientActivities, HookMessagesNameTheirOwnSessionAndStampTheirTime) {
    Scripted s;
    // The event names session A and its header names B. The activity lands on B, so the header
    // decides.
    s.deliver(hook(sessionB, stop, 1700000000123));
    ASSERT_TRUE(s.activity(B));
    EXPECT_FALSE(s.activity(A));
    EXPECT_EQ(s.activity(B)->lastActivity, QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
    // While replaying a turn that ends is not unread, and without "at" has no time.
    EXPECT_FALSE(s.activity(B)->isUnread);
    s.deliver(hook(sessionA, prompt));
    EXPECT_EQ(s.activity(A)->lastActivity, std::nullopt);
    s.deliver(R"({"type":"replayed"})");

    // Even after the replay, a tool call without "at" sets no time; the end of the turn below
    // does, from the current clock.
    s.deliver(hook(sessionA, tool));
    EXPECT_EQ(s.activity(A)->lastActivity, std::nullopt);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    s.deliver(hook(sessionA, stop));
    ASSERT_TRUE(s.activity(A)->lastActivity);
    // The second of slack keeps a small difference between the two clock readings from failing the
    // test.
    EXPECT_GE(*s.activity(A)->lastActivity, before.addSecs(-1));
    EXPECT_TRUE(s.activity(A)->isUnread);

    QSignalSpy changed(&s.client, &DaemonClient::activitiesChanged);
    // Only the first call changes anything. The second finds the activity read already and the
    // third names an unknown session, so the signal is counted once.
    s.client.markRead(A);
    s.client.markRead(A);
    s.client.markRead(QUuid::createUuid());
    EXPECT_FALSE(s.activity(A)->isUnread);
    EXPECT_EQ(changed.count(), 1);

    // An event without data, one whose data is not base64 and one from an unknown agent: each is
    // dropped without a signal, so the count stays at 1.
    for (const QString& bad : {QString(R"({"type":"hook"})"), QString(R"({"type":"hook","data":"%%%"})"),
                               hook(sessionA, stop, {}, "nobody")})
        s.deliver(bad);
    EXPECT_EQ(changed.count(), 1);
}

TEST(DaemonClientActivities, AnInterruptCheckSettlesAWorkingAgentAfterItsGrace) {
    Scripted s;
    s.deliver(R"({"type":"replayed"})");
    s.deliver(hook(sessionA, prompt));
    ASSERT_TRUE(s.activity(A)->isActive());

    s.deliver(QString(R"({"type":"signal","session":"%1","progress":false})").arg(sessionA));
    // The grace is 1500 ms, so one millisecond earlier the agent still counts as working.
    s.executor.advance(1499ms);
    EXPECT_TRUE(s.activity(A)->isActive());
    // A hook within the grace calls the check off for good: even ten more seconds leave the agent
    // active, and a new signal is needed to start another.
    s.deliver(hook(sessionA, tool));  // the agent is alive: no check
    s.executor.advance(10s);
    EXPECT_TRUE(s.activity(A)->isActive());

    s.deliver(QString(R"({"type":"signal","session":"%1","progress":false})").arg(sessionA));
    s.executor.advance(1500ms);
    EXPECT_EQ(s.activity(A)->status, AgentStatus::idle);

    // An idle agent schedules nothing.
    s.deliver(QString(R"({"type":"signal","session":"%1","progress":false})").arg(sessionA));
    EXPECT_EQ(s.executor.pendingCount(), 0u);
}

TEST(DaemonClientActivities, AgentTitlesWaitForTheirConversation) {
    Scripted s;
    s.deliver(
        QString(R"({"type":"agent_title","session":"%1","conversation":"c1","title":"Fix the bug"})").arg(sessionA));
    // The title alone creates no activity. It is kept until a hook reports conversation "c1" and
    // is then applied.
    EXPECT_FALSE(s.activity(A));
    s.deliver(hook(sessionA, prompt));
    EXPECT_EQ(s.activity(A)->title, "Fix the bug");
    s.deliver(QString(R"({"type":"agent_title","session":"%1","conversation":"c1","title":"Renamed"})").arg(sessionA));
    EXPECT_EQ(s.activity(A)->title, "Renamed");
    // The session is now in "c1", so a title for another conversation leaves the shown one alone.
    s.deliver(QString(R"({"type":"agent_title","session":"%1","conversation":"other","title":"No"})").arg(sessionA));
    EXPECT_EQ(s.activity(A)->title, "Renamed");
    // An exit removes the activity and the remembered title with it, so the same conversation
    // starts again without one.
    s.deliver(QString(R"({"type":"exited","session":"%1"})").arg(sessionA));
    EXPECT_FALSE(s.activity(A));
    s.deliver(hook(sessionA, prompt));
    EXPECT_EQ(s.activity(A)->title, std::nullopt);
}

TEST(DaemonClientActivities, TheForegroundDecidesWhetherTheAgentIsStillThere) {
    struct Case {
        const char* name;
        // During the replay a shell in front does not yet remove the activity, while another agent
        // does so at once.
        bool duringReplay;
        QString process;
        bool kept;
    };
    const Case cases[] = {
        {"a shell during the replay", true, "zsh", true},          {"a shell after the replay", false, "zsh", false},
        {"another agent during the replay", true, "codex", false}, {"the same agent", false, "claude", true},
        {"a login shell's dashed name", false, "-zsh", true},      {"a shell name in capitals", false, "ZSH", true},
    };
    for (const auto& c : cases) {
        Scripted s;
        s.deliver(hook(sessionA, prompt));
        // Has to come before the foreground message, as it decides which phase that message falls
        // in.
        if (!c.duringReplay) s.deliver(R"({"type":"replayed"})");
        s.foreground(sessionA, c.process);
        EXPECT_EQ(s.activity(A).has_value(), c.kept) << c.name;
    }

    // The replay's end sweeps sessions whose program is a shell.
    Scripted s;
    // Both sessions have a working agent, but only A gets a shell as its program; B is listed
    // without a process. A survives until "replayed" arrives and is then removed, while B stays.
    s.deliver(hook(sessionA, prompt));
    s.deliver(hook(sessionB, prompt));
    s.foreground(sessionA, "zsh");
    s.deliver(QString(R"({"type":"sessions","sessions":[{"id":"%1","process":{"name":"zsh"}},{"id":"%2"}]})")
                  .arg(sessionA, sessionB));
    EXPECT_TRUE(s.activity(A));
    s.deliver(R"({"type":"replayed"})");
    EXPECT_FALSE(s.activity(A));
    EXPECT_TRUE(s.activity(B));
}
