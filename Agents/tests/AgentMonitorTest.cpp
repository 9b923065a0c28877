/*
 * Feeds AgentMonitor hook messages, foreground reports, key presses, titles and progress changes,
 * and checks the activity it derives for a session. In the fixture, hooks enter through
 * receiveDaemonHook and take effect when the fake executor runs its posted work; time moves when a
 * test calls advance, so limits can be checked to the millisecond. Signal spies and the changes
 * list show what the monitor announced, which matters as much as its state, since repeated reports
 * must stay silent. A few tests use real processes and files, and the last one runs on the
 * monitor's default executor with real waiting.
 */
#include "Agents/AgentMonitor.h"

#include "HookTesting.h"

#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/Agents/AgentRecognition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace std::chrono_literals;
using hook_test::waitFor;

const QString hookProgram = QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook");
const QUuid one = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid two = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));

// The shared payloads name the same conversation, c1, so one after the other in a session they
// continue it and do not start a new one.
const QByteArray prompt = R"({"hook_event_name": "UserPromptSubmit", "session_id": "c1", "prompt": "go"})";
const QByteArray stop = R"({"hook_event_name": "Stop", "session_id": "c1"})";
const QByteArray permission = R"({"hook_event_name": "PermissionRequest", "session_id": "c1", "tool_name": "Bash",
                                  "tool_input": {"command": "make"}})";

// One report of onConversationChange. An empty conversation means the session no longer has one to
// remember.
struct Change {
    QUuid session;
    std::optional<AgentConversation> conversation;
    friend bool operator==(const Change&, const Change&) = default;
};

class AgentMonitorTest : public testing::Test {
protected:
    // Declared before the monitor, which holds on to it, so it is also destroyed after it. The
    // spies below need the monitor to exist already.
    Platform::FakeMainExecutor executor;
    // No folder and no listening: hooks reach this monitor through receiveDaemonHook alone.
    AgentMonitor monitor{hookProgram, QString(), false, executor};
    std::vector<Change> changes;
    QSignalSpy activitiesSpy{&monitor, &AgentMonitor::activitiesChanged};
    QSignalSpy runningSpy{&monitor, &AgentMonitor::runningAgentsChanged};
    QSignalSpy resumingSpy{&monitor, &AgentMonitor::resumingChanged};

    void SetUp() override {
        QObject::connect(&monitor, &AgentMonitor::onConversationChange,
                         [this](const QUuid& session, const std::optional<AgentConversation>& conversation) {
                             changes.push_back({session, conversation});
                         });
    }

    // Delivers a message and runs what it posted, so the effect is visible on return. The clock
    // stands still meanwhile, so a check or time-out that is pending stays pending.
    void hook(const QUuid& session, const QByteArray& payload, bool replayed = false,
              const QString& agent = QStringLiteral("claude"), std::optional<qint32> pid = std::nullopt) {
        monitor.receiveDaemonHook(hook_test::message(session, agent, payload, pid), replayed);
        executor.runPosted();
    }

    // Reports the program by name instead of by process id, so no real process is needed for it.
    static ForegroundProcess remote(const QString& program) {
        return ForegroundProcess::remote({program, std::nullopt, {program}});
    }

    // Called after a test's preparation, whose own signals and changes would otherwise be counted.
    void resetSpies() {
        activitiesSpy.clear();
        runningSpy.clear();
        resumingSpy.clear();
        changes.clear();
    }
};

// Has the id of the shared payloads, c1, but a title they do not carry, so a title of "Old work"
// in an activity must come from the resumed conversation.
const AgentConversation claudeConversation{AgentKind::claude, QStringLiteral("c1"), QStringLiteral("Old work"),
                                           QStringLiteral("/src")};
const AgentConversation codexConversation{AgentKind::codex, QStringLiteral("x1"), std::nullopt, std::nullopt};

