/*
 * Checks where review notes can be sent and what happens when they are. ReviewModels wires
 * ReviewSending to real project, terminal, monitor, setup and launch models on a temporary home,
 * so a test changes one model and reads the effect through targets(), unavailability() or send().
 * targets() lists running agents and those that can be started, and unavailability() gives the
 * reason an agent cannot take notes. send() either starts a new agent with the notes as its prompt
 * or types them into a running session; its result is empty on success and a message on failure.
 * The last test uses LiveApp, because it needs a real shell.
 */
#include "Tolva/ReviewSending.h"

#include "Agents/tests/HookTesting.h"
#include "LiveApp.h"
#include "Projects/tests/ProjectsTesting.h"
#include "ScopedEnvironment.h"
#include "TolvaUI/Agents/AgentPresentation.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString hookProgram = QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook");
const QByteArray permission = R"({"hook_event_name": "PermissionRequest", "session_id": "c1", "tool_name": "Bash",
                                  "tool_input": {"command": "make"}})";

// Every call makes a new id, so the first and third session below stay distinct although they
// share project and folder.
Session session(const QUuid& project, const QString& directory) {
    return Session{QUuid::createUuid(), project, directory, QDateTime::currentDateTimeUtc(), {}, {}, {}};
}

// The models review sending reads, on a home of their own where only Claude is installed.
struct ReviewModels {
    QTemporaryDir home;
    // Comes right after home and before the models, so that they are built with HOME already
    // pointing to the temporary folder.
    ScopedEnvironment environment{{"HOME", home.path().toUtf8()}};
    Project local{QUuid::createUuid(), "Work", "/work/app", Project::Kind::folder, {}, {}, {}, {}};
    // The id near the end places this project on another machine; the local project leaves that
    // field empty.
    Project remote{QUuid::createUuid(), "Far", "/srv/app", Project::Kind::folder, {}, {}, QUuid::createUuid(), {}};
    QList<Session> sessions{session(local.id, "/work/app"), session(local.id, "/work/app/src"),
                            session(local.id, "/work/app")};
    ProjectsModel projects{std::make_shared<InMemoryProjectStore>(ProjectLibrary{{local, remote}, sessions, {}}),
                           std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(home.path())};
    // Without a daemon; the tests on these models need no program to run in a terminal.
    TerminalSessions terminals{nullptr};
    AgentMonitor monitor{hookProgram, QString(), false};
    std::unique_ptr<AgentSetup> setup;
    AgentLaunches::Source nothing;
    AgentLaunches launches{nothing, false};
    std::unique_ptr<ReviewSending> sending;

    // The .claude folder has to exist before AgentSetup is made, as it is what lets Claude count
    // as installed in this home. ReviewSending comes after that because it takes *setup, and the
    // projects are loaded last so that tests find the sessions in place.
    ReviewModels() {
        QDir(home.path()).mkpath(".claude");
        setup = std::make_unique<AgentSetup>(false);
        sending =
            std::make_unique<ReviewSending>(ReviewSending::Models{projects, terminals, monitor, *setup, launches});
        waitFor(projects.load());
    }
    void runClaude(const QUuid& id) {
        // Only reports a foreground process called "claude" for the session. The monitor takes
        // that as a running agent, with no terminal open and no hook received.
        monitor.foregroundChanged(ForegroundProcess::remote({"claude", std::nullopt, {"claude"}}), id);
    }
};

}  // namespace

TEST(ReviewSending, OffersTheRunningAgentsOfTheWorkspaceAndTheInstalledOnesToStart) {
    ReviewModels models;
    // Just one of the project's three sessions runs an agent, so a single entry shows that the
    // idle ones are left out.
    const QUuid second = models.sessions[1].id;
    models.runClaude(second);
    ASSERT_TRUE(models.monitor.runningAgents().contains(second));

    const ReviewTargets targets = models.sending->targets(models.local.id);
    ASSERT_EQ(targets.running.size(), 1);
    EXPECT_EQ(targets.running[0].id, second);
    EXPECT_EQ(targets.running[0].agent, AgentKind::claude);
    EXPECT_FALSE(targets.running[0].title.isEmpty());
    EXPECT_EQ(targets.running[0].unavailable, std::nullopt);
    // Codex has a launch command but is not installed here; on another machine nothing is looked for.
    EXPECT_EQ(targets.newAgents, QList<AgentKind>{AgentKind::claude});
    // The remote project is offered Codex too, since what is installed in this home says nothing
    // about the other machine.
    EXPECT_EQ(models.sending->targets(models.remote.id).newAgents,
              (QList<AgentKind>{AgentKind::claude, AgentKind::codex}));
    EXPECT_TRUE(models.sending->targets(QUuid::createUuid()).running.isEmpty());
}

