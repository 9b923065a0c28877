#include "Agents/InheritedAgentEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs in a child process, so the test's own environment stays as it was; the exit status
// is the number of the first failing check.
int clearedAsExpected() {
    const char* removed[] = {"TMUX",     "TMUX_PANE", "CLAUDECODE", "TOLVA_SOCKET",    "GHOSTTY_RESOURCES_DIR",
                             "AI_AGENT", "HERDR_",    "HERDR_X",    "KITTY_PUBLIC_KEY"};
    const char* kept[] = {"TERM", "PATH", "LANG", "CODEX_HOME", "herdr_x", "HERDR", "X_HERDR_Y"};
    for (const char* name : removed) ::setenv(name, "1", 1);
    for (const char* name : kept) ::setenv(name, "1", 1);
    InheritedAgentEnvironment::clear();
    int check = 1;
    for (const char* name : removed) {
        if (std::getenv(name)) return check;
        ++check;
    }
    for (const char* name : kept) {
        if (!std::getenv(name)) return check;
        ++check;
    }
    InheritedAgentEnvironment::clear();  // nothing left to remove: harmless
    ::setenv("GHOSTTY_RESOURCES_DIR", "ours", 1);
    return std::getenv("GHOSTTY_RESOURCES_DIR") ? 0 : check;
}

TEST(InheritedAgentEnvironment, RemovesTheMarkersOfTheHostAndKeepsTheRest) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(clearedAsExpected());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
