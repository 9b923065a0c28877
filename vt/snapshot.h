#pragma once

#include <expected>
#include <string>

#include "vt/terminal.h"

namespace vt {

// The bytes that rebuild the terminal in a fresh one of the same size: history
// (which scrolls into the new terminal's history), the screen with its cursor,
// pen, modes and scroll region, the title, and the unfinished sequence.
std::expected<std::string, Result> replay_snapshot(const Terminal& terminal);

}  // namespace vt
