#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <ostream>
#include <string>

#include "vt/snapshot.h"
#include "vt/terminal.h"

namespace vt {

inline void PrintTo(const Color& color, std::ostream* os) {
    *os << (color.kind == Color::Kind::DEFAULT ? "default" : color.kind == Color::Kind::PALETTE ? "palette " : "rgb ");
    if (color.kind == Color::Kind::PALETTE) *os << int(color.index);
    if (color.kind == Color::Kind::RGB) *os << int(color.r) << "," << int(color.g) << "," << int(color.b);
}

inline void PrintTo(const Cell& cell, std::ostream* os) {
    *os << "{text";
    for (char32_t c : cell.text) *os << " U+" << std::hex << static_cast<unsigned>(c) << std::dec;
    *os << " width " << int(cell.width) << " fg ";
    PrintTo(cell.style.fg, os);
    *os << " bg ";
    PrintTo(cell.style.bg, os);
    *os << " bold " << cell.style.bold << " italic " << cell.style.italic << " underline " << int(cell.style.underline)
        << " blink " << cell.style.blink << " reverse " << cell.style.reverse << " strike " << cell.style.strike
        << " font " << int(cell.style.font) << "}";
}

}  // namespace vt

namespace vt::testing {

inline std::unique_ptr<Terminal> make_terminal(std::uint16_t cols, std::uint16_t rows) {
    auto terminal = Terminal::create(cols, rows);
    EXPECT_TRUE(terminal.has_value());
    return std::move(*terminal);
}

// The screen as trimmed plain text, one line per row.
inline std::string screen_text(const Terminal& terminal) {
    FormatterTerminalOptions options;
    options.emit = FormatterFormat::PLAIN;
    options.trim = true;
    auto start = terminal.grid_ref({PointTag::ACTIVE, 0, 0});
    auto end = terminal.grid_ref({PointTag::ACTIVE, static_cast<std::uint16_t>(terminal.cols() - 1),
                                  static_cast<std::uint32_t>(terminal.rows() - 1)});
    options.selection = Selection{*start, *end, false};
    return terminal.format(options).value();
}

// The bytes that rebuild the terminal, as the daemon sends them: a capture written out piece
// by piece.
inline std::expected<std::string, Result> replay_of(const Terminal& terminal, std::size_t piece_bytes = 64u << 10) {
    auto capture = capture_replay(terminal);
    if (!capture) return std::unexpected(capture.error());
    ReplayWriter writer(std::move(*capture));
    std::string replay;
    while (!writer.done()) replay += writer.next(piece_bytes);
    return replay;
}

}  // namespace vt::testing
