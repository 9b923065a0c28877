/*
 * Checks how an agent, a prompt and a setup become one shell command that is kept under a new
 * session id until it has been typed. Recorder plays the source that AgentLaunches asks for
 * variables, stored sessions and found agents, and it notes which sessions were resumed. A session
 * id is looked up among the launches first; failing that, a stored conversation gives a resume
 * command. The tests follow that order through startupCommand and startupCommandTyped, then cover
 * test runs and the list of agents offered for tasks.
 */
#include "Tolva/AgentLaunches.h"

#include <gtest/gtest.h>

namespace {

// The one id for which Recorder has a session. Ids from launchAgent are different, so a launch
// never meets this conversation by accident.
const QUuid storedSession = QUuid::createUuid();
const AgentConversation conversation{AgentKind::claude, QStringLiteral("3f2a9c1e-0b7d-4e58-9a61-2c4f8e7d5b30"),
                                     std::nullopt, std::nullopt};

// The monitor's variables, one stored session with a conversation, and every agent found
// but the missing one.
struct Recorder : AgentLaunches::Source {
    QList<QUuid> resumed;
    std::optional<AgentKind> missing;

    QHash<QString, QString> sessionEnvironment(const QUuid& session) const override {
        return {{QStringLiteral("TOLVA_SESSION_ID"), session.toString(QUuid::WithoutBraces)}};
    }
    std::optional<Session> storedSession(const QUuid& session) const override {
        // The leading :: is needed: inside this method the plain name means the method itself, not
        // the constant.
        if (session != ::storedSession) return std::nullopt;
        Session stored;
        stored.id = session;
        stored.directory = QStringLiteral("/tmp");
        stored.agent = conversation;
        return stored;
    }
    void beginResume(const AgentConversation&, const QUuid& session) override { resumed << session; }
    // An empty optional equals no agent, so with nothing set as missing every agent counts as
    // found.
    bool isFound(AgentKind agent) const override { return agent != missing; }
};

// The recorder is passed by reference and must outlive the result; the tests read its list after
// calling the launches.
AgentLaunches makeLaunches(Recorder& recorder, bool isTestRun = false) { return AgentLaunches(recorder, isTestRun); }

}  // namespace

TEST(AgentLaunches, LaunchCommands) {
    struct Case {
        const char* name;
        std::optional<AgentKind> agent;
        const char* prompt;
        std::optional<QString> setup;
        // No value means that launchAgent is expected to return no session at all.
        std::optional<QString> command;
    };
    // The prompt is never pasted into the command; claude reads it from TOLVA_PROMPT, so it needs
    // no quoting. A setup does: each ' inside it becomes '\'' (close, escaped quote, reopen), so
    // echo 'a b' turns into 'echo '\''a b'\'''. With &&, the agent starts only if the setup
    // succeeds.
    const Case cases[] = {
        {"nothing to run", std::nullopt, "", std::nullopt, std::nullopt},
        {"claude with a prompt", AgentKind::claude, "fix it", std::nullopt, QStringLiteral("claude \"$TOLVA_PROMPT\"")},
        {"codex, no prompt, a setup", AgentKind::codex, "", QStringLiteral("npm ci"),
         QStringLiteral("sh -c 'npm ci' && codex --no-daemon")},
        {"an agent without a launch command", AgentKind::gemini, "hi", std::nullopt, std::nullopt},
        {"that agent with a setup", AgentKind::gemini, "hi", QStringLiteral("make"), QStringLiteral("sh -c 'make'")},
        {"a setup with a single quote", std::nullopt, "", QStringLiteral("echo 'a b'"),
         QStringLiteral("sh -c 'echo '\\''a b'\\'''")},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        AgentLaunches launches = makeLaunches(recorder);
        const auto session = launches.launchAgent(c.agent, QString::fromUtf8(c.prompt), c.setup);
        ASSERT_EQ(session.has_value(), c.command.has_value()) << c.name;
        if (!session) continue;
        // The prompt is stored as given even where the command does not use it, as with gemini and
        // a setup.
        EXPECT_EQ(launches.launch(*session), (AgentLaunches::Launch{*c.command, QString::fromUtf8(c.prompt)}))
            << c.name;
        EXPECT_EQ(launches.startupCommand(*session), *c.command) << c.name;
        // The prompt is handed over even when empty, beside the monitor's own variables.
        const auto environment = launches.environment(*session);
        // The fallback text tells a variable that is missing from one that is set but empty.
        EXPECT_EQ(environment.value("TOLVA_PROMPT", "<absent>"), QString::fromUtf8(c.prompt)) << c.name;
        EXPECT_TRUE(environment.contains("TOLVA_SESSION_ID")) << c.name;
    }
}

TEST(AgentLaunches, ALaunchWinsOnceThenTheStoredConversationResumes) {
    Recorder recorder;
    AgentLaunches launches = makeLaunches(recorder);
    // A launch registered under the id of a session that also carries a conversation.
    const auto session = launches.launchAgent(AgentKind::claude, QStringLiteral("go"), std::nullopt);
    ASSERT_TRUE(session);
    const QUuid launched = *session;
    EXPECT_EQ(launches.startupCommand(launched), QStringLiteral("claude \"$TOLVA_PROMPT\""));
    // Asking for the command does not use it up; reporting it as typed does. After that the launch
    // and its prompt variable are gone.
    launches.startupCommandTyped(launched);
    EXPECT_EQ(launches.launch(launched), std::nullopt);
    EXPECT_FALSE(launches.environment(launched).contains("TOLVA_PROMPT"));
    EXPECT_TRUE(recorder.resumed.isEmpty()) << "the launched session has no stored conversation";

    const auto resume = launches.startupCommand(storedSession);
    ASSERT_TRUE(resume);
    EXPECT_TRUE(resume->contains(conversation.id));
    // For a stored session the same call has another effect: it reports the resume to the source.
    launches.startupCommandTyped(storedSession);
    EXPECT_EQ(recorder.resumed, QList<QUuid>{storedSession});
    EXPECT_EQ(launches.startupCommand(QUuid::createUuid()), std::nullopt);
}

TEST(AgentLaunches, ATestRunResumesNothing) {
    Recorder recorder;
    // A test run ignores stored conversations, both when asked for a command and when told it was
    // typed, but a launch made explicitly still works.
    AgentLaunches launches = makeLaunches(recorder, true);
    EXPECT_EQ(launches.startupCommand(storedSession), std::nullopt);
    launches.startupCommandTyped(storedSession);
    EXPECT_TRUE(recorder.resumed.isEmpty());
    const auto session = launches.launchAgent(AgentKind::codex, {}, std::nullopt);
    ASSERT_TRUE(session);
    EXPECT_EQ(launches.startupCommand(*session), QStringLiteral("codex --no-daemon"));
}

TEST(AgentLaunches, TaskAgentsAreTheLaunchableOnesThatWereFound) {
    Recorder recorder;
    // Recorder finds gemini too, yet it is left out because it has no launch command.
    EXPECT_EQ(makeLaunches(recorder).taskAgents(), (QList<AgentKind>{AgentKind::claude, AgentKind::codex}));
    recorder.missing = AgentKind::claude;
    EXPECT_EQ(makeLaunches(recorder).taskAgents(), QList<AgentKind>{AgentKind::codex});
    AgentLaunches::Source withoutSetup;
    EXPECT_TRUE(AgentLaunches(withoutSetup, false).taskAgents().isEmpty()) << "without the agent setup";
}