TEST(ReviewSending, TheDetailIsTheStatusWordAndThePhraseWhenThereIsOne) {
    ReviewModels models;
    const QUuid id = models.sessions[0].id;
    models.runClaude(id);
    // value(0) gives a default entry when the list is empty, so a missing agent fails the
    // comparison instead of reading past the end.
    const QString idle = models.sending->targets(models.local.id).running.value(0).detail;
    EXPECT_EQ(idle, AgentPresentation::label(models.monitor.activity(id) ? models.monitor.activity(id)->status
                                                                         : AgentStatus::idle));
    EXPECT_FALSE(idle.contains(QStringLiteral(" · ")));

    // The permission request moves the agent to needsInput and gives it a detail, which adds the
    // phrase after the separator. The status is waited for because the checks below read that
    // detail.
    models.monitor.receiveDaemonHook(hook_test::message(id, "claude", permission), false);
    ASSERT_TRUE(hook_test::waitFor(
        [&] { return models.monitor.activity(id) && models.monitor.activity(id)->status == AgentStatus::needsInput; }));
    const ReviewAgent waiting = models.sending->targets(models.local.id).running.value(0);
    const QString phrase = AgentPresentation::phrase(*models.monitor.activity(id)->detail);
    ASSERT_FALSE(phrase.isEmpty());
    EXPECT_EQ(waiting.detail, AgentPresentation::label(AgentStatus::needsInput) + QStringLiteral(" · ") + phrase);
    EXPECT_EQ(waiting.unavailable, "Agent needs permission");
}

TEST(ReviewSending, WhyAnAgentCannotTakeTheNotes) {
    ReviewModels models;
    const QUuid id = models.sessions[0].id;
    const AgentActivity working(AgentKind::claude, {}, {}, AgentStatus::working);
    const AgentActivity asking(AgentKind::claude, {}, {}, AgentStatus::needsInput,
                               AgentActivityDetail::question("Which?"));
    const AgentActivity allowing(AgentKind::claude, {}, {}, AgentStatus::needsInput,
                                 AgentActivityDetail::permission({}, "Bash"));
    const AgentActivity waitingBare(AgentKind::claude, {}, {}, AgentStatus::needsInput);
    // The activity is passed in directly, so the monitor plays no part. An agent that is working
    // can take notes; only needsInput stands in the way, and it is worded as a question unless the
    // detail is a permission.
    const struct {
        std::optional<AgentActivity> activity;
        std::optional<QString> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {working, std::nullopt},
        {allowing, "Agent needs permission"},
        {asking, "Agent is waiting for your answer"},
        {waitingBare, "Agent is waiting for your answer"},
    };
    for (const auto& entry : cases) EXPECT_EQ(models.sending->unavailability(id, entry.activity), entry.expected);

    // An exited terminal wins over what the agent says.
    models.terminals.openSession(id, QUrl::fromLocalFile(models.home.path()))->setState(TerminalSession::State::exited);
    EXPECT_EQ(models.sending->unavailability(id, allowing), "Terminal is no longer available");
}

TEST(ReviewSending, ANewAgentGetsTheNotesAsItsPromptAndALaunchRecordedBeforeItsSessionExists) {
    ReviewModels models;
    std::optional<AgentLaunches::Launch> launchWhenAdded;
    std::optional<QUuid> added;
    QObject::connect(&models.projects, &ProjectsModel::sessionsChanged, [&] {
        // Runs inside the signal, so the launch is looked up at the moment the session appears.
        // Had it been recorded only afterwards, launchWhenAdded would stay empty and the assertion
        // below would fail.
        for (const Session& stored : models.projects.sessions())
            if (!models.sessions.contains(stored) && !added) {
                added = stored.id;
                launchWhenAdded = models.launches.launch(stored.id);
            }
    });
    const auto sent = waitFor(models.sending->send("Fix the notes", AgentKind::claude, models.local.id));
    EXPECT_EQ(sent, std::nullopt);
    ASSERT_TRUE(added);
    ASSERT_TRUE(launchWhenAdded);
    EXPECT_EQ(launchWhenAdded->prompt, "Fix the notes");
    // The command refers to the prompt by the name TOLVA_PROMPT, while the text itself is kept in
    // the prompt field.
    EXPECT_TRUE(launchWhenAdded->command.contains("TOLVA_PROMPT")) << launchWhenAdded->command.toStdString();
    EXPECT_EQ(models.projects.session(*added)->projectID, models.local.id);
    // The new session starts in the project's own folder, not in the "src" folder of one of its
    // sessions.
    EXPECT_EQ(models.projects.session(*added)->directory, "/work/app");

    const qsizetype before = models.projects.sessions().size();
    // Cursor is not installed here and the second call names an unknown project. Both report a
    // message, and neither may leave a session behind.
    EXPECT_EQ(waitFor(models.sending->send("x", AgentKind::cursor, models.local.id)), "Couldn't start Cursor CLI.");
    EXPECT_EQ(waitFor(models.sending->send("x", AgentKind::claude, QUuid::createUuid())),
              "Couldn't start Claude Code.");
    EXPECT_EQ(models.projects.sessions().size(), before);
}

TEST(ReviewSending, NotesSentToARunningSessionAreTypedIntoItsTerminalAndSubmitted) {
    LiveApp live;
    live.start();
    TerminalSession* terminal = live.terminal();
    ASSERT_TRUE(terminal);
    const auto sent =
        waitFor(live.app->reviewDelivery().send("echo review-''notes-arrived", terminal->id(), Project::terminalID()));
    EXPECT_EQ(sent, std::nullopt);
    EXPECT_TRUE(terminal_test::waitUntil([&] { return LiveApp::screen(*terminal).contains("review-notes-arrived"); }))
        << LiveApp::screen(*terminal).toStdString();
}
