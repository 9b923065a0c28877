/*
 * Unsets a fixed list of variables and every variable whose name starts with one prefix. It
 * changes the environment of the whole process, which is not synchronized with other threads
 * reading it, so it belongs before threads and child processes are started.
 */
#include "Agents/InheritedAgentEnvironment.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// POSIX leaves it to the program to declare this array.
extern char** environ;

namespace InheritedAgentEnvironment {

void clear() {
    static constexpr const char* names[] = {
        "CLAUDECODE",
        "CLAUDE_CODE_SESSION_ID",
        "CLAUDE_CODE_CHILD_SESSION",
        "CLAUDE_CODE_SESSION_ATTENDED",
        "CLAUDE_CODE_CHROME_MCP_ORG_DENIED",
        "CLAUDE_CODE_EVAL_INTERVIEW_SESSION",
        "CLAUDE_CODE_BRIDGE_SESSION_ID",
        "CLAUDE_CODE_HOST_WORKTREE",
        "CLAUDE_CODE_HOST_WORKTREE_FENCE",
        "CLAUDE_PID",
        "CLAUDE_EFFORT",
        "AI_AGENT",
        "CLAUDE_CODE_ENTRYPOINT",
        "CLAUDE_CODE_EXECPATH",
        "CLAUDE_CODE_MESSAGING_SOCKET",
        "CLAUDE_CODE_MESSAGING_TOKEN",
        "TOLVA_SESSION_ID",
        "TOLVA_SOCKET",
        "TOLVA_AGENT_HOOK",
        "TMUX",
        "TMUX_PANE",
        "STY",
        "ZELLIJ",
        "ZELLIJ_SESSION_NAME",
        "ZELLIJ_PANE_ID",
        "ITERM_SESSION_ID",
        "ITERM_PROFILE",
        "LC_TERMINAL",
        "LC_TERMINAL_VERSION",
        "COLORFGBG",
        "TERM_SESSION_ID",
        "WEZTERM_PANE",
        "WEZTERM_UNIX_SOCKET",
        "KITTY_WINDOW_ID",
        "KITTY_PID",
        "KITTY_LISTEN_ON",
        "KITTY_PUBLIC_KEY",
        "GHOSTTY_RESOURCES_DIR",
        "GHOSTTY_BIN_DIR",
        "GHOSTTY_SHELL_FEATURES",
    };
    // Collected first: unsetenv changes the array being walked.
    std::vector<std::string> prefixed;
    // The array pointer itself may be null when the environment is empty.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        // Copies the name up to the equals sign, so "HERDR_X=1" gives "HERDR_X"; the copy doesn't
        // depend on the environment's own memory while entries are removed.
        if (variable.starts_with("HERDR_")) prefixed.emplace_back(variable.substr(0, variable.find('=')));
    }
    // Unsetting a variable that isn't there succeeds and changes nothing.
    for (const char* name : names) ::unsetenv(name);
    for (const std::string& name : prefixed) ::unsetenv(name.c_str());
}

}  // namespace InheritedAgentEnvironment
