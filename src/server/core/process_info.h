#pragma once

// What the daemon tells clients about a session's foreground process, read from /proc, and
// the stripping of control characters from outside text.

#include "server/protocol/records.h"

#include <optional>
#include <string>
#include <string_view>

namespace server::session {

// "/proc/<pid>/comm" without its trailing line feeds; none when unreadable or not UTF-8.
std::optional<std::string> process_name(int pid);

// Every client is sent the arguments: past this many bytes of them, the one that passes it is
// cut (with "…") and the rest left out.
inline constexpr std::size_t command_line_limit = 64u << 10;

// Name, executable and arguments; none without a readable name.
std::optional<protocol::ProcessInfo> process_info(int pid);

}  // namespace server::session

namespace server {

// The text without U+0000 to U+001F and U+007F to U+009F.
std::string strip_control_chars(std::string_view text);

}  // namespace server
