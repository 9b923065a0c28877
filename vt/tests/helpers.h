#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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

// Every line of history and screen, unwrapped and trimmed.
inline std::string all_lines(const Terminal& terminal) {
    FormatterTerminalOptions options;
    options.emit = FormatterFormat::PLAIN;
    options.unwrap = true;
    options.trim = true;
    return terminal.format(options).value();
}

// Lines of 20 to 220 characters, some coloured and some linked, until the history holds `share`
// of its limit; a `share` of 1: until it is full, and as many lines again.
inline void fill_history(Terminal& terminal, std::size_t limit, double share) {
    int line = 0;
    const auto write_line = [&] {
        const std::string text = "line " + std::to_string(line) + " " + std::string(15 + line * 37 % 200, 'x');
        if (line % 7 == 0)
            terminal.write("\x1b]8;;http://l.test/" + std::to_string(line) + "\x1b\\" + text + "\x1b]8;;\x1b\\\r\n");
        else if (line % 3 == 0)
            terminal.write("\x1b[3" + std::to_string(line % 8) + "m" + text + "\x1b[0m\r\n");
        else
            terminal.write(text + "\r\n");
        ++line;
    };
    const double wanted = static_cast<double>(limit) * std::min(share, 0.99);
    while (static_cast<double>(terminal.scrollback_bytes()) < wanted && line < 1'000'000) write_line();
    for (int more = line; share >= 1 && more > 0; --more) write_line();
    terminal.write("$ ");
}

// A table of widths narrowed and widened back, each on a fresh terminal of 80 columns from `make`
// whose history holds at most `limit`: the lines it held come back, and the history never held
// more than its limit on the way.
template <typename Make>
void expect_widths_keep_history(Make make, std::size_t limit) {
    enum class Kept { all, newest, rows };
    const struct {
        std::uint16_t cols;
        double share;
        Kept kept;
    } cases[] = {
        {40, 0.95, Kept::all},
        {11, 0.95, Kept::all},
        {1, 0.1, Kept::all},
        {40, 1, Kept::newest},
        {11, 1, Kept::newest},
        // Rows of one column cost many times their text: as many of the newest as the limit allows.
        {1, 1, Kept::rows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " columns, history at " + std::to_string(c.share));
        std::unique_ptr<Terminal> terminal = make();
        fill_history(*terminal, limit, c.share);
        const std::string before = all_lines(*terminal);
        const std::size_t rows = terminal->scrollback_rows();
        const std::uint16_t height = terminal->rows();

        ASSERT_EQ(terminal->resize(c.cols, height, 0, 0), Result::SUCCESS);
        const std::string narrow = all_lines(*terminal);
        EXPECT_LE(terminal->scrollback_bytes(), limit);
        const std::size_t narrow_rows = terminal->scrollback_rows();
        ASSERT_EQ(terminal->resize(80, height, 0, 0), Result::SUCCESS);
        const std::string after = all_lines(*terminal);
        EXPECT_LE(terminal->scrollback_peak_bytes(), limit);
        // Counted in lines, which a failure prints instead of megabytes.
        const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
        EXPECT_TRUE(narrow == after) << lines(narrow) << " lines at the narrow width, " << lines(after) << " back";
        if (c.kept == Kept::all) {
            EXPECT_TRUE(after == before) << lines(after) << " of " << lines(before) << " lines back";
            EXPECT_EQ(terminal->scrollback_rows(), rows);
            continue;
        }
        EXPECT_TRUE(before.ends_with(after)) << lines(after) << " of " << lines(before) << " lines back";
        if (c.kept == Kept::newest) {
            // A full history makes room for the lines of the screen that the narrower width puts into it: a
            // few of its oldest lines go, no more.
            EXPECT_LT(before.size() - after.size(), 80u * height * 2) << lines(after) << " of " << lines(before);
        } else {
            EXPECT_GE(narrow_rows, limit / 40 - 400) << "rows held at one column";
        }
    }
}

}  // namespace vt::testing
