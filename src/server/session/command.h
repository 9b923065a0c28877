#pragma once

// The program, working directory and complete environment of a session's child.

#include "server/protocol/records.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::session {

using Environment = std::map<std::string, std::string>;

struct ChildCommand {
    std::vector<std::string> args;  // args[0] is the program
    std::filesystem::path cwd;
    Environment env;
    bool operator==(const ChildCommand&) const = default;
};

// What the command depends on besides the request: the daemon's own environment, the
// password database and where the running executable lives.
struct HostFacts {
    Environment environment;
    std::optional<std::filesystem::path> home;        // password database
    std::optional<std::string> shell;                 // password database, when not empty
    std::optional<std::filesystem::path> executable;  // the running program

    static HostFacts current();
};

ChildCommand build_command(const protocol::CreateSession& request, const std::string& hooks_socket,
                           const HostFacts& host);

// Points GHOSTTY_SHELL_INTEGRATION_XDG_DIR and the front of XDG_DATA_DIRS at `dir` when it
// is a directory; false (and nothing changed) otherwise.
bool inject_xdg_data_dirs(const std::filesystem::path& dir, Environment& env);

// Whether an attach client hands a variable of this name to the daemon; a client attached
// with --remote or --guest (restricted) hands over only the terminal's identity.
bool forwarded_name(std::string_view name, bool restricted);

// The environment an attach client sends: valid UTF-8 pairs that pass `forwarded_name`,
// without TOLVA_STARTUP_COMMAND and SHLVL.
Environment captured_environment(const Environment& process, bool restricted);

}  // namespace server::session
