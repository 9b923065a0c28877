#pragma once

// A session's model of its screen: the terminal with the daemon's limits and its progress
// cell, and the read-outs of it that other parts compare and send.

#include "vt/terminal.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace server::session {

// What the last progress report said since the cell was last cleared.
enum class Progress : std::uint8_t { inactive = 0, active = 1, none = 2 };

struct TerminalState {
    std::unique_ptr<vt::Terminal> terminal;
    std::unique_ptr<Progress> progress;  // the terminal's user data
};

inline constexpr std::size_t scrollback_max_bytes = 10'000'000;
// The most a session's terminal may hold: both screens at the largest size, each cell coloured,
// and its history.
inline constexpr std::size_t terminal_memory_bound = 2 * vt::MAX_CELLS * 36 + scrollback_max_bytes;

// Columns and rows below 1 count as 1.
std::expected<TerminalState, vt::Result> new_terminal(std::uint16_t cols, std::uint16_t rows);

// TITLE or PWD as text (invalid UTF-8 replaced); none when empty.
std::optional<std::string> terminal_title(const vt::Terminal& terminal);
std::optional<std::string> terminal_pwd(const vt::Terminal& terminal);

// The active screen as plain text, unwrapped and trimmed.
std::expected<std::string, vt::Result> plain_screen_text(const vt::Terminal& terminal);

// The words of a text joined by one space: runs of white space and box-drawing
// characters count as one separator.
std::string compact_text(std::string_view text);

}  // namespace server::session
