#include "vt/snapshot.h"

#include <algorithm>
#include <cstdint>

#include "vt/utf8.h"

namespace vt {
namespace {

FormatterTerminalOptions vt_options(const Terminal& terminal, bool extras, Selection selection) {
    FormatterTerminalOptions options;
    options.emit = FormatterFormat::VT;
    options.unwrap = terminal.mode(7).value_or(false);
    options.trim = false;
    options.extra.palette = options.extra.modes = options.extra.scrolling_region = options.extra.tabstops =
        options.extra.pwd = options.extra.keyboard = extras;
    FormatterScreenExtra& screen = options.extra.screen;
    screen.cursor = screen.style = screen.hyperlink = screen.protection = screen.kitty_keyboard = screen.charsets =
        extras;
    options.selection = selection;
    return options;
}

// When the newest history row wraps into the first screen row, that row's first
// glyph, to write after the history: wrapping again, it puts the mark back on the
// row before the row goes into the history.
std::string rewrapping_glyph(const Terminal& terminal, std::uint32_t newest) {
    const std::uint16_t cols = terminal.cols();
    auto history_cell = [&](std::uint16_t x) { return terminal.cell({PointTag::HISTORY, x, newest}).value_or(Cell{}); };
    // The first screen row is the primary screen's only while it is shown.
    if (terminal.alternate_screen() || !terminal.mode(7).value_or(false) ||
        !terminal.wrapped({PointTag::HISTORY, 0, newest}).value_or(false))
        return {};
    Cell first = terminal.cell({PointTag::ACTIVE, 0, 0}).value_or(Cell{});
    if (first.text.empty()) return {};
    auto written = [&](std::uint16_t x) {
        Cell cell = history_cell(x);
        return !cell.text.empty() || cell.width == 0;
    };
    if (!written(static_cast<std::uint16_t>(cols - 1)) &&
        !(first.width == 2 && cols >= 2 && written(static_cast<std::uint16_t>(cols - 2))))
        return {};
    std::string glyph;
    for (char32_t c : first.text) append_utf8(glyph, c);
    return glyph;
}

bool is_control(char32_t c) { return c <= 0x1f || (c >= 0x7f && c <= 0x9f); }

}  // namespace

std::expected<std::string, Result> replay_snapshot(const Terminal& terminal) {
    const std::uint16_t rows = std::max<std::uint16_t>(terminal.rows(), 1);
    const std::size_t history = terminal.scrollback_rows();
    const auto last_col = static_cast<std::uint16_t>(std::max(terminal.cols() - 1, 0));
    std::string out;

    if (history >= 1 && history <= 4'294'967'295u) {
        auto start = terminal.grid_ref({PointTag::HISTORY, 0, 0});
        auto end = terminal.grid_ref({PointTag::HISTORY, last_col, static_cast<std::uint32_t>(history - 1)});
        if (start && end) {
            if (auto text = terminal.format(vt_options(terminal, false, {*start, *end, false}))) {
                out = std::move(*text);
                std::string glyph = rewrapping_glyph(terminal, static_cast<std::uint32_t>(history - 1));
                out += glyph;
                out += "\x1b[0m";
                // The glyph's row stays on the screen, to be cleared with it.
                for (std::uint16_t row = glyph.empty() ? 0 : 1; row < rows; ++row) out += "\r\n";
            }
        }
    }

    auto start = terminal.grid_ref({PointTag::ACTIVE, 0, 0});
    if (!start) return std::unexpected(start.error());
    auto end = terminal.grid_ref({PointTag::ACTIVE, last_col, static_cast<std::uint32_t>(rows - 1)});
    if (!end) return std::unexpected(end.error());
    auto screen = terminal.format(vt_options(terminal, true, {*start, *end, false}));
    if (!screen) return std::unexpected(screen.error());
    out += *screen;

    if (!terminal.title().empty()) {
        out += "\x1b]2;";
        for (char32_t c : decode_utf8_lossy(terminal.title()))
            if (!is_control(c)) append_utf8(out, c);
        out += '\x07';
    }
    out += terminal.continuation();
    return out;
}

}  // namespace vt
