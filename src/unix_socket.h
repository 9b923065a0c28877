#pragma once

// Blocking unix-socket helpers of the client side of the daemon executable.

#include "base/error.h"

#include <filesystem>
#include <string_view>

namespace unix_socket {

// A connected stream socket (close-on-exec), or the system's error.
server::Result<int> connect(const std::filesystem::path& path);

// Writes all of `bytes`; a vanished peer is an error rather than SIGPIPE.
server::Result<> send_all(int fd, std::string_view bytes);

}  // namespace unix_socket
