#pragma once

// Starting a session's child on the slave side of a new pseudo-terminal.

#include "base/error.h"
#include "base/fd.h"
#include "child/pty.h"
#include "server/session/command.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace server::session {

// A close-on-exec duplicate.
base::Result<base::Fd> duplicate(int fd);

using child::foreground_group;
using child::set_window_size;
using child::start_child;
using child::StartedChild;

// Whether `pid` is above 1 and a child of this process, as its /proc stat says: the check
// before a process id that came from a file is signalled.
bool is_own_child(std::int32_t pid);

}  // namespace server::session
