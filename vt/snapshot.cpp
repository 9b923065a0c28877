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
    options.extra.modes = options.extra.scrolling_region = options.extra.tabstops = options.extra.pwd =
        options.extra.keyboard = extras;
    FormatterScreenExtra& screen = options.extra.screen;
    screen.cursor = screen.style = screen.hyperlink = screen.protection = screen.kitty_keyboard = screen.charsets =
        extras;
    options.selection = selection;
    return options;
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
                out += "\x1b[0m";
                for (std::uint16_t row = 0; row < rows; ++row) out += "\r\n";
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
