#pragma once

#include "base/error.h"
#include "server/core/paths.h"

#include <span>
#include <string>

namespace server {

// `tolvad server ...` with the arguments after "server"; returns the exit status.
int start(std::span<const std::string> args);

// Makes sure a daemon serves `paths.dir`, starting a detached one when nothing accepts on
// its socket; returns once the socket accepts (at most about 5 seconds). Blocks the caller.
base::Result<> spawn_detached(const DaemonPaths& paths);

// The daemon folder: its missing parents as the umask allows, the folder itself private
// from the start.
base::Result<> make_daemon_directory(const std::filesystem::path& dir);

// Refuses a daemon folder that someone else owns or may write in: they could plant the
// state files, the log, or a socket of their own.
base::Result<> check_daemon_directory(const std::filesystem::path& dir);

// Whether something accepts connections on the unix socket at `path` right now.
bool socket_accepts(const std::filesystem::path& path);

}  // namespace server
