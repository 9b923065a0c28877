#pragma once

// Whether a program can take over from this build: it must read this build's hand-off
// file ("handoff-check 1" exits 0) and name itself a tolvad of this build's protocol, so
// that a program that succeeds at everything is not taken for the new build.

#include "base/error.h"
#include "server/runtime/runtime.h"

#include <chrono>
#include <string>

namespace server::handoff {

inline constexpr auto check_limit = std::chrono::seconds(10);

// Runs the checks on the blocking pool, both within `check_limit`; the error says which failed.
runtime::Task<base::Result<>> check_new_program(std::string program);

// The version line a program that speaks this build's protocol prints, whatever its release.
bool speaks_this_protocol(std::string_view version_output);

}  // namespace server::handoff
