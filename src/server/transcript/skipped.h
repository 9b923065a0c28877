#pragma once

// Lines of a transcript that hold something but give no row (not JSON, invalid UTF-8 in a
// string, nesting too deep): the chat shows nothing for them, so the log names each one,
// once per file and offset however often its pages are read again.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace server::transcript {

// How many skipped lines are remembered as already logged; the oldest is forgotten first.
constexpr std::size_t remembered_skipped_lines = 4096;

void note_skipped_line(std::string_view path, std::uint64_t at, std::uint64_t length);

}  // namespace server::transcript