TEST_F(AgentMonitorTest, LooksUpRecordedThenResumingThenRunningAgentsAndStoresNothing) {
    // Session one has just a pending resume and session two just a running agent. Both lookups
    // build an activity on the fly, which is why activities() is still empty after them.
    monitor.noteResuming(claudeConversation, one);
    monitor.foregroundChanged(remote(QStringLiteral("amp")), two);
    EXPECT_EQ(monitor.activity(one), AgentActivity(claudeConversation));
    EXPECT_EQ(monitor.activity(two), AgentActivity(AgentKind::amp));
    EXPECT_EQ(monitor.activity(QUuid::createUuid()), std::nullopt);
    EXPECT_TRUE(monitor.activities().isEmpty());
    // Now session two has a stored activity, and it wins over the bare running agent: the status
    // comes from the hook.
    hook(two, R"({"hook_event_name": "UserPromptSubmit", "prompt": "x"})", false, QStringLiteral("amp"));
    EXPECT_EQ(monitor.activity(two)->status, AgentStatus::working);
}

TEST_F(AgentMonitorTest, SessionEnvironmentDependsOnTheHookProgramAndTheSocket) {
    // The environment carries the session id without braces and in upper case.
    const QString session = one.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(monitor.sessionEnvironment(one),
              (QHash<QString, QString>{{"TOLVA_SESSION_ID", session}, {"TOLVA_AGENT_HOOK", hookProgram}}));
    // Three reasons for an empty environment: no hook program, a file that is not executable, and
    // a socket that was wanted but could not be made. A monitor that never wanted a socket, like
    // the fixture's, still gives the two other variables.
    AgentMonitor missing(std::nullopt, QString(), false, executor);
    EXPECT_TRUE(missing.sessionEnvironment(one).isEmpty());
    AgentMonitor notExecutable(QStringLiteral(TOLVA_SOURCE_DIR "/CMakeLists.txt"), QString(), false, executor);
    EXPECT_TRUE(notExecutable.sessionEnvironment(one).isEmpty());
    AgentMonitor noSocket(hookProgram, QStringLiteral("/nonexistent/folder"), true, executor);
    EXPECT_FALSE(noSocket.socketPath());
    EXPECT_TRUE(noSocket.sessionEnvironment(one).isEmpty());
    QTemporaryDir directory;
    AgentMonitor listening(hookProgram, directory.path(), true, executor);
    const auto environment = listening.sessionEnvironment(one);
    EXPECT_EQ(environment.size(), 3);
    EXPECT_EQ(environment.value("TOLVA_SOCKET"), *listening.socketPath());
}

TEST_F(AgentMonitorTest, LiveTurnsStampAndMarkUnseenSessionsReplayedOnesDoNeither) {
    monitor.setFocusedSessionID(one);
    // Replayed prompts put both sessions to work without a time stamp, so the stamps below can
    // come from the live stops alone.
    for (const QUuid& session : {one, two}) hook(session, prompt, true);
    EXPECT_FALSE(monitor.activity(one)->lastActivity);

    hook(one, stop);
    hook(two, stop);
    // Both turns ended alike; the difference is that session one has the focus, so its user is
    // taken to have seen the result.
    EXPECT_FALSE(monitor.activity(one)->isUnread);
    EXPECT_TRUE(monitor.activity(two)->isUnread);
    EXPECT_TRUE(monitor.activity(one)->lastActivity);
    EXPECT_TRUE(monitor.activity(two)->lastActivity);

    const QUuid replayed = QUuid::createUuid();
    hook(replayed, prompt, true);
    hook(replayed, stop, true);
    EXPECT_FALSE(monitor.activity(replayed)->isUnread);
    EXPECT_FALSE(monitor.activity(replayed)->lastActivity);

    // Focusing reads it; focusing a session without an activity changes nothing.
    activitiesSpy.clear();
    monitor.setFocusedSessionID(two);
    EXPECT_FALSE(monitor.activity(two)->isUnread);
    monitor.setFocusedSessionID(QUuid::createUuid());
    // One signal from the two focus changes: clearing the unread mark of session two. The unknown
    // session adds none and gets no activity.
    EXPECT_EQ(activitiesSpy.count(), 1);
}

