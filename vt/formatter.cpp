#include <algorithm>
#include <string>

#include "vt/terminal_state.h"
#include "vt/utf8.h"

namespace vt {
namespace {

using State = Terminal::State;

void append_number(std::string& out, unsigned value) { out += std::to_string(value); }

void append_color(std::string& out, const Color& color, bool foreground) {
    switch (color.kind) {
    case Color::Kind::DEFAULT:
        return;
    case Color::Kind::PALETTE:
        out += foreground ? ";38;5;" : ";48;5;";
        append_number(out, color.index);
        return;
    case Color::Kind::RGB:
        out += foreground ? ";38;2;" : ";48;2;";
        append_number(out, color.r);
        out += ';';
        append_number(out, color.g);
        out += ';';
        append_number(out, color.b);
        return;
    }
}

// SGR that sets exactly this pen, from whatever was before. The colours go into a
// second SGR when one would carry more parameters than libvterm holds.
void append_sgr(std::string& out, const Style& style) {
    std::string attributes = "\x1b[0";
    int count = 1;
    auto add = [&](bool on, const char* text, int args) {
        if (!on) return;
        attributes += text;
        count += args;
    };
    add(style.bold, ";1", 1);
    add(style.italic, ";3", 1);
    add(style.underline == 1, ";4", 1);
    add(style.underline == 2, ";21", 1);
    add(style.underline == 3, ";4:3", 2);
    add(style.blink, ";5", 1);
    add(style.reverse, ";7", 1);
    add(style.strike, ";9", 1);
    if (style.font != 0) {
        attributes += ';';
        append_number(attributes, 10u + style.font);
        ++count;
    }
    std::string colors;
    append_color(colors, style.fg, true);
    append_color(colors, style.bg, false);
    count += static_cast<int>(std::count(colors.begin(), colors.end(), ';'));
    out += attributes;
    if (count > 16) {
        out += "m\x1b[";
        colors.erase(0, 1);
    }
    out += colors;
    out += 'm';
}

void append_csi(std::string& out, unsigned count, char final) {
    out += "\x1b[";
    append_number(out, count);
    out += final;
}

constexpr std::uint16_t NO_STYLE = 0xffff;  // the default pen of cells past the stored ones

// Walks a row's stored cells in order, keeping the offset of their combining marks.
class RowReader {
public:
    explicit RowReader(const Row& row) : row_(row) {}

