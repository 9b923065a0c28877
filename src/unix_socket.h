#pragma once

// Blocking unix-socket helpers of the client side of the daemon executable.

#include "base/error.h"
#include "server/core/paths.h"

#include <filesystem>
#include <string_view>

namespace unix_socket {

// A connected stream socket (close-on-exec), or the system's error.
base::Result<int> connect(const std::filesystem::path& path);

// `fd`, connected to the socket of `paths`, when it leads to this user's own daemon: the
// folder this user's and closed to others, as the server requires of it, and the peer this
// user. Otherwise `fd` is closed and the error says why.
base::Result<int> own_daemon(int fd, const server::DaemonPaths& paths);

// Writes all of `bytes`; a vanished peer is an error rather than SIGPIPE.
base::Result<> send_all(int fd, std::string_view bytes);

}  // namespace unix_socket