TEST_F(AgentMonitorTest, ConversationChangesAreReportedOnlyWhenTheConversationDiffers) {
    hook(one, prompt);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].conversation->id, QStringLiteral("c1"));
    hook(one, prompt);  // the same activity again: nobody hears of it
    EXPECT_EQ(changes.size(), 1u);
    // Of these four titles the first counts. The second repeats it, the third is for conversation
    // b while c1 is current, and the fourth is empty.
    monitor.agentTitleChanged(QStringLiteral("Fix the build"), QStringLiteral("c1"), one);
    monitor.agentTitleChanged(QStringLiteral("Fix the build"), QStringLiteral("c1"), one);
    monitor.agentTitleChanged(QStringLiteral("Other"), QStringLiteral("b"), one);
    monitor.agentTitleChanged(QString(), QStringLiteral("c1"), one);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].conversation->title, QStringLiteral("Fix the build"));
    monitor.foregroundChanged(std::nullopt, one);  // a shell again
    ASSERT_EQ(changes.size(), 3u);
    // Back at the shell the conversation is reported as gone, with an empty value, so that a
    // listener can forget it.
    EXPECT_EQ(changes[2], (Change{one, std::nullopt}));
}

TEST_F(AgentMonitorTest, UndecodableMessagesChangeNothingNotEvenAPendingCheck) {
    hook(one, prompt);
    // Starts the interrupt check that the bad messages below must leave alone. A decodable hook
    // would cancel it.
    monitor.terminalProgressChanged(one, false);
    resetSpies();
    // Three ways to be undecodable: no session, another version number, and an agent the monitor
    // does not know.
    for (const QByteArray& bad : {QByteArray(R"({"version": 1, "agent": "claude"})"),
                                  QByteArray(R"({"version": 2, "agent": "claude", "session": ")" +
                                             one.toString(QUuid::WithoutBraces).toUtf8() + "\"}\n{}"),
                                  hook_test::message(one, QStringLiteral("emacs"), stop)}) {
        monitor.receiveDaemonHook(bad, false);
        executor.runPosted();
    }
    // The check still fires on time, which shows that none of the bad messages was taken for a
    // hook.
    executor.advance(1500ms);
    EXPECT_EQ(monitor.activity(one)->detail, AgentActivityDetail::interrupted());
    EXPECT_EQ(activitiesSpy.count(), 1);  // only the check's settle
}

TEST_F(AgentMonitorTest, InterruptChecksSettleBusyAgentsUnlessAHookOrReportComes) {
    hook(one, prompt);
    // A busy agent whose progress report goes away may have been interrupted without a hook to say
    // so. After 1.5 s of silence it is settled as idle: at 1499 ms it still works, 1 ms later it
    // does not.
    monitor.terminalProgressChanged(one, false);
    executor.advance(1499ms);
    EXPECT_EQ(monitor.activity(one)->status, AgentStatus::working);
    executor.advance(1ms);
    EXPECT_EQ(monitor.activity(one)->status, AgentStatus::idle);
    EXPECT_EQ(monitor.activity(one)->detail, AgentActivityDetail::interrupted());

    hook(two, prompt);
    monitor.terminalProgressChanged(two, false);
    executor.advance(1s);
    hook(two, permission);  // a hook cancels the check
    executor.advance(5s);
    EXPECT_EQ(monitor.activity(two)->status, AgentStatus::needsInput);

    // Removals 1 s apart give one check, 1.5 s after the second; a new report cancels it.
    hook(two, prompt);
    monitor.terminalProgressChanged(two, false);
    executor.advance(1s);
    // The second removal restarts the wait. The first check would have come at 1.5 s, but at 1 s +
    // 1499 ms = 2.499 s the agent still works, and it turns idle at 2.5 s.
    monitor.terminalProgressChanged(two, false);
    executor.advance(1499ms);
    EXPECT_EQ(monitor.activity(two)->status, AgentStatus::working);
    executor.advance(1ms);
    EXPECT_EQ(monitor.activity(two)->status, AgentStatus::idle);

    hook(two, prompt);
    monitor.terminalProgressChanged(two, false);
    // Progress shown again means the agent is still busy, so the pending check must be dropped.
    monitor.terminalProgressChanged(two, true);
    executor.advance(5s);
    EXPECT_EQ(monitor.activity(two)->status, AgentStatus::working);

    // Idle when the report goes: nothing scheduled; idle by the time the check runs: no change.
    const QUuid gemini = QUuid::createUuid();
    hook(gemini, R"({"hook_event_name": "BeforeAgent", "prompt": "x"})", false, QStringLiteral("gemini"));
    ASSERT_EQ(monitor.activity(gemini)->status, AgentStatus::working);
    monitor.terminalProgressChanged(gemini, false);
    // Escape comes before the 1.5 s are up. The spy is cleared after it, so a signal counted below
    // could come only from the check, which must find nothing left to change.
    monitor.keyPressed(QStringLiteral("\x1b"), gemini);
    activitiesSpy.clear();
    executor.advance(2s);
    EXPECT_EQ(activitiesSpy.count(), 0);
}

