#pragma once

// `tolvad bridge`: run over ssh for each connection the application makes to a remote
// machine's daemon. It makes sure a daemon serves the directory, says it is ready, and then
// joins its standard streams to one connection on "daemon.sock", byte for byte.

#include "server/core/paths.h"

#include <filesystem>
#include <string>

namespace bridge {

// The ready text, the first thing on standard output.
inline constexpr std::string_view kReadyText = "\ntolva-bridge-ready:1\n";

// The transient systemd unit of a directory: "tolvad-" and 8 hex digits of its path's hash.
std::string unit_name(const std::filesystem::path& dir);

// Returns the exit status: 0 when the relay ended with the daemon's side, 1 after an error.
int run(const server::DaemonPaths& paths);

}  // namespace bridge
