// tolvad's hook mode: `tolvad hook <agent>`, and tolvad started under the name tolva-hook.
#include "hook_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace hook_test;

namespace {

constexpr const char* session_id = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";
const std::string daemon = TOLVA_BUILD_DIR "/libexec/tolva/tolvad";
const std::string payload = R"({"hook_event_name":"Stop"})";

// This is the child's whole environment, since run_hook passes nothing else to execve, so a
// CLAUDE_PID set around the test run cannot leak in. The 777 comes back in the header expected
// below.
std::vector<std::string> environment(const std::string& socket) {
    return {"TOLVA_SOCKET=" + socket, std::string("TOLVA_SESSION_ID=") + session_id, "CLAUDE_PID=777"};
}

TEST(DaemonHookMode, SendsWhatTheHookProgramSends) {
    TempDir dir;
    std::string linked = dir.path() + "/tolva-hook";
    ASSERT_EQ(symlink(daemon.c_str(), linked.c_str()), 0);
    struct Row {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
        bool sent;
    };
    // The linked rows start the same binary through the symlink, so the agent is the first
    // argument there and the second one after "hook". "Claude" is refused because is_agent_name
    // takes lower-case letters only.
    for (const Row& row : std::vector<Row>{{"subcommand", daemon, {"hook", "claude"}, true},
                                           {"linked_name", linked, {"claude"}, true},
                                           {"linked_name_without_agent", linked, {}, false},
                                           {"subcommand_without_agent", daemon, {"hook"}, false},
                                           {"bad_agent", daemon, {"hook", "Claude"}, false}}) {
        Listener listener(dir.path() + "/hooks.sock");
        Outcome outcome = run_hook(row.arguments, environment(listener.path()), payload, Parent::test, row.program);
        EXPECT_EQ(outcome.exit_status, 0) << row.name;
        EXPECT_EQ(outcome.output, "") << row.name;
        // This holds for the rows that send nothing too, because run reads standard input to its
        // end before it looks at the agent name.
        EXPECT_TRUE(outcome.input_drained) << row.name;
        auto received = listener.received();
        EXPECT_EQ(received.has_value(), row.sent) << row.name;
        if (received) {
            EXPECT_EQ(*received, header("claude", session_id, 777) + payload) << row.name;
        }
        // Closing a unix socket leaves its file behind, and the next row binds the same path,
        // which would fail while the file exists.
        std::filesystem::remove(listener.path());
    }
}

}  // namespace