TEST_F(AgentMonitorTest, KeysAnswerOnlyWhatTheAgentWaitsFor) {
    const QUuid codex = QUuid::createUuid();
    hook(codex, permission, false, QStringLiteral("codex"));
    ASSERT_EQ(monitor.activity(codex)->status, AgentStatus::needsInput);
    // A key that is no answer to the permission request leaves the agent waiting; y answers it and
    // puts the agent back to work without a hook.
    monitor.keyPressed(QStringLiteral("x"), codex);
    EXPECT_EQ(monitor.activity(codex)->status, AgentStatus::needsInput);
    monitor.keyPressed(QStringLiteral("y"), codex);
    EXPECT_EQ(monitor.activity(codex)->status, AgentStatus::working);

    hook(one, prompt);
    activitiesSpy.clear();
    // Return would answer a waiting agent, but this one is working, so the key must not cause even
    // a signal.
    monitor.keyPressed(QStringLiteral("\r"), one);
    monitor.keyPressed(QStringLiteral("\r"), two);  // no activity there
    EXPECT_EQ(activitiesSpy.count(), 0);
}

TEST_F(AgentMonitorTest, ResumesEndByHookForegroundOrTimeOut) {
    // Never reports: dropped after 20 s, and the application forgets the conversation once.
    monitor.noteResuming(claudeConversation, one);
    // The edge of the 20 s limit: the entry is there at 19.999 s and gone 1 ms later. The empty
    // change tells the application that the conversation did not come back, and the 60 s after it
    // must not tell it again.
    executor.advance(19999ms);
    EXPECT_TRUE(monitor.resuming().contains(one));
    executor.advance(1ms);
    EXPECT_FALSE(monitor.resuming().contains(one));
    EXPECT_EQ(changes, (std::vector<Change>{{one, std::nullopt}}));
    executor.advance(60s);
    EXPECT_EQ(changes.size(), 1u);

    // Renewed at 15 s: ends at 35 s.
    changes.clear();
    monitor.noteResuming(claudeConversation, two);
    executor.advance(15s);
    // A second resume replaces the conversation and starts the 20 s anew. The first time-out, due
    // at 20 s, must not remove the new entry: at 15 s + 19.999 s it still stands.
    monitor.noteResuming(codexConversation, two);
    executor.advance(19999ms);
    EXPECT_EQ(monitor.resuming().value(two), codexConversation);
    executor.advance(1ms);
    EXPECT_TRUE(monitor.resuming().isEmpty());

    // The same agent reports: its activity grows from the stored conversation, nothing at 20 s.
    changes.clear();
    const QUuid third = QUuid::createUuid();
    monitor.noteResuming(claudeConversation, third);
    executor.advance(5s);
    // The hook comes from the agent and the conversation being resumed, so the entry turns into an
    // activity and keeps its title, which the payload does not have.
    hook(third, stop);
    EXPECT_FALSE(monitor.resuming().contains(third));
    EXPECT_EQ(monitor.activity(third)->title, QStringLiteral("Old work"));
    executor.advance(30s);
    EXPECT_EQ(monitor.activity(third)->conversationID, QStringLiteral("c1"));
    // The conversation lived on, so at no point may the application have been told to forget it,
    // not even when the old time-out would have been due.
    EXPECT_TRUE(std::ranges::none_of(changes, [](const Change& c) { return !c.conversation; }));

    // Another agent's hook leaves the entry; at 20 s it goes without a conversation change.
    changes.clear();
    const QUuid fourth = QUuid::createUuid();
    monitor.noteResuming(codexConversation, fourth);
    // Claude reports where a Codex resume is pending. The activity is Claude's and takes nothing
    // from the entry, which waits on for Codex.
    hook(fourth, prompt);
    EXPECT_TRUE(monitor.resuming().contains(fourth));
    EXPECT_EQ(monitor.activity(fourth)->title, std::nullopt);
    const auto before = changes.size();
    executor.advance(20s);
    EXPECT_FALSE(monitor.resuming().contains(fourth));
    // When the entry runs out here, the session has an activity with its own conversation. An
    // empty change would make the application forget that one, so none is sent.
    EXPECT_EQ(changes.size(), before);

    // A session with an activity is not resumed.
    resetSpies();
    monitor.noteResuming(codexConversation, fourth);
    EXPECT_EQ(resumingSpy.count(), 0);
}