    // The stored cell at `col`, or an empty default one past the stored cells.
    const Row::StoredCell& at(std::size_t col) {
        static const Row::StoredCell empty{0, NO_STYLE, 1, 0};
        while (next_ < col && next_ < row_.cells.size()) offset_ += row_.cells[next_++].combining;
        return col < row_.cells.size() ? row_.cells[col] : empty;
    }
    const Style& style(const Row::StoredCell& cell) const {
        static const Style plain{};
        return cell.style == NO_STYLE ? plain : row_.style_of(cell);
    }
    void append_text(std::string& out, const Row::StoredCell& cell) const {
        append_utf8(out, cell.ch);
        for (std::size_t n = 0; n < cell.combining; ++n) append_utf8(out, row_.extras[offset_ + n]);
    }
    std::size_t stored() const { return row_.cells.size(); }

private:
    const Row& row_;
    std::size_t next_ = 0;
    std::size_t offset_ = 0;
};

void plain_row(const Row& row, std::size_t first, std::size_t last, bool trim, std::string& line) {
    RowReader reader(row);
    for (std::size_t col = first; col <= last; ++col) {
        const Row::StoredCell& cell = reader.at(col);
        if (cell.width == 0) continue;
        if (cell.ch == 0) {
            if (col >= reader.stored() && trim) break;
            line += ' ';
        } else {
            reader.append_text(line, cell);
        }
    }
    if (trim) line.erase(line.find_last_not_of(' ') + 1);
}

void vt_row(const Row& row, std::size_t first, std::size_t last, Style& pen, std::string& out) {
    RowReader reader(row);
    std::size_t col = first;
    while (col <= last) {
        const Row::StoredCell& cell = reader.at(col);
        if (cell.width == 0) {
            ++col;
            continue;
        }
        const Style& style = reader.style(cell);
        if (cell.ch == 0) {
            // A run of untouched cells: skip it, or erase it with its pen.
            std::size_t end = col;
            while (end <= last && reader.at(end).ch == 0 && reader.at(end).width != 0 &&
                   reader.style(reader.at(end)) == style)
                ++end;
            bool trailing = end > last || end >= reader.stored();
            auto count = static_cast<unsigned>(end - col);
            if (!(style == Style{})) {
                if (!(pen == style)) append_sgr(out, pen = style);
                append_csi(out, count, 'X');
            }
            if (!trailing) append_csi(out, count, 'C');
            if (trailing && style == Style{}) break;
            col = end;
            continue;
        }
        if (!(pen == style)) append_sgr(out, pen = style);
        reader.append_text(out, cell);
        ++col;
    }
}

int cursor_style_code(CursorShape shape, bool blink) {
    switch (shape) {
    case CursorShape::UNDERLINE:
        return blink ? 3 : 4;
    case CursorShape::BAR:
        return blink ? 5 : 6;
    case CursorShape::BLOCK:
        break;
    }
    return blink ? 1 : 2;
}

bool is_alternate_screen_mode(std::uint16_t number) { return number == 47 || number == 1047 || number == 1049; }

void append_extras(const State& state, const FormatterExtra& extra, std::string& out) {
    if (extra.modes) {
        for (const ModeInfo& mode : Modes::known()) {
            bool value = *state.modes.get(mode.number, mode.ansi);
            if (value == mode.initial || is_alternate_screen_mode(mode.number) || mode.number == 66) continue;
            out += mode.ansi ? "\x1b[" : "\x1b[?";
            append_number(out, mode.number);
            out += value ? 'h' : 'l';
        }
    }
    if (extra.scrolling_region && state.region_bottom != 0) {
        out += "\x1b[";
        append_number(out, static_cast<unsigned>(state.region_top + 1));
        out += ';';
        append_number(out, static_cast<unsigned>(state.region_bottom));
        out += 'r';
    }
    if (extra.tabstops) {
        bool standard = true;
        for (std::size_t col = 0; col < state.tabstops.size(); ++col) standard &= state.tabstops[col] == (col % 8 == 0);
        if (!standard) {
            out += "\x1b[3g";
            for (std::size_t col = 0; col < state.tabstops.size(); ++col) {
                if (!state.tabstops[col]) continue;
                append_csi(out, static_cast<unsigned>(col + 1), 'G');
                out += "\x1bH";
            }
        }
    }
    if (extra.screen.charsets) {
        if (state.charsets.g0 != 'B') (out += "\x1b(") += state.charsets.g0;
        if (state.charsets.g1 != 'B') (out += "\x1b)") += state.charsets.g1;
        if (state.charsets.shifted) out += '\x0e';
    }
    if (extra.keyboard && state.keypad_application) out += "\x1b=";
    if (extra.screen.kitty_keyboard && state.kitty_flags != 0) {
        out += "\x1b[>";
        append_number(out, state.kitty_flags);
        out += 'u';
    }
    if (extra.screen.cursor) {
        VTermPos pos = state.cursor_position();
        int row = pos.row;
        if (*state.modes.get(6, false) && state.region_bottom != 0) row -= state.region_top;
        out += "\x1b[";
        append_number(out, static_cast<unsigned>(std::max(row, 0) + 1));
        out += ';';
        append_number(out, static_cast<unsigned>(std::clamp(pos.col, 0, state.cols() - 1) + 1));
        out += 'H';
        if (state.cursor_shape != state.initial_shape || state.cursor_blink != state.initial_blink) {
            append_csi(out, static_cast<unsigned>(cursor_style_code(state.cursor_shape, state.cursor_blink)), ' ');
            out += 'q';
        }
    }
    if (extra.screen.style) {
        Style pen = state.pen();
        if (!(pen == Style{})) append_sgr(out, pen);
    }
    if (extra.screen.protection && state.protection) out += "\x1b[1\"q";
    if (extra.screen.hyperlink && !state.link_uri.empty()) {
        out += "\x1b]8;";
        if (!state.link_id.empty()) out += "id=" + state.link_id;
        out += ';' + state.link_uri + "\x1b\\";
    }
    if (extra.pwd && !state.pwd.empty()) out += "\x1b]7;" + state.pwd + "\x1b\\";
}

}  // namespace

std::expected<std::string, Result> Terminal::format(const FormatterTerminalOptions& options) const {
    const State& state = *state_;
    const std::size_t history = state.history.size();
    const auto cols = static_cast<std::size_t>(state.cols());
    const auto rows = static_cast<std::size_t>(state.rows());
    auto line_of = [&](const GridRef& ref) { return ref.tag == PointTag::HISTORY ? ref.y : history + ref.y; };

    Selection selection{{PointTag::HISTORY, 0, 0}, {PointTag::ACTIVE, static_cast<std::uint16_t>(cols - 1),
                                                    static_cast<std::uint32_t>(rows - 1)}};
    if (history == 0) selection.start.tag = PointTag::ACTIVE;
    if (options.selection) {
        selection = *options.selection;
        for (const GridRef& ref : {selection.start, selection.end})
            if (!grid_ref({ref.tag, ref.x, ref.y})) return std::unexpected(Result::INVALID_VALUE);
    }
    std::size_t first = line_of(selection.start), last = line_of(selection.end);
    if (first > last || (first == last && selection.start.x > selection.end.x))
        return std::unexpected(Result::INVALID_VALUE);

    std::string out;
    bool vt = options.emit == FormatterFormat::VT;
    bool starts_on_screen = first >= history;
    if (vt && starts_on_screen && options.extra.modes && state.altscreen) {
        std::uint16_t which = *state.modes.get(1049, false) ? 1049 : *state.modes.get(1047, false) ? 1047 : 47;
        out += "\x1b[?";
        append_number(out, which);
        out += 'h';
    }
    if (vt && starts_on_screen && options.extra.screen.cursor) out += "\x1b[H\x1b[2J";

    Style pen;
    std::size_t newlines = 0;
    Row screen_row;
    for (std::size_t line = first; line <= last; ++line) {
        const Row* row = &screen_row;
        if (line < history)
            row = &state.history[line];
        else
            screen_row = state.screen_row(static_cast<int>(line - history));
        std::size_t from = selection.rectangle || line == first ? selection.start.x : 0;
        std::size_t to = selection.rectangle || line == last ? selection.end.x : cols - 1;
        if (from > to) std::swap(from, to);
        if (vt) {
            if (line != first) {
                if (!(pen == Style{})) append_sgr(out, pen = Style{});
                out += "\r\n";
            }
            vt_row(*row, from, to, pen, out);
        } else {
            if (line != first) ++newlines;
            std::string text;
            plain_row(*row, from, to, options.trim, text);
            if (options.trim && text.empty()) continue;
            out.append(newlines, '\n');
            newlines = 0;
            out += text;
        }
    }
    if (vt) {
        if (!(pen == Style{})) out += "\x1b[0m";
        append_extras(state, options.extra, out);
    }
    return out;
}

}  // namespace vt
