#pragma once

// Starting a session's child on the slave side of a new pseudo-terminal.

#include "base/error.h"
#include "base/fd.h"
#include "server/session/command.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace server::session {

// A close-on-exec duplicate.
Result<Fd> duplicate(int fd);

struct StartedChild {
    Fd master;  // close-on-exec
    pid_t pid = 0;
};

// Opens a pseudo-terminal of the size and starts the command on its slave side, in a new
// session with the slave as controlling terminal and standard streams, with exactly the
// command's environment. The slave is closed in the daemon once the child has started.
Result<StartedChild> start_child(const ChildCommand& command, std::uint16_t cols, std::uint16_t rows);

// TIOCSWINSZ on the master.
Result<> set_window_size(int fd, std::uint16_t cols, std::uint16_t rows, std::uint16_t width, std::uint16_t height);

// Whether `pid` is above 1 and a child of this process, as its /proc stat says: the check
// before a process id that came from a file is signalled.
bool is_own_child(std::int32_t pid);

// TIOCGPGRP on the master; none when there is no foreground group.
std::optional<std::int32_t> foreground_group(int fd);

}  // namespace server::session