TEST_F(AgentMonitorTest, ForegroundReportsKeepReplaceOrDropTheActivity) {
    hook(one, prompt);
    monitor.foregroundChanged(remote(QStringLiteral("claude")), one);
    // The same report twice gives one signal: the running agent did not change the second time.
    monitor.foregroundChanged(remote(QStringLiteral("claude")), one);
    EXPECT_EQ(runningSpy.count(), 1);
    // An agent may open another program in front of itself, so the activity stays while the entry
    // for the running agent goes.
    monitor.foregroundChanged(remote(QStringLiteral("vim")), one);  // neither shell nor agent
    EXPECT_TRUE(monitor.activities().contains(one));
    EXPECT_FALSE(monitor.runningAgents().contains(one));
    monitor.foregroundChanged(remote(QStringLiteral("claude")), one);
    EXPECT_EQ(monitor.runningAgents().value(one), AgentKind::claude);

    // Codex takes over, with a pending Codex resume: its conversation at once.
    monitor.noteResuming(codexConversation, two);
    hook(two, prompt);
    ASSERT_TRUE(monitor.resuming().contains(two));
    monitor.foregroundChanged(remote(QStringLiteral("codex")), two);
    // The Claude activity is replaced by one made from the pending Codex conversation, without
    // waiting for Codex's first hook.
    EXPECT_EQ(monitor.activity(two), AgentActivity(codexConversation));
    EXPECT_FALSE(monitor.resuming().contains(two));

    // A Claude resume where Codex starts: dropped and forgotten.
    const QUuid third = QUuid::createUuid();
    monitor.noteResuming(claudeConversation, third);
    changes.clear();
    // The wrong agent starts, so the resume has failed: the entry goes at once instead of after 20
    // s, and the change is reported. Codex has sent no hook, so no activity is stored for it.
    monitor.foregroundChanged(remote(QStringLiteral("codex")), third);
    EXPECT_FALSE(monitor.resuming().contains(third));
    EXPECT_EQ(changes, (std::vector<Change>{{third, std::nullopt}}));
    EXPECT_FALSE(monitor.activities().contains(third));

    // No process: activity and running entry go.
    monitor.foregroundChanged(std::nullopt, one);
    EXPECT_FALSE(monitor.activity(one));
    // A login shell has a dash before its name. It must count as a shell all the same and end the
    // activity.
    monitor.foregroundChanged(remote(QStringLiteral("-zsh")), two);
    EXPECT_FALSE(monitor.activity(two));
}

