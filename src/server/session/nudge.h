#pragma once

// Makes a full-screen program taken over from an earlier build draw its screen again: two
// window-size changes, through a short thread of its own.

#include "server/protocol/records.h"
#include "server/session/pty.h"

#include <chrono>

namespace server::session {

// The size the window is shrunk to first: one row less, or, with fewer than three rows, one
// column less (never below four columns).
protocol::Size nudge_size(const protocol::Size& size);

// Sets the shrunk size, waits `pause`, sets `size` again and closes the descriptor. Errors
// are ignored: the redraw is only a courtesy.
void nudge_thread(base::Fd master, protocol::Size size, std::chrono::milliseconds pause);

}  // namespace server::session
