#pragma once

// The program, working directory and complete environment of a session's child.

#include "child/pty.h"
#include "server/protocol/records.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::session {

using child::Environment;
using ChildCommand = child::Command;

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

// Whether an attach client hands a variable of this name to the daemon; a client attached
// with --remote or --guest (restricted) hands over only the terminal's identity.
bool forwarded_name(std::string_view name, bool restricted);

// The environment an attach client sends: valid UTF-8 pairs that pass `forwarded_name`,
// without TOLVA_STARTUP_COMMAND and SHLVL.
Environment captured_environment(const Environment& process, bool restricted);

}  // namespace server::session