// A daemon replays the hooks of a terminal after a restart; the turn they tell of may have ended
// since, with no hook to say so. What they restore stands only where the terminal runs that agent
// now, whether its foreground is reported before the hooks or after them. Once borne out, or told
// by live hooks, an activity keeps the ordinary rules: another program in front keeps it.
TEST_F(AgentMonitorTest, ActivitiesRestoredFromReplayedHooksAgreeWithWhatRunsNow) {
    // Each row delivers one prompt and one foreground report, in the order reportedFirst gives.
    // The vim rows make the difference: the same report drops a replayed activity and keeps a live
    // one.
    const struct {
        const char* name;
        bool replayed;
        bool reportedFirst;
        const char* program;
        bool kept;
    } cases[] = {
        {"replayed, then the agent reported", true, false, "claude", true},
        {"replayed, then another program reported", true, false, "vim", false},
        {"replayed after another program was reported", true, true, "vim", false},
        {"replayed after the agent was reported", true, true, "claude", true},
        {"live, then another program reported", false, false, "vim", true},
    };
    for (const auto& c : cases) {
        // A new session for each row, so that no row inherits an activity or a foreground from the
        // one before.
        const QUuid session = QUuid::createUuid();
        if (c.reportedFirst) monitor.foregroundChanged(remote(QString::fromUtf8(c.program)), session);
        hook(session, prompt, c.replayed);
        if (!c.reportedFirst) monitor.foregroundChanged(remote(QString::fromUtf8(c.program)), session);
        EXPECT_EQ(monitor.activities().contains(session), c.kept) << c.name;
    }

    // Claude in front confirms the replayed activity. From then on it is treated like a live one,
    // so vim does not end it.
    hook(one, prompt, true);
    monitor.foregroundChanged(remote(QStringLiteral("claude")), one);
    monitor.foregroundChanged(remote(QStringLiteral("vim")), one);
    EXPECT_TRUE(monitor.activities().contains(one)) << "borne out once";

    // A connection that drops forgets what ran: the hooks it replays wait for the next report.
    hook(two, prompt);
    monitor.foregroundChanged(remote(QStringLiteral("claude")), two);
    // Session two had Claude in front before the loss. If that were remembered, the replayed hook
    // would count as borne out and vim would leave the activity in place; it has to go instead.
    monitor.sessionsLost({two});
    hook(two, prompt, true);
    EXPECT_TRUE(monitor.activities().contains(two));
    monitor.foregroundChanged(remote(QStringLiteral("vim")), two);
    EXPECT_FALSE(monitor.activities().contains(two));
}

TEST_F(AgentMonitorTest, LocalForegroundProcessesAreRecognisedFromTheirCommandLine) {
    // Started without arguments and with its input left open, the shell stays alive until it is
    // killed below.
    QProcess shell;  // waits on its open standard input
    shell.start(QStringLiteral("sh"), {});
    ASSERT_TRUE(shell.waitForStarted(20000));
    const auto shellPID = static_cast<qint32>(shell.processId());
    // Until the child has exec'd, /proc still shows this test program; within the exec the
    // new name comes before the new command line, which is what the monitor reads.
    ASSERT_TRUE(Testing::eventually([&] {
        const auto commandLine = ProcessCommandLine::read(shellPID);
        return commandLine && AgentRecognition::isShell(commandLine->arguments);
    }));
    hook(one, prompt);
    monitor.foregroundChanged(ForegroundProcess::local(shellPID), one);
    EXPECT_FALSE(monitor.activity(one));
    EXPECT_FALSE(monitor.runningAgents().contains(one));
    shell.kill();
    ASSERT_TRUE(shell.waitForFinished(20000));

    // A process whose command line cannot be read is an unknown program: the activity stays.
    hook(two, prompt);
    monitor.foregroundChanged(remote(QStringLiteral("claude")), two);
    monitor.foregroundChanged(ForegroundProcess::local(shellPID), two);
    EXPECT_TRUE(monitor.activities().contains(two));
    EXPECT_FALSE(monitor.runningAgents().contains(two));
}

