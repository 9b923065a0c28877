#pragma once

// What every child starts with, whatever its parent (the daemon, or the application for its
// own terminals) changed for itself: no signal blocked, each at its default action, and the
// soft open-file limit the parent started with, as programs that use select() break on
// descriptors past 1024.

#include <sys/resource.h>

namespace base {

// The soft open-file limit children get back.
void keep_for_children(rlim_t soft_open_files);
// The one kept; none (0) when nothing was kept.
rlim_t kept_for_children();

// In a child between fork and exec: async-signal-safe calls only.
void reset_child_before_exec();

}  // namespace base
