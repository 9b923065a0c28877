// The per-agent pid rules, checked with real parent processes.
#include "hook_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace hook_test;

namespace {

constexpr const char* session_id = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";
const std::string payload = R"({"hook_event_name":"PreToolUse"})";

// Whose pid the header must carry: the shell's, or this test process's. With none a message
// arrives without a pid, while nothing_sent means that no message arrives at all.
enum class Expect { shell, test, none, nothing_sent };

struct Case {
    const char* name;
    const char* agent;
    Parent parent;
    std::vector<std::string> extra_environment;
    Expect expect;
};

class AgentPidRules : public ::testing::TestWithParam<Case> {};

TEST_P(AgentPidRules, ReportTheAgentProcess) {
    const Case& c = GetParam();
    TempDir dir;
    Listener listener(dir.path() + "/hooks.sock");
    std::vector<std::string> env = {"TOLVA_SOCKET=" + listener.path(), std::string("TOLVA_SESSION_ID=") + session_id,
                                    "PATH=/usr/bin:/bin"};
    // The child sees these entries and no others, so a variable such as GEMINI_CLI_NO_RELAUNCH
    // around the test run cannot change a case.
    env.insert(env.end(), c.extra_environment.begin(), c.extra_environment.end());
    Outcome outcome = run_hook({c.agent}, env, payload, c.parent);
    ASSERT_EQ(outcome.exit_status, 0);
    auto received = listener.received();
    if (c.expect == Expect::nothing_sent) {
        EXPECT_FALSE(received.has_value());
        return;
    }
    ASSERT_TRUE(received.has_value());
    std::optional<long> pid;
    if (c.expect == Expect::shell) pid = outcome.shell_pid;
    // This process is the hook's direct parent under Parent::test, but its grandparent when a
    // shell stands between them.
    if (c.expect == Expect::test) pid = getpid();
    EXPECT_EQ(*received, header(c.agent, session_id, pid) + payload);
}

// The same parents give different results per agent. Under a shell without a terminal, codex sends
// nothing, qwen reports the process above the shell, and kimi reports the shell itself. For gemini
// the variable's value is compared with its case: "true" moves the report one process up, to the
// test, while "TRUE" leaves it at the shell.
INSTANTIATE_TEST_SUITE_P(
    RealParents, AgentPidRules,
    ::testing::Values(
        Case{"kimi_reports_its_parent", "kimi", Parent::test, {}, Expect::test},
        Case{"kimi_under_a_shell", "kimi", Parent::shell_without_terminal, {}, Expect::shell},
        Case{"codex_parent_with_terminal", "codex", Parent::shell_with_terminal, {}, Expect::shell},
        Case{"codex_parent_without_terminal", "codex", Parent::shell_without_terminal, {}, Expect::nothing_sent},
        Case{"qwen_parent_with_terminal", "qwen", Parent::shell_with_terminal, {}, Expect::shell},
        Case{"qwen_parent_without_terminal", "qwen", Parent::shell_without_terminal, {}, Expect::test},
        Case{"gemini_relaunched",
             "gemini",
             Parent::shell_without_terminal,
             {"GEMINI_CLI_NO_RELAUNCH=true"},
             Expect::test},
        Case{"gemini_not_relaunched",
             "gemini",
             Parent::shell_with_terminal,
             {"GEMINI_CLI_NO_RELAUNCH=TRUE"},
             Expect::shell},
        Case{"gemini_plain", "gemini", Parent::shell_without_terminal, {}, Expect::shell},
        Case{"amp_has_no_pid", "amp", Parent::shell_with_terminal, {}, Expect::none}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