TEST_F(AgentMonitorTest, ALocalAgentBeforeItsFirstHookWorksWhereItsProcessDoes) {
    // "cd notes && claude" from a terminal in another folder.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A copy of sleep under the name claude: it is recognised by its name, and it just keeps
    // running in the folder it was started in.
    const QString agentProgram = home.filePath(QStringLiteral("claude"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), agentProgram));
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("notes")));
    // The folder is resolved first, because a process's working directory is read back without
    // symbolic links and the temporary path may contain some.
    const QString notes = QFileInfo(home.filePath(QStringLiteral("notes"))).canonicalFilePath();
    QProcess agent;
    agent.setWorkingDirectory(notes);
    agent.start(agentProgram, {QStringLiteral("60")});
    ASSERT_TRUE(agent.waitForStarted(20000));
    const auto agentPID = static_cast<qint32>(agent.processId());
    // As with the shell above, wait until the child shows its own command line and no longer this
    // program's.
    ASSERT_TRUE(Testing::eventually([&] {
        const auto commandLine = ProcessCommandLine::read(agentPID);
        return commandLine && commandLine->name == u"claude";
    }));
    monitor.foregroundChanged(ForegroundProcess::local(agentPID), one);
    // There is no hook yet, so the folder comes from the process. The second argument, home, is
    // the answer when nothing better is known, as the last check of this test shows.
    EXPECT_EQ(workingFolder(monitor.activity(one), home.path()), notes);
    EXPECT_EQ(runningSpy.size(), 1);

    // The first hook's folder is the agent's word from then on; once the shell is back, nothing is left.
    hook(one, R"({"hook_event_name": "UserPromptSubmit", "session_id": "c1", "prompt": "go", "cwd": "/src"})");
    EXPECT_EQ(workingFolder(monitor.activity(one), home.path()), "/src");
    monitor.foregroundChanged(std::nullopt, one);
    EXPECT_EQ(workingFolder(monitor.activity(one), home.path()), home.path());
    agent.kill();
    ASSERT_TRUE(agent.waitForFinished(20000));
}

TEST_F(AgentMonitorTest, TitlesComeFromLocalTranscriptsNeverFromARemoteDaemonsPaths) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("t.jsonl"));
    // Appends, so the earlier title stays in the file and the newest line has to win.
    const auto writeTitle = [&](const QByteArray& title) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(R"({"type": "custom-title", "customTitle": ")" + title + "\"}\n");
    };
    writeTitle("First");
    const QByteArray withTranscript = R"({"hook_event_name": "UserPromptSubmit", "session_id": "c1", "prompt": "go",
                                          "transcript_path": ")" +
                                      path.toUtf8() + "\"}";
    hook(one, withTranscript);
    EXPECT_EQ(monitor.activity(one)->title, QStringLiteral("First"));

    writeTitle("Second");
    monitor.titleChanged(one);
    // The new title is read in the background and its result comes back through the executor. The
    // fake one runs nothing by itself, so the condition has to run the posted work on each try.
    EXPECT_TRUE(waitFor([&] {
        executor.runPosted();
        return monitor.activity(one)->title == QStringLiteral("Second");
    }));

    // The same payload, now marked as coming from a remote daemon. The file does exist on this
    // machine and holds titles, so an empty title shows that it was not read, while the path is
    // still stored.
    const QUuid remote = QUuid::createUuid();
    monitor.receiveDaemonHook(hook_test::message(remote, QStringLiteral("claude"), withTranscript), false, true);
    executor.runPosted();
    EXPECT_EQ(monitor.activity(remote)->title, std::nullopt);
    EXPECT_EQ(monitor.activity(remote)->transcriptPath, path);
}

TEST_F(AgentMonitorTest, PruningDropsWhatIsNotKept) {
    hook(one, prompt);
    hook(two, prompt);
    monitor.foregroundChanged(remote(QStringLiteral("claude")), one);
    monitor.terminalProgressChanged(one, false);
    // Session one now has an activity, a running agent and a pending interrupt check, session two
    // an activity, and this one a resume with its time-out.
    const QUuid resumed = QUuid::createUuid();
    monitor.noteResuming(claudeConversation, resumed);
    resetSpies();

    monitor.keepOnly({one, two, resumed});
    // Keeping all three must be silent.
    EXPECT_EQ(activitiesSpy.count() + runningSpy.count() + resumingSpy.count(), 0);
    EXPECT_TRUE(changes.empty());

    // A lost session drops its activity, and an unknown one in the set does no harm. Others, such
    // as the pending resume, are not touched.
    monitor.sessionsLost({two, QUuid::createUuid()});
    EXPECT_FALSE(monitor.activities().contains(two));
    EXPECT_TRUE(changes.empty());  // the daemon may bring it back
    EXPECT_TRUE(monitor.resuming().contains(resumed));

    monitor.keepOnly({});
    EXPECT_TRUE(monitor.activities().isEmpty());
    EXPECT_TRUE(monitor.runningAgents().isEmpty());
    EXPECT_TRUE(monitor.resuming().isEmpty());
    // Pruning session one does report its conversation as gone. The pruned resume reports nothing,
    // unlike one that times out.
    EXPECT_EQ(changes, (std::vector<Change>{{one, std::nullopt}}));
    executor.advance(60s);  // neither the check nor the time-out is left
    EXPECT_TRUE(monitor.activities().isEmpty());
    EXPECT_EQ(changes.size(), 1u);
}

TEST(AgentMonitorProcesses, ActivitiesEndWithTheirLocalProcess) {
    // No executor is passed, so the monitor runs on its default one and the test has to wait for
    // results instead of moving a clock.
    AgentMonitor monitor(hookProgram, QString(), false);
    // The message carries a process id, which ties the activity to that process when the hook is
    // local.
    const auto hookFrom = [&](const QUuid& session, qint64 pid, bool remote = false) {
        monitor.receiveDaemonHook(hook_test::message(session, QStringLiteral("claude"), prompt, qint32(pid)), false,
                                  remote);
    };
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(sleeper.waitForStarted(20000));
    hookFrom(one, sleeper.processId());
    ASSERT_TRUE(waitFor([&] { return monitor.activities().contains(one); }));
    ::kill(static_cast<pid_t>(sleeper.processId()), SIGKILL);
    // No hook, foreground report or key tells of the end: the death of the process alone removes
    // the activity.
    EXPECT_TRUE(waitFor([&] { return !monitor.activities().contains(one); }));
    sleeper.waitForFinished(20000);

    QProcess gone;
    gone.start(QStringLiteral("sleep"), {QStringLiteral("0")});
    ASSERT_TRUE(gone.waitForStarted(20000));
    const qint64 deadPID = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(20000));
    // Counts signals, because the activity may come and go between two polls, and a test that
    // waited to see it could miss it.
    int stored = 0;
    QObject::connect(&monitor, &AgentMonitor::activitiesChanged, [&] { ++stored; });
    hookFrom(two, deadPID);
    ASSERT_TRUE(waitFor([&] { return stored == 2; }));  // stored, then removed at once
    EXPECT_FALSE(monitor.activities().contains(two));

    // A remote daemon's process ids are not this machine's.
    const QUuid remote = QUuid::createUuid();
    hookFrom(remote, deadPID, true);
    ASSERT_TRUE(waitFor([&] { return monitor.activities().contains(remote); }));
    // Runs what is still queued, so that a removal already on its way would show before the last
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(monitor.activities().contains(remote));
}

}  // namespace
